// bench-libs: qh_editor qh_testsupport
// A 5 MB chapter on one line (about 2.5 million characters, no break) in a text box of the main
// window's size. A key typed in the middle (press and release through the editor, the caret status
// as the change step runs it, and the paint that follows) on the window's editor, which shows such
// a line in pieces, against a bare QPlainTextEdit with the same text and wrapping in the same run
// (Baseline); the caret status alone, and one layout of the whole line at the editor's width (what
// a bare editor redoes for every change of the line). Then the steps around it, each on the
// window's editor and on a bare one (Bare...): opening the chapter file, saving it after a
// keystroke (the bytes checked), Ctrl+End right after opening and after a few idle seconds, the
// steps an author takes right after opening (keys, typing, the scroll bar dragged to the end, a
// click), an arrow key, word moves and a double click on the line (one word to Qt: it has no
// space), each with the caret status.
#include "bench/widget_main.h"
#include "editor/caretstatus.h"
#include "editor/editing.h"
#include "editor/manuscript.h"
#include "support/scriptedprompts.h"
#include "textbox/textbox.h"
#include "textbox/textboxedit.h"
#include "toolkit/twips.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

#include <unistd.h>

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

void pressKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();
}

void typeKey(QWidget* target) { pressKey(target, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")); }

// The caret at the middle character of the text.
void middle(QPlainTextEdit& edit)
{
    TextBox(&edit).setSelStart(kLength / 2);
    QCoreApplication::processEvents();
}

// Waits until the background layout has given the caret status its line number.
void settle(const std::function<bool()>& known)
{
    QElapsedTimer t;
    t.start();
    while (!known() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
    TextBoxEdit edit;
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
    editing.updateCaretStatus();
    settle([&] { return status.lineKnown; });
    for (auto _ : state) typeKey(&edit);
    state.SetLabel(status.line.toStdString());
}

void CaretStatusOnTheLine(benchmark::State& state)
{
    TextBoxEdit edit;
    shape(edit);
    TextBox box(&edit);
    box.setText(chapter());
    QCoreApplication::processEvents();
    middle(edit);
    settle([&] { return caretStatus(box).lineKnown; });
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

// Resident memory of the process in MB.
double residentMB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? double(fields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

// The chapter file as a save leaves it: code page 936, one line and its break.
struct ChapterFile {
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/章.txt");
    QByteArray bytes = QStringEncoder("GBK").encode(chapter()) + "\r\n";
    ChapterFile()
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
};

// The window's editor (or a bare one) with the manuscript, the editing commands and the caret
// status wired as the window wires them.
template <class Edit> struct Rig {
    ChapterFile file;
    Edit edit;
    QTimer timer;
    ScriptedPrompts prompts;
    TextBox box{&edit};
    Manuscript manuscript{&edit, &timer, prompts, AppFolder(file.dir.path()), nullptr};
    Editing editing{box, prompts, [] { return false; }};
    CaretStatus status;
    Rig()
    {
        shape(edit);
        timer.setInterval(1000 * 1000);
        QObject::connect(&editing, &Editing::caretStatusChanged, [this](const CaretStatus& s) { status = s; });
        QObject::connect(&edit, &QPlainTextEdit::textChanged, &manuscript, &Manuscript::changed);
        QObject::connect(&edit, &QPlainTextEdit::textChanged, &editing, &Editing::updateCaretStatus);
    }
    bool open()
    {
        const bool ok = manuscript.load(file.path);
        QCoreApplication::processEvents();
        editing.updateCaretStatus();
        return ok;
    }
};

template <class Edit> void open(benchmark::State& state)
{
    Rig<Edit> rig;
    for (auto _ : state)
        if (!rig.open()) state.SkipWithError("open failed");
    state.counters["rss_MB"] = residentMB();
    state.SetLabel(rig.status.line.toStdString());
}

// A save after a keystroke; the file must come back byte for byte with that one letter more.
template <class Edit> void save(benchmark::State& state)
{
    Rig<Edit> rig;
    rig.open();
    middle(rig.edit);
    typeKey(&rig.edit);
    QByteArray expected = rig.file.bytes;
    expected.insert(kLength, "a"); // two bytes a character before the middle
    for (auto _ : state)
        if (!rig.manuscript.save()) state.SkipWithError("save failed");
    QFile f(rig.file.path);
    if (!f.open(QIODevice::ReadOnly) || f.readAll() != expected) state.SkipWithError("saved bytes differ");
}

// Ctrl+End right after opening: the caret status needs the display line of the end. The line
// number may follow from the background layout: line_known_ms is how long after the key it came.
template <class Edit> void toEnd(benchmark::State& state)
{
    Rig<Edit> rig;
    double known = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.open();
        state.ResumeTiming();
        pressKey(&rig.edit, Qt::Key_End, Qt::ControlModifier);
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        while (!rig.status.lineKnown && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        known = std::max(known, double(t.elapsed()));
        state.ResumeTiming();
    }
    state.counters["line_known_ms"] = known;
    state.SetLabel(rig.status.line.toStdString());
}

void click(QPlainTextEdit& edit, QPoint at)
{
    QWidget* v = edit.viewport();
    QMouseEvent press(QEvent::MouseButtonPress, at, v->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, v->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(v, &press);
    QCoreApplication::sendEvent(v, &release);
    QCoreApplication::processEvents();
}

// The author's steps one after another right after opening, while the rest of the line is still
// being laid out: each step's wall time (ms), then the longest turn of the event loop (input
// waits that long at most) until the caret status has its line number again.
template <class Edit> void stepsAfterOpen(benchmark::State& state)
{
    Rig<Edit> rig;
    std::map<std::string, double> worst;
    for (auto _ : state) {
        state.PauseTiming();
        rig.open();
        state.ResumeTiming();
        QElapsedTimer t;
        const auto step = [&](const char* name, const std::function<void()>& f) {
            t.start();
            f();
            worst[name] = std::max(worst[name], double(t.nsecsElapsed()) / 1e6);
        };
        step("end", [&] { pressKey(&rig.edit, Qt::Key_End, Qt::ControlModifier); });
        step("home", [&] { pressKey(&rig.edit, Qt::Key_Home, Qt::ControlModifier); });
        step("pgdn", [&] { pressKey(&rig.edit, Qt::Key_PageDown); });
        step("type", [&] { typeKey(&rig.edit); });
        step("bar_end", [&] {
            QScrollBar* bar = rig.edit.verticalScrollBar();
            bar->setSliderDown(true);
            bar->setSliderPosition(bar->maximum());
            QCoreApplication::processEvents();
            bar->setSliderDown(false);
            QCoreApplication::processEvents();
        });
        step("click", [&] { click(rig.edit, rig.edit.viewport()->rect().center()); });
        QElapsedTimer waited;
        waited.start();
        while (!rig.status.lineKnown && waited.elapsed() < 10000)
            step("idle_turn", [] { QCoreApplication::processEvents(); });
        worst["line_known"] = std::max(worst["line_known"], double(waited.elapsed()));
    }
    for (const auto& [name, ms] : worst) state.counters[name] = ms;
    state.SetLabel(rig.status.line.toStdString());
}

// Ctrl+End once the editor has had a few idle seconds after opening.
template <class Edit> void toEndLater(benchmark::State& state)
{
    Rig<Edit> rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.open();
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 4000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        state.counters["idle_rss_MB"] = residentMB();
        state.ResumeTiming();
        pressKey(&rig.edit, Qt::Key_End, Qt::ControlModifier);
    }
    state.SetLabel(rig.status.line.toStdString());
}

// An arrow key in the middle, once the caret status has been there.
template <class Edit> void arrow(benchmark::State& state)
{
    Rig<Edit> rig;
    rig.open();
    middle(rig.edit);
    rig.editing.updateCaretStatus();
    settle([&] { return rig.status.lineKnown; });
    for (auto _ : state) pressKey(&rig.edit, Qt::Key_Right);
    state.SetLabel(rig.status.line.toStdString());
}

// Ctrl+Right in the middle: the line has no space, so to Qt it is one word and the caret goes to
// its end; Ctrl+Left back to the start.
template <class Edit> void wordKeys(benchmark::State& state)
{
    Rig<Edit> rig;
    rig.open();
    for (auto _ : state) {
        state.PauseTiming();
        middle(rig.edit);
        state.ResumeTiming();
        pressKey(&rig.edit, Qt::Key_Right, Qt::ControlModifier);
        pressKey(&rig.edit, Qt::Key_Left, Qt::ControlModifier);
    }
    state.counters["caret"] = double(rig.box.selStart());
}

// A double click in the middle selects that one word: the whole line.
template <class Edit> void doubleClick(benchmark::State& state)
{
    Rig<Edit> rig;
    rig.open();
    QWidget* v = rig.edit.viewport();
    const QPoint at = v->rect().center();
    for (auto _ : state) {
        state.PauseTiming();
        middle(rig.edit);
        rig.edit.ensureCursorVisible();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QMouseEvent press(QEvent::MouseButtonPress, at, v->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, v->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, v->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(v, &press);
        QCoreApplication::sendEvent(v, &release);
        QCoreApplication::sendEvent(v, &twice);
        QCoreApplication::sendEvent(v, &release);
        QCoreApplication::processEvents();
    }
    state.counters["selected"] = double(rig.box.selLength());
}

void BareOpen(benchmark::State& state) { open<QPlainTextEdit>(state); }
void Open(benchmark::State& state) { open<TextBoxEdit>(state); }
void BareSave(benchmark::State& state) { save<QPlainTextEdit>(state); }
void Save(benchmark::State& state) { save<TextBoxEdit>(state); }
void BareCtrlEnd(benchmark::State& state) { toEnd<QPlainTextEdit>(state); }
void CtrlEnd(benchmark::State& state) { toEnd<TextBoxEdit>(state); }
void BareCtrlEndLater(benchmark::State& state) { toEndLater<QPlainTextEdit>(state); }
void CtrlEndLater(benchmark::State& state) { toEndLater<TextBoxEdit>(state); }
void BareStepsAfterOpen(benchmark::State& state) { stepsAfterOpen<QPlainTextEdit>(state); }
void StepsAfterOpen(benchmark::State& state) { stepsAfterOpen<TextBoxEdit>(state); }
void BareWordKeys(benchmark::State& state) { wordKeys<QPlainTextEdit>(state); }
void WordKeys(benchmark::State& state) { wordKeys<TextBoxEdit>(state); }
void BareDoubleClick(benchmark::State& state) { doubleClick<QPlainTextEdit>(state); }
void DoubleClick(benchmark::State& state) { doubleClick<TextBoxEdit>(state); }
void BareArrow(benchmark::State& state) { arrow<QPlainTextEdit>(state); }
void Arrow(benchmark::State& state) { arrow<TextBoxEdit>(state); }

} // namespace

BENCHMARK(BaselineKeystroke)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(CaretStatusOnTheLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BaselineLayOutTheLine)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BareOpen)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Open)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSave)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Save)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BareCtrlEnd)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(CtrlEnd)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BareCtrlEndLater)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(CtrlEndLater)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BareStepsAfterOpen)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(StepsAfterOpen)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BareArrow)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(Arrow)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK(BareWordKeys)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(WordKeys)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BareDoubleClick)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(DoubleClick)->Iterations(3)->Unit(benchmark::kMillisecond);

QH_WIDGET_BENCHMARK_MAIN()
