// bench-libs: qh_editor qh_testsupport
// A 5 MB chapter on one line (about 2.5 million characters, no break) in a text box of the main
// window's size: a key typed in the middle (press and release through the editor, the caret status
// as the change step runs it, and the paint that follows), against a bare QPlainTextEdit with the
// same text and wrapping in the same run; the caret status alone, and one layout of the line at
// the editor's width (what the editor redoes for every change of a line).
#include "bench/widget_main.h"
#include "editor/caretstatus.h"
#include "editor/editing.h"
#include "support/scriptedprompts.h"
#include "toolkit/textbox.h"
#include "toolkit/twips.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

namespace {

constexpr qsizetype kLength = 2'500'000;

const QString& chapter()
{
    static const QString text = [] {
        QRandomGenerator random(936);
        const QString common = QStringLiteral("的一是在不了有和人这中大为上个国我以要时来用们生到作地于出就分对成会可主"
                                              "发年动同工也能下过子说产种面而方后多定行学法所民得经，。！“”：");
        QString out;
        out.reserve(kLength);
        while (out.size() < kLength) out += common.at(int(random.bounded(common.size())));
        return out;
    }();
    return text;
}

void shape(QPlainTextEdit& edit)
{
    edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.resize(twips(8940), twips(7425));
    edit.show();
    QCoreApplication::processEvents();
}

void typeKey(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();
}

void middle(QPlainTextEdit& edit)
{
    QTextCursor c = edit.textCursor();
    c.setPosition(int(kLength / 2));
    edit.setTextCursor(c);
    QCoreApplication::processEvents();
}

void BaselineKeystroke(benchmark::State& state)
{
    QPlainTextEdit edit;
    shape(edit);
    QElapsedTimer t;
    t.start();
    edit.setPlainText(chapter());
    QCoreApplication::processEvents();
    state.counters["load_ms"] = double(t.elapsed());
    middle(edit);
    for (auto _ : state) typeKey(&edit);
}

void Keystroke(benchmark::State& state)
{
    QPlainTextEdit edit;
    shape(edit);
    TextBox box(&edit);
    ScriptedPrompts prompts;
    Editing editing(box, prompts, [] { return false; });
    CaretStatus status;
    QObject::connect(&editing, &Editing::caretStatusChanged, [&](const CaretStatus& s) { status = s; });
    QObject::connect(&edit, &QPlainTextEdit::textChanged, &editing, &Editing::updateCaretStatus);
    QElapsedTimer t;
    t.start();
    box.setText(chapter());
    QCoreApplication::processEvents();
    editing.updateCaretStatus();
    state.counters["load_ms"] = double(t.elapsed());
    middle(edit);
    for (auto _ : state) typeKey(&edit);
    state.SetLabel(status.line.toStdString());
}

void CaretStatusOnTheLine(benchmark::State& state)
{
    QPlainTextEdit edit;
    shape(edit);
    TextBox box(&edit);
    box.setText(chapter());
    QCoreApplication::processEvents();
    middle(edit);
    CaretStatus s = caretStatus(box);
    for (auto _ : state) benchmark::DoNotOptimize(s = caretStatus(box));
    state.SetLabel(s.line.toStdString());
}

void BaselineLayOutTheLine(benchmark::State& state)
{
    QPlainTextEdit edit;
    shape(edit);
    const qreal width = edit.viewport()->width() - 2 * edit.document()->documentMargin();
    QTextLayout layout(chapter(), edit.document()->defaultFont(), edit.viewport());
    layout.setTextOption(edit.document()->defaultTextOption());
    int lines = 0;
    for (auto _ : state) {
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(width);
        layout.endLayout();
        lines = layout.lineCount();
    }
    state.counters["lines"] = double(lines);
}

} // namespace

BENCHMARK(BaselineKeystroke)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(CaretStatusOnTheLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BaselineLayOutTheLine)->Iterations(3)->Unit(benchmark::kMillisecond);

QH_WIDGET_BENCHMARK_MAIN()
