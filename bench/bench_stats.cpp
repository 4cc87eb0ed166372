// bench-libs: qh_stats qh_works
// Writing statistics against bare baselines measured in the same run: the works tree of a shelf of
// 20,000 chapters (about 100 MB) scanned alone, then scanned with every node's 字数 filled in from
// the cache and from nothing (no database yet); and a keystroke in a chapter with the statistics'
// change step and without.
#include "bench/benchdata.h"
#include "bench/widget_main.h"
#include "settings/config.h"
#include "stats/countcache.h"
#include "stats/statistics.h"
#include "stats/treecounts.h"
#include "works/node.h"
#include "works/shelftree.h"
#include "works/treeview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>

namespace {
constexpr int kBooks = 40, kVolumes = 10, kChapters = 50; // 20,000 chapters
constexpr int kHanziPerChapter = 2600;                    // about 5 KB each in code page 936

// The shelf, made once for the run.
const QString& root()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QString path;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        path = dir->path();
        QRandomGenerator random(17);
        for (int b = 0; b < kBooks; ++b)
            for (int v = 0; v < kVolumes; ++v) {
                const QString vol = path + QStringLiteral("/Book/第%1部/第%2卷").arg(b + 1).arg(v + 1);
                QDir().mkpath(vol);
                for (int c = 0; c < kChapters; ++c) {
                    QFile f(vol + QStringLiteral("/第%1章.txt").arg(c + 1));
                    if (!f.open(QIODevice::WriteOnly)) continue;
                    for (int p = 0; p < 20; ++p) f.write(randomHanzi(random, kHanziPerChapter / 20) + "\r\n");
                }
            }
    }
    return path;
}

QString database() { return root() + QStringLiteral("/stats.db"); }

void removeDatabase()
{
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(database() + QLatin1String(suffix));
}

// The tree as the window shows it beside the text: the scan paints what it has listed once per
// folder, so what a row costs to paint is part of what the author waits for.
void show(TreeView* tree)
{
    tree->resize(280, 720);
    tree->show();
    QCoreApplication::processEvents();
}

// Scans the shelf with the counts attached, as the window does, and waits until every figure is in
// and painted; the time that took (without putting the tree away).
qint64 scanAndFill(StatsDb* db)
{
    TreeView tree;
    show(&tree);
    TreeCounts counts(&tree, db);
    QEventLoop loop;
    QObject::connect(&counts, &TreeCounts::filled, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const Config config{AppFolder(root())};
    QElapsedTimer t;
    t.start();
    LoadShelfTree(&tree, config, root() + QStringLiteral("/Book"));
    const qint64 scanned = t.elapsed();
    loop.exec();
    tree.viewport()->repaint();
    const qint64 filled = t.nsecsElapsed();
    if (qEnvironmentVariableIsSet("QH_BENCH_TRACE")) qInfo("scan %lld ms, figures %lld ms", scanned, filled / 1000000);
    if (counts.countsOf(*Node::entry(tree.topLevelItem(0))).value_or(ZiCounts{}).zi
        != qint64(kVolumes) * kChapters * kHanziPerChapter)
        qFatal("the figures did not fill in");
    return filled;
}

// Each run's time until the tree (or every figure) is in and painted, without putting it away: the
// counter "until_ms".
void reportUntil(benchmark::State& state, qint64 ns)
{
    state.counters["until_ms"] = benchmark::Counter(double(ns) / 1e6 / double(state.iterations()));
}

// Baseline: the tree as it is filled today, without figures.
void BareScan(benchmark::State& state)
{
    const Config config{AppFolder(root())};
    qint64 until = 0;
    for (auto _ : state) {
        TreeView tree;
        show(&tree);
        QElapsedTimer t;
        t.start();
        LoadShelfTree(&tree, config, root() + QStringLiteral("/Book"));
        tree.viewport()->repaint();
        until += t.nsecsElapsed();
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
    state.counters["chapters"] = kBooks * kVolumes * kChapters;
    reportUntil(state, until);
}

// A database whose cache holds every chapter of the shelf, filled once for the run.
void fullCache()
{
    StatsDb db(database());
    if (db.cachedCounts().size() < kBooks * kVolumes * kChapters) scanAndFill(&db);
}

void ScanWithCountsFromCache(benchmark::State& state)
{
    fullCache();
    qint64 until = 0;
    for (auto _ : state) {
        // As the program does once its folder is known, before its window is built.
        CacheRead::startEarly(database());
        StatsDb db(database());
        until += scanAndFill(&db);
    }
    state.counters["chapters"] = kBooks * kVolumes * kChapters;
    reportUntil(state, until);
}

void ScanWithCountsFromNothing(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        removeDatabase();
        state.ResumeTiming();
        StatsDb db(database());
        scanAndFill(&db);
    }
    state.counters["MB"] = kBooks * kVolumes * kChapters * (kHanziPerChapter * 2 + 40) / 1e6;
}

// The cache's part of a fill: reading every row.
void ReadCache(benchmark::State& state)
{
    fullCache();
    StatsDb db(database());
    for (auto _ : state) benchmark::DoNotOptimize(db.cachedCounts().size());
}

// What the thread that reads the cache at start does: every row, checked first, into folders.
void ReadCacheRows(benchmark::State& state)
{
    fullCache();
    for (auto _ : state) benchmark::DoNotOptimize(CountCache::read(database()).size());
}

// The check of the whole file alone.
void QuickCheck(benchmark::State& state)
{
    fullCache();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-check"));
    db.setDatabaseName(database());
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    db.open();
    for (auto _ : state) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA quick_check"));
        benchmark::DoNotOptimize(q.next());
    }
}

// The same counts in a compact form, one row per folder (the file names joined, the numbers as one
// BLOB), read with one query: what a compact table would cost against the row per chapter.
void ReadCacheOneRowPerFolder(benchmark::State& state)
{
    fullCache();
    const QString file = root() + QStringLiteral("/compact.db");
    {
        QFile::remove(file);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-compact"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE folder_count (folder TEXT PRIMARY KEY, names TEXT, numbers BLOB)"));
        QHash<QString, std::pair<QStringList, QByteArray>> folders;
        const QHash<QString, CachedCount> counts = StatsDb(database()).cachedCounts();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            const QString& path = it.key();
            const CachedCount& c = it.value();
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            auto& [names, numbers] = folders[path.left(slash)];
            names << path.mid(slash + 1);
            for (const qint64 v : {c.size, c.mtimeNs, c.zi, c.hanzi})
                numbers.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO folder_count VALUES (?, ?, ?)"));
        for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
            q.addBindValue(it.key());
            q.addBindValue(it->first.join(QLatin1Char('/')));
            q.addBindValue(it->second);
            q.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-compact"));
    for (auto _ : state) {
        std::vector<std::pair<QString, CachedCount>> rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-compact"));
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            db.open();
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.exec(QStringLiteral("SELECT folder, names, numbers FROM folder_count"));
            while (q.next()) {
                const QString folder = q.value(0).toString();
                const QStringList names = q.value(1).toString().split(QLatin1Char('/'));
                const QByteArray numbers = q.value(2).toByteArray();
                if (numbers.size() != names.size() * 4 * qsizetype(sizeof(qint64))) continue;
                const auto* v = reinterpret_cast<const qint64*>(numbers.constData());
                for (qsizetype i = 0; i < names.size(); ++i, v += 4)
                    rows.emplace_back(folder + QLatin1Char('/') + names.at(i), CachedCount{v[0], v[1], v[2], v[3]});
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-compact"));
        CountCache cache;
        for (const auto& [path, count] : rows) cache.insert(path, count);
        benchmark::DoNotOptimize(cache.size());
    }
}

// A chapter of 100 paragraphs, about 5,000 字, in a shown text box.
struct Box {
    QPlainTextEdit edit;
    Box()
    {
        QString text;
        for (int p = 0; p < 100; ++p)
            text += QStringLiteral("　　") + QStringLiteral("这是一个段落，里面有字。").repeated(4) + QLatin1Char('\n');
        edit.setPlainText(text);
        edit.resize(800, 600);
        edit.show();
        QTextCursor c(edit.document()->findBlockByNumber(50));
        c.movePosition(QTextCursor::EndOfBlock);
        edit.setTextCursor(c);
        edit.setFocus();
        QCoreApplication::processEvents();
    }
    void key(int k, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(&edit, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(&edit, &release);
    }
};

// Baseline: a character typed and taken out again, as today.
void KeystrokeStatisticsOff(benchmark::State& state)
{
    Box box;
    for (auto _ : state) {
        box.key(Qt::Key_unknown, QStringLiteral("字"));
        box.key(Qt::Key_Backspace, QString());
    }
}

void KeystrokeStatisticsOn(benchmark::State& state)
{
    Box box;
    QTemporaryDir dir;
    TreeView tree;
    Statistics stats(dir.path(), &tree, box.edit.document(), {}, {});
    const QString chapter = dir.path() + QStringLiteral("/Book/书/章.txt");
    QObject::connect(box.edit.document(), &QTextDocument::contentsChanged, &stats,
                     [&] { stats.changeStep(chapter, false); });
    for (auto _ : state) {
        box.key(Qt::Key_unknown, QStringLiteral("字"));
        box.key(Qt::Key_Backspace, QString());
    }
    if (stats.log().todayNet() != 0) state.SkipWithError("the day's figure went wrong");
}

// On a busy machine: --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true.
BENCHMARK(BareScan)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(ScanWithCountsFromCache)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(ScanWithCountsFromNothing)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(ReadCache)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadCacheRows)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(QuickCheck)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadCacheOneRowPerFolder)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(KeystrokeStatisticsOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeystrokeStatisticsOn)->Unit(benchmark::kMicrosecond);
} // namespace

QH_WIDGET_BENCHMARK_MAIN()
