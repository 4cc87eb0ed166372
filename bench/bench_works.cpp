// bench-libs: qh_works
// Scanning a shelf into the works tree against a bare baseline: listing the same folders and
// appending the same number of items to a plain tree widget. Bringing the tree in line when the
// window becomes active: nothing changed, a folder written in (a save), a chapter moved between books.
#include "bench/widget_main.h"
#include "settings/config.h"
#include "works/shelftree.h"
#include "works/treeview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {
// books x volumes x chapters; the shelf is made once per size and kept for the run.
const QString& shelf(int books)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> dirs;
    auto& d = dirs[books];
    if (!d) {
        d = std::make_unique<QTemporaryDir>();
        for (int b = 0; b < books; ++b)
            for (int v = 0; v < 10; ++v) {
                const QString vol = d->path() + QStringLiteral("/Book/第%1部/第%2卷").arg(b + 1).arg(v + 1);
                QDir().mkpath(vol);
                for (int c = 0; c < 50; ++c) {
                    QFile f(vol + QStringLiteral("/第%1章.txt").arg(c + 1));
                    f.open(QIODevice::WriteOnly);
                }
            }
    }
    static QString path;
    path = d->path();
    return path;
}

void appendBare(QTreeWidget& tree, QTreeWidgetItem* parent, const QString& path)
{
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        auto* item = new QTreeWidgetItem(QStringList(e.fileName()));
        if (parent) parent->addChild(item);
        else tree.addTopLevelItem(item);
        if (e.isDir()) appendBare(tree, item, e.filePath());
    }
}

void BM_BareListAndAppend(benchmark::State& state)
{
    const QString root = shelf(int(state.range(0)));
    for (auto _ : state) {
        QTreeWidget tree;
        appendBare(tree, nullptr, root + QStringLiteral("/Book"));
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
    state.counters["chapters"] = double(state.range(0)) * 500;
}

void BM_LoadShelfTree(benchmark::State& state)
{
    const QString root = shelf(int(state.range(0)));
    const Config config{AppFolder(root)};
    for (auto _ : state) {
        TreeView tree;
        LoadShelfTree(&tree, config, root + QStringLiteral("/Book"));
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
    state.counters["chapters"] = double(state.range(0)) * 500;
}

// One book of `chapters` chapters in one folder beside a small one, listed once.
struct BigBook {
    QTemporaryDir dir;
    std::unique_ptr<Config> config;
    TreeView tree;
    QString big, small;
    explicit BigBook(int chapters)
    {
        big = dir.path() + QStringLiteral("/Book/长篇");
        small = dir.path() + QStringLiteral("/Book/短篇");
        QDir().mkpath(big);
        QDir().mkpath(small);
        for (int c = 0; c < chapters; ++c) {
            QFile f(big + QStringLiteral("/第%1章.txt").arg(c + 1));
            f.open(QIODevice::WriteOnly);
        }
        config = std::make_unique<Config>(AppFolder(dir.path()));
        LoadShelfTree(&tree, *config, dir.path() + QStringLiteral("/Book"));
    }
};

void BM_RelistNothingChanged(benchmark::State& state)
{
    BigBook book(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(RelistChangedFolders(&book.tree, *book.config, QString()));
}

void BM_RelistFolderWrittenIn(benchmark::State& state)
{
    BigBook book(int(state.range(0)));
    const QString scratch = book.big + QStringLiteral("/第1章.txt.tmp123");
    for (auto _ : state) {
        state.PauseTiming();
        // A save's temporary file comes and goes: the folder's time changes, its chapters do not.
        QFile(scratch).open(QIODevice::WriteOnly);
        QFile::remove(scratch);
        state.ResumeTiming();
        benchmark::DoNotOptimize(RelistChangedFolders(&book.tree, *book.config, QString()));
    }
}

void BM_RelistChapterMoved(benchmark::State& state)
{
    BigBook book(int(state.range(0)));
    const QString there = book.big + QStringLiteral("/第1章.txt");
    const QString here = book.small + QStringLiteral("/第1章.txt");
    bool out = true;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::rename(out ? there : here, out ? here : there);
        out = !out;
        state.ResumeTiming();
        benchmark::DoNotOptimize(RelistChangedFolders(&book.tree, *book.config, QString()));
    }
}

BENCHMARK(BM_RelistNothingChanged)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelistFolderWrittenIn)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelistChapterMoved)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListAndAppend)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadShelfTree)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);
} // namespace

QH_WIDGET_BENCHMARK_MAIN()
