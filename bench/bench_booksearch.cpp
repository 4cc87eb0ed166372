// bench-libs: qh_book
// Searching a shelf of 20,000 chapters (about 100 MB of code page 936 text) for a name: the whole
// search and the time until the first chapter with matches reaches the owner's thread, against a
// bare baseline that reads and decodes the same files on one thread. Targets: under 1 s in all,
// first results within 100 ms.
#include "bench/benchdata.h"
#include "bench/widget_main.h"
#include "book/search.h"
#include "toolkit/codec.h"
#include "toolkit/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {
constexpr int kChapters = 20000;
constexpr int kHanziPerChapter = 2500; // 5,000 bytes: 100 MB in all

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

const QList<Works::ChapterRef>& shelf()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QList<Works::ChapterRef> chapters;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        QRandomGenerator random(19);
        const QByteArray name = Codec::encodeGbk(QStringLiteral("林风"));
        for (int c = 0; c < kChapters; ++c) {
            const QString folder =
                dir->path() + QStringLiteral("/Book/第%1部/第%2卷").arg(c / 2000 + 1).arg(c / 100 + 1);
            if (c % 100 == 0) QDir().mkpath(folder);
            QByteArray bytes;
            for (int p = 0; p < 25; ++p) {
                bytes += randomHanzi(random, kHanziPerChapter / 25);
                // The name in one chapter of ten, as a side character would turn up.
                if (c % 10 == 0 && p % 5 == 0) bytes += name;
                bytes += "\r\n";
            }
            const QString path = folder + QStringLiteral("/第%1章.txt").arg(c + 1);
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write the shelf");
            chapters.append({path, QStringLiteral("第%1章").arg(c + 1)});
        }
    }
    return chapters;
}

void BookSearchShelf(benchmark::State& state)
{
    const QList<Works::ChapterRef>& chapters = shelf();
    const bool regex = state.range(0) != 0;
    const SearchQuery query{.pattern = regex ? QStringLiteral("林.") : QStringLiteral("林风"), .regex = regex};
    double firstMs = 0, matches = 0, cpuMs = 0;
    for (auto _ : state) {
        BookSearch search;
        QElapsedTimer clock;
        qint64 first = -1;
        QEventLoop loop;
        QObject::connect(&search, &BookSearch::found, &search, [&](const QList<ChapterHits>&) {
            if (first < 0) first = clock.nsecsElapsed();
        });
        QObject::connect(&search, &BookSearch::finished, &search, [&](const SearchSummary& s) {
            matches = s.matches;
            loop.quit();
        });
        const double cpuBefore = processCpuMs();
        clock.start();
        search.start(chapters, query);
        loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        firstMs += double(first) / 1e6;
        cpuMs += processCpuMs() - cpuBefore;
    }
    state.counters["first_results_ms"] = benchmark::Counter(firstMs / double(state.iterations()));
    state.counters["matches"] = matches;
    // The work of all threads together: on a machine shared with other jobs the wall time says
    // more about the neighbours than about the search.
    state.counters["process_cpu_ms"] = benchmark::Counter(cpuMs / double(state.iterations()));
}
BENCHMARK(BookSearchShelf)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// 停止 during a pattern the engine works hard on in every line (1,800 lines, each a run of characters
// it tries to split every way before failing): the time from the stop until the search has
// answered, the window free again. Target: under 0.5 s.
void BookSearchStop(benchmark::State& state)
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QList<Works::ChapterRef> chapters;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        QString line;
        for (int i = 0; i < 21; ++i) line += QChar(0x4E00 + i);
        line += QStringLiteral("a！\r\n");
        const QString path = dir->path() + QStringLiteral("/慢.txt");
        QFile f(path);
        const QByteArray bytes = Codec::encodeGbk(line.repeated(1800));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write the chapter");
        chapters.append({path, QStringLiteral("慢")});
    }
    const SearchQuery query{.pattern = QStringLiteral("(\\p{Han}+)+！"), .regex = true};
    for (auto _ : state) {
        BookSearch search;
        bool finished = false;
        QObject::connect(&search, &BookSearch::finished, &search, [&](const SearchSummary&) { finished = true; });
        search.start(chapters, query);
        // Well into the chapter before the stop comes.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QElapsedTimer clock;
        clock.start();
        search.cancel();
        while (!finished) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BookSearchStop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Baseline: the same files read and decoded on one thread, nothing searched.
void ReadAndDecodeShelf(benchmark::State& state)
{
    const QList<Works::ChapterRef>& chapters = shelf();
    for (auto _ : state) {
        qsizetype units = 0;
        for (const Works::ChapterRef& c : chapters) {
            const std::optional<QByteArray> bytes = readWholeFile(c.path, nullptr, kChapterLimit);
            units += Codec::decode(*bytes).text.size();
        }
        benchmark::DoNotOptimize(units);
    }
}
BENCHMARK(ReadAndDecodeShelf)->Unit(benchmark::kMillisecond)->MinTime(3);
} // namespace

QH_WIDGET_BENCHMARK_MAIN()
