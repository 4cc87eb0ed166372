// bench-libs: qh_shell qh_testsupport
// Typesetting a 5 MB chapter (about 2.5 million characters in 7,700 paragraphs, every one of them
// needing its indent and some of their punctuation changed): the rules over the text alone, and
// 一键排版 through the real main window offscreen with the chapter open, until the window is idle
// again (the change in the editor, its undo step, the status panels and the count). Target: under
// 1 s through the window, so that no progress or cancel is needed.
#include "bench/widget_main.h"
#include "book/typeset.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"
#include "textbox/textbox.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTextCursor>

#include <memory>

namespace {

constexpr int kParagraphs = 7700;
constexpr int kParagraphLength = 320;

// Paragraphs without indent, with ASCII commas and full stops, quotes and ellipses here and there.
QString makeChapter()
{
    QRandomGenerator random(20261213);
    const QString common = QStringLiteral("的一是在不了有和人这中大为上个国我以要时来用们生到作地于出就分对成会可主发年"
                                          "动同工也能下过子说产种面而方后多定行学法所民得经青禾写作春风田野山水");
    const QStringList marks = {QStringLiteral("，"),  QStringLiteral(","),    QStringLiteral("。"),
                               QStringLiteral("..."), QStringLiteral("“好”"), QStringLiteral("\"走\""),
                               QStringLiteral("……")};
    QString out;
    out.reserve(kParagraphs * (kParagraphLength + 8));
    for (int p = 0; p < kParagraphs; ++p) {
        for (int i = 0; i < kParagraphLength; ++i) {
            if (random.bounded(100) < 6) out += marks.at(int(random.bounded(marks.size())));
            else out += common.at(int(random.bounded(common.size())));
        }
        out += QStringLiteral("。\r\n");
    }
    return out;
}

const QString& chapter()
{
    static const QString text = makeChapter();
    return text;
}

void TypesetText(benchmark::State& state)
{
    const TypesetOptions options;
    int changes = 0;
    for (auto _ : state) {
        const Typeset done = typeset(chapter(), options);
        changes = done.changes;
        benchmark::DoNotOptimize(done.text.data());
    }
    state.counters["changes"] = changes;
    state.counters["chars"] = double(chapter().size());
}

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void TypesetOpenChapter(benchmark::State& state)
{
    TestFolder folder;
    ScriptedPrompts prompts;
    folder.write(QStringLiteral("Book/长篇/卷一/第一章.txt"), gbk(chapter()));
    Config(folder.app()).WriteConfig(QStringLiteral("最后打开"), QStringLiteral("长篇\\卷一\\第一章"));
    auto w = std::make_unique<MainWindow>(folder.app(), prompts);
    w->load();
    w->show();
    (void)QTest::qWaitForWindowExposed(w.get());
    // The caret at the end, where the author writes: the view has to follow it after the change.
    TextBox box = WindowDriver::textBox(*w);
    box.edit()->moveCursor(QTextCursor::End);
    settle();
    const qint64 before = box.length();
    for (auto _ : state) {
        w->action(QStringLiteral("mType"))->trigger();
        settle();
        state.PauseTiming();
        if (box.length() == before) state.SkipWithError("nothing was typeset");
        box.undo();
        settle();
        state.ResumeTiming();
    }
    if (box.length() != before) state.SkipWithError("undo did not bring the chapter back");
}

} // namespace

BENCHMARK(TypesetText)->Unit(benchmark::kMillisecond);
BENCHMARK(TypesetOpenChapter)->Unit(benchmark::kMillisecond)->Iterations(3);

QH_WIDGET_BENCHMARK_MAIN()
