// bench-libs: qh_phrases qh_testsupport
// Expanding a downloaded phrase library of 200 category files (about 10 MB in code page 936) from
// a cabinet, checks, staging folder and moves included, must stay within three times the time of
// writing the same files straight into the folder one by one, as the system's expand command does.
#include "phrases/cabinet.h"
#include "support/cabwriter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

constexpr int kCategories = 200;
constexpr int kEntryBytes = 50'000;

struct Library {
    QTemporaryDir dir;
    QList<QPair<QString, QByteArray>> files;
    QString cab;
    qint64 bytes = 0;

    Library()
    {
        QRandomGenerator random(1234);
        CabWriter writer;
        for (int i = 0; i < kCategories; ++i) {
            QByteArray text;
            while (text.size() < kEntryBytes) {
                for (int c = 0; c < 24; ++c) {
                    text.append(char(0xB0 + random.bounded(0xD7 - 0xB0 + 1)));
                    text.append(char(0xA1 + random.bounded(0xFE - 0xA1 + 1)));
                }
                text.append("\r\n");
            }
            const QString name = QStringLiteral("类别%1.txt").arg(i);
            files.append({name, text});
            writer.add(name, text);
            bytes += text.size();
        }
        cab = dir.filePath(QStringLiteral("late.cab"));
        writer.save(cab);
    }
};

Library& library()
{
    static Library lib;
    return lib;
}

void BM_ExpandCabinet(benchmark::State& state)
{
    Library& lib = library();
    const QString target = lib.dir.filePath(QStringLiteral("late"));
    for (auto _ : state) {
        const FileResult r = expandCabinet(lib.cab, target, Cabinet::isCategoryFileName);
        if (!r) state.SkipWithError(qPrintable(r.error));
    }
    state.SetBytesProcessed(state.iterations() * lib.bytes);
}
BENCHMARK(BM_ExpandCabinet)->Unit(benchmark::kMillisecond);

// The yardstick: the same files written over their predecessors in place.
void BM_WriteSameFiles(benchmark::State& state)
{
    Library& lib = library();
    // A yardstick that wrote nothing would pass for a fast one.
    if (lib.bytes == 0) {
        state.SkipWithError("the library holds no bytes");
        return;
    }
    const QString target = lib.dir.filePath(QStringLiteral("plain"));
    QDir().mkpath(target);
    for (auto _ : state) {
        for (const auto& [name, text] : lib.files) {
            QFile file(target + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
                state.SkipWithError(qPrintable(file.errorString()));
        }
    }
    state.SetBytesProcessed(state.iterations() * lib.bytes);
}
BENCHMARK(BM_WriteSameFiles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
