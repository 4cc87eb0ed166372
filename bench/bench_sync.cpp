// bench-libs: qh_sync
// Sync with nothing changed on either side, over a shelf of 3,000 chapters (30 volumes of 100,
// about 6 KB each) and a backup folder: the CPU of one run (scan, first look, plan) and the files
// whose bytes it reads, which must be none. And the planner alone over the same shelf.
#include "sync/engine.h"
#include "sync/foldertarget.h"
#include "sync/syncstate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
constexpr int kVolumes = 30;
constexpr int kChapters = 100;

QByteArray chapterBytes(int n)
{
    QByteArray out;
    for (int i = 0; i < 200; ++i) out += QStringLiteral("第%1章第%2行，写得不长不短。\r\n").arg(n).arg(i).toUtf8();
    return out;
}

struct Shelf {
    QTemporaryDir app, backup;
    std::unique_ptr<Sync::SyncState> state;
    std::unique_ptr<Sync::FolderTarget> target;
    Shelf()
    {
        for (int v = 0; v < kVolumes; ++v) {
            const QString folder = app.path() + QStringLiteral("/Book/长篇/第%1卷").arg(v + 1);
            QDir().mkpath(folder);
            for (int c = 0; c < kChapters; ++c) {
                QFile f(folder + QStringLiteral("/第%1章.txt").arg(v * kChapters + c + 1));
                f.open(QIODevice::WriteOnly);
                f.write(chapterBytes(v * kChapters + c + 1));
            }
        }
        state = std::make_unique<Sync::SyncState>(app.path() + QStringLiteral("/sync.db"), QStringLiteral("bench"));
        state->open();
        target = std::make_unique<Sync::FolderTarget>(backup.path());
        Sync::Engine(app.path(), *state, *target, nullptr).run(); // the first sync, not measured
    }
};

Shelf& shelf()
{
    static Shelf s;
    return s;
}
} // namespace

static void BM_SyncNothingChanged(benchmark::State& st)
{
    Shelf& s = shelf();
    Sync::Report last;
    for (auto _ : st) {
        last = Sync::Engine(s.app.path(), *s.state, *s.target, nullptr).run();
        benchmark::DoNotOptimize(last.steps.size());
    }
    st.counters["chapters"] = kVolumes * kChapters;
    st.counters["steps"] = double(last.steps.size());
    st.counters["files_read"] = double(last.localRead + last.remoteRead);
}
BENCHMARK(BM_SyncNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_PlanNothingChanged(benchmark::State& st)
{
    Sync::PlanInput in;
    for (int n = 0; n < kVolumes * kChapters; ++n) {
        const QString p = QStringLiteral("Book/长篇/第%1卷/第%2章.txt").arg(n / kChapters + 1).arg(n + 1);
        const QByteArray h = QByteArray::number(n);
        in.agreed.push_back({p, h, 6000, 100, 6000, QStringLiteral("t")});
        in.local.push_back({p, 6000, 100, {}});
        in.remote.push_back({p, 6000, QStringLiteral("t"), {}, {}});
    }
    for (auto _ : st) benchmark::DoNotOptimize(Sync::plan(in).actions.size());
    st.counters["chapters"] = kVolumes * kChapters;
}
BENCHMARK(BM_PlanNothingChanged)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
