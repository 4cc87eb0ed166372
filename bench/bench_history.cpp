// bench-libs: qh_history qh_testsupport
// Chapter history, each figure beside a bare baseline in the same run (zstd on the same bytes,
// written through QSaveFile): keeping a version of a 5 MB chapter (CPU of the thread that keeps
// it, which in the program is the history's worker, never the window's), the size of a month of
// versions of a 200,000-character chapter, and opening the history window on two versions of a
// 200,000-character chapter with their differences shown.
#include "bench/benchdata.h"
#include "bench/widget_main.h"
#include "history/history.h"
#include "history/historystore.h"
#include "history/historywindow.h"
#include "support/scriptedprompts.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <zstd.h>

namespace {
const QDateTime kStart(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);

// Lines of 200 made-up hanzi; chars characters in all.
QString chapter(int chars, quint32 seed = 5)
{
    QRandomGenerator random(seed);
    QString out;
    out.reserve(chars + chars / 100);
    QStringDecoder gbk("GBK");
    while (out.size() < chars) {
        out += gbk.decode(randomHanzi(random, 200));
        out += QStringLiteral("\r\n");
    }
    out.truncate(chars);
    return out;
}

// The author's edit number k: a sentence added and one changed somewhere.
void edit(QString& text, int k)
{
    QRandomGenerator random{quint32(k)};
    const qsizetype at = random.bounded(qMax<qsizetype>(1, text.size() - 50));
    text.insert(at, QStringLiteral("新写的一句第%1稿，").arg(k));
    text[random.bounded(text.size())] = u'改';
}

QByteArray zstd(const QByteArray& raw)
{
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(raw.size()))), Qt::Uninitialized);
    out.truncate(qsizetype(ZSTD_compress(out.data(), size_t(out.size()), raw.constData(), size_t(raw.size()), 3)));
    return out;
}

void writeBare(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.commit();
}

void BM_KeepVersion5MB(benchmark::State& state)
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("history.db")), dir.path(), QStringLiteral("bench-keep"));
    store.open();
    QString text = chapter(2500000);
    const QString path = dir.filePath(QStringLiteral("Book/书/章.txt"));
    store.keep(path, text, KeepReason::Opened, kStart);
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        edit(text, ++k);
        state.ResumeTiming();
        store.keep(path, text, KeepReason::WhileWriting, kStart.addSecs(600 * k));
    }
    state.counters["stored_MB"] = double(store.storedBytes()) / 1e6;
}
BENCHMARK(BM_KeepVersion5MB)->Unit(benchmark::kMillisecond)->Iterations(10);

// The first change to an opened 5 MB chapter no version of which is kept yet: the text as opened
// is kept whole, with the thinning and size cap that follow each keeping. Wall time until the
// history's worker is done (Time) and the CPU of every thread of the process (CPU).
void BM_FirstChangeKeeps5MB(benchmark::State& state)
{
    const QString text = chapter(2500000);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        {
            History history{AppFolder(dir.path())};
            history.sync();
            history.chapterLoaded(dir.filePath(QStringLiteral("Book/书/章.txt")), text);
            state.ResumeTiming();
            history.changed();
            history.sync();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstChangeKeeps5MB)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(10);

void BM_Baseline_Compress5MB(benchmark::State& state)
{
    QTemporaryDir dir;
    QString text = chapter(2500000);
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        edit(text, ++k);
        state.ResumeTiming();
        writeBare(dir.filePath(QStringLiteral("bare.zst")), zstd(text.toUtf8()));
    }
}
BENCHMARK(BM_Baseline_Compress5MB)->Unit(benchmark::kMillisecond)->Iterations(10);

// A month of work on a 200,000-character chapter: eight hours a day, a version every 15 minutes,
// thinned as history thins. Counters give the database's size and what the same versions would
// take each compressed whole.
void BM_MonthOf200kChapter(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        double dbMb = 0;
        double bareMb = 0;
        int kept = 0;
        {
            HistoryStore store(dir.filePath(QStringLiteral("history.db")), dir.path(), QStringLiteral("bench-month"));
            store.open();
            const QString path = dir.filePath(QStringLiteral("Book/书/章.txt"));
            QString text = chapter(200000);
            int k = 0;
            QDateTime now;
            for (int day = 0; day < 30; ++day) {
                for (int minute = 0; minute < 8 * 60; minute += 15) {
                    now = kStart.addDays(day).addSecs(minute * 60);
                    edit(text, ++k);
                    store.keep(path, text, KeepReason::WhileWriting, now);
                    store.thin(*store.chapterAt(path), now);
                }
            }
            const QList<VersionInfo> versions = store.versions(*store.chapterAt(path));
            kept = int(versions.size());
            qint64 bare = 0;
            for (const VersionInfo& v : versions) bare += zstd(store.text(v.id)->toUtf8()).size();
            bareMb = double(bare) / 1e6;
        }
        // The database closed, its log folded in: the size on disk.
        for (const QString& name : {QStringLiteral("history.db"), QStringLiteral("history.db-wal")})
            dbMb += double(QFileInfo(dir.filePath(name)).size()) / 1e6;
        state.counters["db_MB"] = dbMb;
        state.counters["bare_whole_MB"] = bareMb;
        state.counters["versions"] = kept;
    }
}
BENCHMARK(BM_MonthOf200kChapter)->Unit(benchmark::kSecond)->Iterations(1);

void BM_OpenWindow200k(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Book/书/章.txt"));
    QString text = chapter(200000);
    History history{AppFolder(dir.path())};
    history.keepVersion(path, text, KeepReason::Opened);
    for (int k = 1; k <= 30; ++k) edit(text, k);
    history.keepVersion(path, text, KeepReason::Leaving);
    for (int k = 31; k <= 60; ++k) edit(text, k);
    history.sync();
    ScriptedPrompts prompts;
    HistoryWindow::Hooks hooks;
    hooks.currentText = [&text] { return text; };
    for (auto _ : state) {
        HistoryWindow window(history, path, hooks, prompts);
        window.selectVersion(1);
        benchmark::DoNotOptimize(window.diff().parts.size());
    }
}
BENCHMARK(BM_OpenWindow200k)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Baseline_ShowTwoTexts200k(benchmark::State& state)
{
    QString text = chapter(200000);
    const QByteArray a = zstd(text.toUtf8());
    for (int k = 1; k <= 30; ++k) edit(text, k);
    const QByteArray b = zstd(text.toUtf8());
    for (auto _ : state) {
        QPlainTextEdit left;
        QPlainTextEdit right;
        for (auto [view, packed] : {std::pair{&left, &a}, std::pair{&right, &b}}) {
            QByteArray raw(qsizetype(ZSTD_getFrameContentSize(packed->constData(), size_t(packed->size()))),
                           Qt::Uninitialized);
            ZSTD_decompress(raw.data(), size_t(raw.size()), packed->constData(), size_t(packed->size()));
            view->setPlainText(QString::fromUtf8(raw));
        }
    }
}
BENCHMARK(BM_Baseline_ShowTwoTexts200k)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

QH_WIDGET_BENCHMARK_MAIN()
