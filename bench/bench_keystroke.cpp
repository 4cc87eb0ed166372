// bench-libs: qh_shell qh_testsupport
// A keystroke through the real main window, offscreen: the key's press and release on the text box,
// then the events it leaves behind (layout, painting, status panels, change steps) until the window
// is idle again. The chapter is opened the way the program opens it at start ("最后打开"), in a
// temporary application folder; the auto-save runs at its default interval as it does for the
// author. Chapters: 5 MB (1.7 million characters in paragraphs of 20 to 400) and an ordinary one of
// 20,000; the caret at the end and at the start; a letter, or an input method committing two
// Chinese characters. Each iteration types and then takes it back with Backspace, so the text stays
// the same size; the figure per keystroke is the iteration's time over its keys ("keys" counter).
// Enter in the middle of chapters of 1,000 and 80,000 short paragraphs shows whether a new paragraph
// costs more the more paragraphs there are, and so whether taking it back with the undo command does.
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
#include <QTest>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <map>
#include <memory>

namespace {

// Paragraphs of 20 to 400 characters up to length, or paragraphs of 20 when count is given.
QString makeChapter(qsizetype length, int count = 0)
{
    QRandomGenerator random(20240601);
    const QString common = QStringLiteral("的一是在不了有和人这中大为上个国我以要时来用们生到作地于出就分对成会可主发年"
                                          "动同工也能下过子说产种面而方后多定行学法所民得经青禾写作春风田野山水");
    const QString punctuation = QStringLiteral("，。！“”：？");
    QString out;
    out.reserve(length + length / 100);
    for (int n = 0; count > 0 ? n < count : out.size() < length; ++n) {
        const int paragraph = count > 0 ? 20 : 20 + int(random.bounded(381));
        for (int i = 0; i < paragraph; ++i) {
            const quint32 r = random.bounded(100);
            out += r < 10 ? punctuation.at(int(random.bounded(punctuation.size())))
                          : common.at(int(random.bounded(common.size())));
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

// The main window on a chapter, shown with the focus in the text box.
struct Rig {
    TestFolder folder;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> w;
    // Found once: a key's cost is measured without looking the text box up.
    QPlainTextEdit* text1 = nullptr;

    explicit Rig(qsizetype length, int paragraphs = 0)
    {
        folder.write(QStringLiteral("Book/长篇/卷一/第一章.txt"), gbk(makeChapter(length, paragraphs)));
        Config(folder.app()).WriteConfig(QStringLiteral("最后打开"), QStringLiteral("长篇\\卷一\\第一章"));
        w = std::make_unique<MainWindow>(folder.app(), prompts);
        w->load();
        w->show();
        w->activateWindow();
        text1 = WindowDriver::text1(*w);
        text1->setFocus();
        (void)QTest::qWaitForWindowExposed(w.get());
        // The display lines up to the end, which the background layout would otherwise be
        // working on while the keys are measured.
        (void)box().lineFromChar(box().length());
        settle();
    }
    TextBox box() const { return TextBox(text1); }
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Out of line, so that callgrind can count a key's instructions alone (--toggle-collect).
    [[gnu::noinline]] void key(Qt::Key k, const QString& text = QString())
    {
        QTest::sendKeyEvent(QTest::Press, text1, k, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, text1, k, text, Qt::NoModifier);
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

Rig& rig(qsizetype length)
{
    // Made once per size and kept: loading the 5 MB chapter takes a while.
    static std::unique_ptr<Rig> big, small;
    // Windows go while the application still lives.
    static const bool once = (qAddPostRoutine([] { big.reset(), small.reset(); }), true);
    Q_UNUSED(once);
    std::unique_ptr<Rig>& r = length > 100000 ? big : small;
    if (!r) r = std::make_unique<Rig>(length);
    return *r;
}

Rig& paragraphRig(int paragraphs)
{
    static std::map<int, std::unique_ptr<Rig>> rigs;
    static const bool once = (qAddPostRoutine([] { rigs.clear(); }), true);
    Q_UNUSED(once);
    std::unique_ptr<Rig>& r = rigs[paragraphs];
    if (!r) r = std::make_unique<Rig>(0, paragraphs);
    return *r;
}

enum class Where { End, Start };
enum class What { Letter, InputMethod };

void Keystroke(benchmark::State& state, qsizetype length, Where where, What what)
{
    Rig& r = rig(length);
    const Qt::Key jump = where == Where::End ? Qt::Key_End : Qt::Key_Home;
    QTest::sendKeyEvent(QTest::Press, r.text1, jump, QString(), Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Release, r.text1, jump, QString(), Qt::ControlModifier);
    Rig::settle();
    const QString before = r.box().text();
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
    if (r.box().length() != before.size()) state.SkipWithError("the text changed");
}

// QH_BENCH_ITERATIONS=n runs each case exactly n times, for counting instructions under callgrind.
// Enter in the middle paragraph, then Backspace until the text is as it was (the new paragraph's
// indent included).
void Enter(benchmark::State& state, int paragraphs)
{
    Rig& r = paragraphRig(paragraphs);
    TextBox box = r.box();
    QTextCursor c = r.text1->textCursor();
    c.setPosition(r.text1->document()->findBlockByNumber(paragraphs / 2).position() + 10);
    r.text1->setTextCursor(c);
    Rig::settle();
    const qint64 before = box.length();
    int keys = 0;
    for (auto _ : state) {
        r.key(Qt::Key_Return, QStringLiteral("\r"));
        ++keys;
        while (box.length() > before) {
            r.key(Qt::Key_Backspace);
            ++keys;
        }
    }
    state.counters["keys"] = benchmark::Counter(keys, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (box.length() != before) state.SkipWithError("the text changed");
}

// Enter in the middle paragraph, then the undo command takes it back, a step at a time.
void EnterUndone(benchmark::State& state, int paragraphs)
{
    Rig& r = paragraphRig(paragraphs);
    TextBox box = r.box();
    QTextCursor c = r.text1->textCursor();
    c.setPosition(r.text1->document()->findBlockByNumber(paragraphs / 2).position() + 10);
    r.text1->setTextCursor(c);
    Rig::settle();
    const qint64 before = box.length();
    int steps = 0;
    for (auto _ : state) {
        r.key(Qt::Key_Return, QStringLiteral("\r"));
        ++steps;
        // The new paragraph's indent is a step of its own.
        for (int i = 0; i < 3 && box.length() > before; ++i) {
            box.undo();
            Rig::settle();
            ++steps;
        }
    }
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (box.length() != before) state.SkipWithError("the text changed");
}

void Big(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMicrosecond);
    if (const int n = qEnvironmentVariableIntValue("QH_BENCH_ITERATIONS"); n > 0) b->Iterations(n);
    else b->MinTime(3);
}

} // namespace

BENCHMARK_CAPTURE(Keystroke, big_end_letter, 1700000, Where::End, What::Letter)->Apply(Big);
BENCHMARK_CAPTURE(Keystroke, big_start_letter, 1700000, Where::Start, What::Letter)->Apply(Big);
BENCHMARK_CAPTURE(Keystroke, big_end_input_method, 1700000, Where::End, What::InputMethod)->Apply(Big);
BENCHMARK_CAPTURE(Keystroke, big_start_input_method, 1700000, Where::Start, What::InputMethod)->Apply(Big);
BENCHMARK_CAPTURE(Keystroke, small_end_letter, 20000, Where::End, What::Letter)->Apply(Big);
BENCHMARK_CAPTURE(Keystroke, small_start_letter, 20000, Where::Start, What::Letter)->Apply(Big);
BENCHMARK_CAPTURE(Keystroke, small_end_input_method, 20000, Where::End, What::InputMethod)->Apply(Big);

BENCHMARK_CAPTURE(Enter, paragraphs_1000, 1000)->Apply(Big);
BENCHMARK_CAPTURE(Enter, paragraphs_80000, 80000)->Apply(Big);
BENCHMARK_CAPTURE(EnterUndone, paragraphs_1000, 1000)->Apply(Big);
BENCHMARK_CAPTURE(EnterUndone, paragraphs_80000, 80000)->Apply(Big);

QH_WIDGET_BENCHMARK_MAIN()
