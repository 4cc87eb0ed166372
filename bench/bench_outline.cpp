// bench-libs: qh_outline qh_testsupport
// 全书大纲 on a book of 1,000 chapters (10 volumes, 4,000 字 each, about 8 MB of code page 936)
// with 1,000 细纲 and 20 伏笔 cards. Opening: the window made and shown with its first rows
// ("first_show_ms", and the window thread's CPU for it, "first_show_cpu_ms"; target under 300 ms
// with the statistics' figures known, under 2 s without),
// then every 细纲 header, 伏笔 and card check read in the background ("all_read_ms") and the
// process CPU both took ("process_cpu_ms"). A saved chapter updates its row alone ("save_row_us").
#include "bench/benchdata.h"
#include "bench/widget_main.h"
#include "outline/bookoutline.h"
#include "outline/outlinewindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "toolkit/codec.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <ctime>
#include <memory>

namespace {
// Ten volumes of 100 chapters give 1,000 chapters, and the opening benchmark checks that the tree
// has exactly this many top-level rows.
constexpr int kVolumes = 10;
constexpr int kChaptersPerVolume = 100;
constexpr int kHanziPerChapter = 4000;

// Turns the clock's seconds and nanoseconds into milliseconds; for example, 1 s and 500,000 ns
// gives 1000.5.
double cpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }
// The window's own thread: what the author waits for, whatever else the machine is doing.
double threadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }

// Each chapter file's character count is recorded under its full path. Each chapter also gets a 细纲
// card naming 玉佩 n % 20. Each of the 20 伏笔 cards spans chapters f*40: for f = 2, it is buried at
// 第81章, advanced at 第90章, and collected at 第180-200章.
struct Book {
    TestFolder folder;
    QHash<QString, qint64> figures;
    Book()
    {
        QRandomGenerator random(44);
        int n = 0;
        for (int v = 1; v <= kVolumes; ++v) {
            for (int c = 1; c <= kChaptersPerVolume; ++c) {
                ++n;
                // The chapter number runs on across volumes, so 第2卷 starts at 第101章.
                const QString name = QStringLiteral("第%1卷/第%2章").arg(v).arg(n);
                folder.write(QStringLiteral("Book/长篇/%1.txt").arg(name), randomHanzi(random, kHanziPerChapter));
                // The key is the same full path that the outline later passes to the figure
                // callback.
                figures.insert(folder.path(QStringLiteral("Book/长篇/%1.txt").arg(name)), kHanziPerChapter);
                folder.write(QStringLiteral("Data/长篇/细纲/%1.txt").arg(name),
                             gbk(QStringLiteral("计划字数：4000\r\n状态：已写\r\n线：主线\r\n"))
                                 + randomHanzi(random, 60) + gbk(QStringLiteral("玉佩%1\r\n").arg(n % 20)));
            }
        }
        for (int f = 0; f < 20; ++f)
            folder.write(QStringLiteral("Data/长篇/伏笔/玉佩%1.txt").arg(f),
                         gbk(QStringLiteral("埋：第%1章\r\n推进：第%2章\r\n计划回收：第%3-%4章\r\n")
                                 .arg(f * 40 + 1)
                                 .arg(f * 40 + 10)
                                 .arg(f * 40 + 100)
                                 .arg(f * 40 + 120)));
    }
};

// A function-local static writes the book once, and all three benchmarks share it.
Book& book()
{
    static Book b;
    return b;
}

void openOutline(benchmark::State& state, bool figuresKnown)
{
    Book& b = book();
    ScriptedPrompts prompts;
    double firstMs = 0, firstCpuMs = 0, allMs = 0, processMs = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuMs();
        const double threadBefore = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        auto* outline =
            new BookOutline(b.folder.app(), QStringLiteral("长篇"), [&b, figuresKnown](const QString& path) {
                return figuresKnown ? std::optional<qint64>(b.figures.value(path)) : std::nullopt;
            });
        outline->setPace(3000);
        QSignalSpy done(outline, &BookOutline::readDone);
        auto window = std::make_unique<OutlineWindow>(outline, prompts, 50);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) state.SkipWithError("not shown");
        // These are sums over the iterations, divided by the iteration count at the end; for
        // example, five openings totalling 1,200 ms report 240.
        firstMs += double(clock.nsecsElapsed()) / 1e6;
        firstCpuMs += threadCpuMs() - threadBefore;
        if (done.isEmpty() && !done.wait(60000)) state.SkipWithError("not read");
        allMs += double(clock.nsecsElapsed()) / 1e6;
        processMs += processCpuMs() - cpuBefore;
        // The tree is checked after all reading finishes.
        if (window->chapters()->topLevelItemCount() != kVolumes) state.SkipWithError("volumes missing");
    }
    const double n = double(state.iterations());
    state.counters["first_show_ms"] = firstMs / n;
    state.counters["first_show_cpu_ms"] = firstCpuMs / n;
    state.counters["all_read_ms"] = allMs / n;
    state.counters["process_cpu_ms"] = processMs / n;
}

void BM_OutlineOpenFiguresKnown(benchmark::State& state) { openOutline(state, true); }
void BM_OutlineOpenFiguresUnknown(benchmark::State& state) { openOutline(state, false); }

void BM_OutlineSavedChapter(benchmark::State& state)
{
    Book& b = book();
    ScriptedPrompts prompts;
    // The benchmark changes this copy, so the shared book's figures stay as written.
    QHash<QString, qint64> figures = b.figures;
    auto* outline = new BookOutline(b.folder.app(), QStringLiteral("长篇"), [&figures](const QString& path) {
        return std::optional<qint64>(figures.value(path));
    });
    QSignalSpy done(outline, &BookOutline::readDone);
    OutlineWindow window(outline, prompts, 50);
    window.show();
    // It waits for the background read before timing, so only the row update is measured.
    if (done.isEmpty()) done.wait(60000);
    const QString path = b.folder.path(QStringLiteral("Book/长篇/第5卷/第450章.txt"));
    qint64 figure = kHanziPerChapter;
    QElapsedTimer clock;
    double total = 0;
    for (auto _ : state) {
        // The figure rises each iteration (4001, 4002, …), so every call sees a new count. The
        // clock starts after the change.
        figures[path] = ++figure;
        clock.start();
        outline->chapterWritten(path);
        // Nanoseconds divided by 1e3 give the microseconds that save_row_us reports.
        total += double(clock.nsecsElapsed()) / 1e3;
    }
    state.counters["save_row_us"] = total / double(state.iterations());
}
} // namespace

// Each opening writes and reads the whole book, so the opening benchmarks run exactly five
// iterations.
BENCHMARK(BM_OutlineOpenFiguresKnown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OutlineOpenFiguresUnknown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OutlineSavedChapter)->Unit(benchmark::kMicrosecond);

QH_WIDGET_BENCHMARK_MAIN()
