// bench-libs: qh_shell qh_testsupport
// A keystroke through the real main window, offscreen: the key's press and release on the text box,
// then the events it leaves behind (layout, painting, status panels, change steps) until the window
// is idle again. The chapter is opened the way the program opens it at start ("最后打开"), in a
// temporary application folder; the auto-save runs at its default interval as it does for the
// author. Chapters: 5 MB (1.7 million characters in paragraphs of 20 to 400) and an ordinary one of
// 20,000; the caret at the end and at the start; a letter, or an input method committing two
// Chinese characters. Each iteration types and then takes it back with Backspace, so the text stays
// the same size; the figure per keystroke is the iteration's time over its keys ("keys" counter).
#include "bench/widget_main.h"
#include "settings/config.h"
#include "shell/fmwt.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

namespace {

QString makeChapter(qsizetype length)
{
    QRandomGenerator random(20240601);
    const QString common = QStringLiteral("的一是在不了有和人这中大为上个国我以要时来用们生到作地于出就分对成会可主发年"
                                          "动同工也能下过子说产种面而方后多定行学法所民得经青禾写作春风田野山水");
    const QString punctuation = QStringLiteral("，。！“”：？");
    QString out;
    out.reserve(length + length / 100);
    while (out.size() < length) {
        const int paragraph = 20 + int(random.bounded(381));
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
    std::unique_ptr<Fmwt> w;

    explicit Rig(qsizetype length)
    {
        folder.write(QStringLiteral("Book/长篇/卷一/第一章.txt"), gbk(makeChapter(length)));
        Config(folder.app()).WriteConfig(QStringLiteral("最后打开"), QStringLiteral("长篇\\卷一\\第一章"));
        w = std::make_unique<Fmwt>(folder.app(), prompts);
        w->load();
        w->show();
        w->activateWindow();
        w->text1()->setFocus();
        (void)QTest::qWaitForWindowExposed(w.get());
        settle();
    }
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    void key(Qt::Key k, const QString& text = QString())
    {
        QTest::sendKeyEvent(QTest::Press, w->text1(), k, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w->text1(), k, text, Qt::NoModifier);
        settle();
    }
    void commit(const QString& text)
    {
        QInputMethodEvent e;
        e.setCommitString(text);
        QCoreApplication::sendEvent(w->text1(), &e);
        settle();
    }
};

Rig& rig(qsizetype length)
{
    // Made once per size and kept: loading the 5 MB chapter takes a while.
    static std::unique_ptr<Rig> big, small;
    std::unique_ptr<Rig>& r = length > 100000 ? big : small;
    if (!r) r = std::make_unique<Rig>(length);
    return *r;
}

enum class Where { End, Start };
enum class What { Letter, InputMethod };

void Keystroke(benchmark::State& state, qsizetype length, Where where, What what)
{
    Rig& r = rig(length);
    const Qt::Key jump = where == Where::End ? Qt::Key_End : Qt::Key_Home;
    QTest::sendKeyEvent(QTest::Press, r.w->text1(), jump, QString(), Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Release, r.w->text1(), jump, QString(), Qt::ControlModifier);
    Rig::settle();
    const QString before = r.w->textBox().Text();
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
    if (r.w->textBox().length() != before.size()) state.SkipWithError("the text changed");
}

void Big(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond)->MinTime(3); }

} // namespace

BENCHMARK_CAPTURE(Keystroke, big_end_letter, 1700000, Where::End, What::Letter)->Apply(Big);
BENCHMARK_CAPTURE(Keystroke, big_start_letter, 1700000, Where::Start, What::Letter)->Apply(Big);
BENCHMARK_CAPTURE(Keystroke, big_end_input_method, 1700000, Where::End, What::InputMethod)->Apply(Big);
BENCHMARK_CAPTURE(Keystroke, small_end_letter, 20000, Where::End, What::Letter)->Apply(Big);
BENCHMARK_CAPTURE(Keystroke, small_start_letter, 20000, Where::Start, What::Letter)->Apply(Big);
BENCHMARK_CAPTURE(Keystroke, small_end_input_method, 20000, Where::End, What::InputMethod)->Apply(Big);

QH_WIDGET_BENCHMARK_MAIN()
