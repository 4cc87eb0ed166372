// bench-libs: qh_shell qh_testsupport
// A keystroke through the real main window with the word lists marking the text as it is typed,
// against the same keystroke with 输入时检查 switched off: 10,000 sensitive words and the starter
// 错别字 list, chapters of 20,000 characters and of 5 MB (paragraphs of 20 to 400 characters),
// the caret at the end. Each iteration types a letter and takes it back with Backspace. Target: the
// keystroke costs no more with checking on than off.
#include "bench/benchdata.h"
#include "bench/widget_main.h"
#include "checks/checkdesk.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"
#include "toolkit/codec.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

QString makeChapter(qsizetype length)
{
    QRandomGenerator random(20240601);
    QString out;
    out.reserve(length + length / 100);
    while (out.size() < length) {
        out += Codec::decodeGbk(randomHanzi(random, 20 + int(random.bounded(381))));
        out += QStringLiteral("。\r\n");
    }
    return out;
}

struct Rig {
    TestFolder folder;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> w;

    explicit Rig(qsizetype length)
    {
        QRandomGenerator random(7);
        QByteArray words;
        for (int i = 0; i < 10000; ++i) words += randomHanzi(random, 2 + int(random.bounded(3))) + "\r\n";
        folder.write(QStringLiteral("checks/敏感词.txt"), words);
        QFile starter(QStringLiteral(QH_SOURCE_DIR "/data/checks/错别字.txt"));
        if (starter.open(QIODevice::ReadOnly)) folder.write(QStringLiteral("checks/错别字.txt"), starter.readAll());
        folder.write(QStringLiteral("Book/长篇/第一章.txt"), gbk(makeChapter(length)));
        Config(folder.app()).WriteConfig(QStringLiteral("最后打开"), QStringLiteral("长篇\\第一章"));
        w = std::make_unique<MainWindow>(folder.app(), prompts);
        w->load();
        w->show();
        w->activateWindow();
        WindowDriver::text1(*w)->setFocus();
        (void)QTest::qWaitForWindowExposed(w.get());
        // The lists are read in the background: the keys are measured with them ready.
        (void)QTest::qWaitFor(
            [this] {
                const auto* desk = w->findChild<CheckDesk*>(QStringLiteral("checkDesk"));
                return desk && !desk->isLoading();
            },
            60000);
        (void)WindowDriver::textBox(*w).lineFromChar(WindowDriver::textBox(*w).length());
        settle();
    }
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    [[gnu::noinline]] void key(Qt::Key k, const QString& text = QString())
    {
        QTest::sendKeyEvent(QTest::Press, WindowDriver::text1(*w), k, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, WindowDriver::text1(*w), k, text, Qt::NoModifier);
        settle();
    }
};

// Made once per size and never destroyed: the window must not outlive the application object.
Rig& rig(qsizetype length)
{
    static Rig* big = nullptr;
    static Rig* small = nullptr;
    Rig*& r = length > 100000 ? big : small;
    if (!r) r = new Rig(length);
    return *r;
}

void Keystroke(benchmark::State& state, qsizetype length, bool checking)
{
    Rig& r = rig(length);
    QAction* whileTyping = r.w->findChild<QAction*>(QStringLiteral("mCheckType"));
    if (whileTyping->isChecked() != checking) whileTyping->trigger();
    Rig::settle();
    QTest::sendKeyEvent(QTest::Press, WindowDriver::text1(*r.w), Qt::Key_End, QString(), Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Release, WindowDriver::text1(*r.w), Qt::Key_End, QString(), Qt::ControlModifier);
    Rig::settle();
    int keys = 0;
    for (auto _ : state) {
        r.key(Qt::Key_A, QStringLiteral("a"));
        r.key(Qt::Key_Backspace);
        keys += 2;
    }
    state.counters["keys"] = benchmark::Counter(keys, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// QH_BENCH_ITERATIONS=n runs each case exactly n times, for counting instructions under callgrind
// (--toggle-collect='*Rig::key*').
benchmark::internal::Benchmark* fixed(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMicrosecond);
    if (const int n = std::atoi(qgetenv("QH_BENCH_ITERATIONS").constData()); n > 0) b->Iterations(n);
    return b;
}

BENCHMARK_CAPTURE(Keystroke, chapter20k_off, 20000, false)->Apply([](auto* b) { fixed(b); });
BENCHMARK_CAPTURE(Keystroke, chapter20k_on, 20000, true)->Apply([](auto* b) { fixed(b); });
BENCHMARK_CAPTURE(Keystroke, chapter5MB_off, 5 * 1024 * 1024 / 2, false)->Apply([](auto* b) { fixed(b); });
BENCHMARK_CAPTURE(Keystroke, chapter5MB_on, 5 * 1024 * 1024 / 2, true)->Apply([](auto* b) { fixed(b); });

} // namespace

QH_WIDGET_BENCHMARK_MAIN()
