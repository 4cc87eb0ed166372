// bench-libs: qh_shell qh_testsupport
// A book's 大纲 of 300 KB in code page 936 (Data/长篇/大纲.txt: volume headings, chapter lines and
// plans naming the book's cards) opened in the main text from the 写作资料 shelf, through the real
// main window offscreen, beside the same bytes as an ordinary chapter on the works shelf: the time
// from the click on its node until the window is idle with the text shown, and a keystroke while it
// is open (a letter, or an input method committing two Chinese characters, then taken back with
// Backspace) at its end and start, and Page Down through it. The book has a handful of setting
// cards, so the names are marked as the author sees them. QH_BENCH_ITERATIONS=n runs each case
// exactly n times, for counting instructions under callgrind.
#include "bench/widget_main.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
const QStringList kCards = {QStringLiteral("林远"), QStringLiteral("苏晚"), QStringLiteral("青云宗"),
                            QStringLiteral("玄铁剑"), QStringLiteral("北境")};

// About 300 KB in code page 936: volumes of chapters, each a heading and a few lines of plan.
QString makeOutline()
{
    QRandomGenerator random(20261214);
    const QString common = QStringLiteral("的一是在不了有和人这中大为上个国我以要时来用们生到作地于出就分对成会可主发年"
                                          "动同工也能下过子说产种面而方后多定行学法所民得经青禾写作春风田野山水");
    QString out;
    int chapter = 0;
    for (int volume = 1; out.size() < 150000; ++volume) {
        out += QStringLiteral("第%1卷　卷名\r\n").arg(volume);
        for (int c = 0; c < 30 && out.size() < 150000; ++c) {
            out += QStringLiteral("第%1章　章名：").arg(++chapter);
            for (int line = 0; line < 3; ++line) {
                const int length = 40 + int(random.bounded(120));
                for (int i = 0; i < length; ++i) {
                    const quint32 r = random.bounded(100);
                    out += r < 4    ? kCards.at(int(random.bounded(kCards.size())))
                           : r < 12 ? QStringLiteral("，")
                                    : QString(common.at(int(random.bounded(common.size()))));
                }
                out += QStringLiteral("。\r\n");
            }
        }
    }
    return out;
}

enum class Place { Outline, Chapter };

// The main window with the 大纲 (on the 写作资料 shelf) and a chapter of the same bytes (on the
// works shelf), and a small chapter on each shelf to switch away to.
struct Rig {
    TestFolder folder;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> w;
    QPlainTextEdit* text1 = nullptr;
    QByteArray bytes;

    Rig()
    {
        bytes = gbk(makeOutline());
        folder.write(QStringLiteral("Data/长篇/大纲.txt"), bytes);
        folder.write(QStringLiteral("Data/长篇/细纲/卷一/第一章.txt"), gbk(QStringLiteral("计划字数：4000\r\n开篇。")));
        for (const QString& card : kCards)
            folder.write(QStringLiteral("Data/长篇/人物/%1.txt").arg(card), gbk(card + QStringLiteral("的设定。")));
        folder.write(QStringLiteral("Book/长篇/卷一/第一章.txt"), bytes);
        folder.write(QStringLiteral("Book/长篇/卷一/第二章.txt"), gbk(QStringLiteral("短短一章。")));
        Config(folder.app()).WriteConfig(QStringLiteral("最后打开"), QStringLiteral("长篇\\卷一\\第二章"));
        w = std::make_unique<MainWindow>(folder.app(), prompts);
        w->load();
        w->show();
        w->activateWindow();
        (void)QTest::qWaitForWindowExposed(w.get());
        text1 = WindowDriver::text1(*w);
        settle();
    }
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // The tab of a shelf clicked (0 the works, 1 写作资料).
    void shelf(int index)
    {
        QTabBar* tabs = WindowDriver::tabs(*w);
        if (tabs->currentIndex() != index) QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        settle();
        WindowDriver::tree(*w)->expandAll();
        settle();
    }
    // Out of line, so that callgrind can count an opening alone (--toggle-collect).
    [[gnu::noinline]] void open(const QString& fullPath)
    {
        WindowDriver::click(*w, fullPath);
        // The display lines up to the end, as the author sees them when scrolling there.
        (void)TextBox(text1).lineFromChar(TextBox(text1).length());
        settle();
    }
    // The other chapter of the shelf opened, so the next opening reads the file again.
    void away(Place place)
    {
        open(place == Place::Outline ? QStringLiteral("长篇\\人物\\林远") : QStringLiteral("长篇\\卷一\\第二章"));
    }
    void show(Place place)
    {
        shelf(place == Place::Outline ? 1 : 0);
        open(place == Place::Outline ? QStringLiteral("长篇\\大纲") : QStringLiteral("长篇\\卷一\\第一章"));
        text1->setFocus();
        settle();
    }
    [[gnu::noinline]] void key(Qt::Key k, const QString& text = QString(), Qt::KeyboardModifiers mods = {})
    {
        QTest::sendKeyEvent(QTest::Press, text1, k, text, mods);
        QTest::sendKeyEvent(QTest::Release, text1, k, text, mods);
        settle();
    }
    [[gnu::noinline]] void commit(const QString& text)
    {
        QInputMethodEvent e;
        e.setCommitString(text);
        QCoreApplication::sendEvent(text1, &e);
        settle();
    }
};

Rig& rig()
{
    static std::unique_ptr<Rig> r;
    // The window goes while the application still lives.
    static const bool once = (qAddPostRoutine([] { r.reset(); }), true);
    Q_UNUSED(once);
    if (!r) r = std::make_unique<Rig>();
    return *r;
}

void Open(benchmark::State& state, Place place)
{
    Rig& r = rig();
    r.shelf(place == Place::Outline ? 1 : 0);
    const QString node = place == Place::Outline ? QStringLiteral("长篇\\大纲") : QStringLiteral("长篇\\卷一\\第一章");
    for (auto _ : state) {
        state.PauseTiming();
        r.away(place);
        state.ResumeTiming();
        r.open(node);
    }
    if (TextBox(r.text1).text().size() < 100000) state.SkipWithError("not opened");
}

enum class Where { End, Start };
enum class What { Letter, InputMethod };

void Keystroke(benchmark::State& state, Place place, Where where, What what)
{
    Rig& r = rig();
    r.show(place);
    const Qt::Key jump = where == Where::End ? Qt::Key_End : Qt::Key_Home;
    r.key(jump, QString(), Qt::ControlModifier);
    const qint64 before = TextBox(r.text1).length();
    int keys = 0;
    for (auto _ : state) {
        if (what == What::Letter) {
            r.key(Qt::Key_A, QStringLiteral("a"));
            r.key(Qt::Key_Backspace);
            keys += 2;
        } else {
            r.commit(QStringLiteral("写作"));
            r.key(Qt::Key_Backspace);
            r.key(Qt::Key_Backspace);
            keys += 3;
        }
    }
    state.counters["keys"] = benchmark::Counter(keys, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (TextBox(r.text1).length() != before) state.SkipWithError("the text changed");
}

// Page Down from the start to the end, a page a key.
void Scroll(benchmark::State& state, Place place)
{
    Rig& r = rig();
    r.show(place);
    int keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.key(Qt::Key_Home, QString(), Qt::ControlModifier);
        state.ResumeTiming();
        for (int i = 0; i < 50; ++i) r.key(Qt::Key_PageDown);
        keys += 50;
    }
    state.counters["keys"] = benchmark::Counter(keys, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Runs(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMicrosecond);
    if (const int n = qEnvironmentVariableIntValue("QH_BENCH_ITERATIONS"); n > 0) b->Iterations(n);
    else b->MinTime(2);
}

} // namespace

BENCHMARK_CAPTURE(Open, outline, Place::Outline)->Apply(Runs);
BENCHMARK_CAPTURE(Open, chapter, Place::Chapter)->Apply(Runs);
BENCHMARK_CAPTURE(Keystroke, outline_end_letter, Place::Outline, Where::End, What::Letter)->Apply(Runs);
BENCHMARK_CAPTURE(Keystroke, chapter_end_letter, Place::Chapter, Where::End, What::Letter)->Apply(Runs);
BENCHMARK_CAPTURE(Keystroke, outline_start_letter, Place::Outline, Where::Start, What::Letter)->Apply(Runs);
BENCHMARK_CAPTURE(Keystroke, chapter_start_letter, Place::Chapter, Where::Start, What::Letter)->Apply(Runs);
BENCHMARK_CAPTURE(Keystroke, outline_end_input_method, Place::Outline, Where::End, What::InputMethod)->Apply(Runs);
BENCHMARK_CAPTURE(Keystroke, chapter_end_input_method, Place::Chapter, Where::End, What::InputMethod)->Apply(Runs);
BENCHMARK_CAPTURE(Scroll, outline, Place::Outline)->Apply(Runs);
BENCHMARK_CAPTURE(Scroll, chapter, Place::Chapter)->Apply(Runs);

QH_WIDGET_BENCHMARK_MAIN()
