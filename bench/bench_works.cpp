// bench-libs: qh_works
// Scanning a shelf into the works tree against a bare baseline: listing the same folders and
// appending the same number of items to a plain tree widget.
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

BENCHMARK(BM_BareListAndAppend)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadShelfTree)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);
} // namespace

QH_WIDGET_BENCHMARK_MAIN()
