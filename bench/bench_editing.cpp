// bench-libs: qh_editor qh_testsupport
// Editing on a 5 MB chapter (about 2.5 million characters in lines of 200) in a text box of the
// main window's size: the caret status with the caret at the end (laid out, and the first one after
// loading against laying the chapter out once), a keystroke at the end, find of a word near the end,
// find next, replace-all of a frequent word and the word count, each against a bare baseline over the
// same text in the same run (std::u16string_view::find loops; a loop summing one table lookup),
// and the memory the laid-out chapter takes (run alone: --benchmark_filter=Memory).
#include "bench/benchdata.h"
#include "bench/widget_main.h"
#include "editor/caretstatus.h"
#include "editor/editing.h"
#include "editor/wordcount.h"
#include "support/scriptedprompts.h"
#include "textbox/textbox.h"
#include "toolkit/twips.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <memory>
#include <string_view>

namespace {

constexpr int kLines = 12500;
constexpr int kLineLength = 200;
const QString kFrequent = QStringLiteral("他说");    // about one in forty characters
const QString kNearEnd = QStringLiteral("青禾终章"); // once, in the last lines
const QString kTwice = QStringLiteral("两处标记");   // in the middle and near the end

QString makeChapter()
{
    QRandomGenerator random(936);
    const QString common = QStringLiteral("的一是在不了有和人这中大为上个国我以要时来用们生到作地于出就分对成会可主发年"
                                          "动同工也能下过子说产种面而方后多定行学法所民得经");
    const QString punctuation = QStringLiteral("，。！“”：");
    QString out;
    out.reserve(kLines * (kLineLength + 2));
    for (int line = 0; line < kLines; ++line) {
        QString l;
        while (l.size() < kLineLength) {
            const quint32 r = random.bounded(100);
            if (r < 5) l += kFrequent;
            else if (r < 15) l += punctuation.at(int(random.bounded(punctuation.size())));
            else l += common.at(int(random.bounded(common.size())));
        }
        l.truncate(kLineLength);
        if (line == kLines / 2) l.replace(10, kTwice.size(), kTwice);
        if (line == kLines - 3) l.replace(20, kNearEnd.size(), kNearEnd);
        if (line == kLines - 2) l.replace(30, kTwice.size(), kTwice);
        out += l;
        if (line + 1 < kLines) out += QStringLiteral("\r\n");
    }
    return out;
}

const QString& chapter()
{
    static const QString text = makeChapter();
    return text;
}

std::u16string_view view(const QString& s) { return {reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())}; }

// The text box at the main window's laid-out size, shown, with the chapter loaded.
struct Rig {
    QPlainTextEdit edit;
    TextBox box{&edit};
    ScriptedPrompts prompts;
    Rig()
    {
        edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit.resize(twips(8940), twips(7425));
        edit.show();
        QCoreApplication::processEvents();
        box.setText(chapter());
        QCoreApplication::processEvents();
    }
    void layOutAll()
    {
        QTextDocument* doc = edit.document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) doc->documentLayout()->blockBoundingRect(b);
    }
};

Rig& rig()
{
    static auto* r = new Rig;
    return *r;
}

void CaretStatusAtEnd(benchmark::State& state)
{
    Rig& r = rig();
    r.box.setSelStart(r.box.length());
    CaretStatus s = caretStatus(r.box); // lays out what is still stale
    for (auto _ : state) {
        s = caretStatus(r.box);
        benchmark::DoNotOptimize(s);
    }
    state.SetLabel(s.line.toStdString());
}

void KeystrokeAtEnd(benchmark::State& state)
{
    // A character typed at the end, then the caret status, as the change step runs it.
    Rig& r = rig();
    r.box.setSelStart(r.box.length());
    caretStatus(r.box);
    QTextCursor c = r.edit.textCursor();
    int n = 0;
    for (auto _ : state) {
        c.insertText(QStringLiteral("字"));
        if (++n % 60 == 0) c.insertText(QStringLiteral("\n"));
        benchmark::DoNotOptimize(caretStatus(r.box));
    }
    r.box.setText(chapter());
}

// Laying out every block of the freshly loaded chapter once, as the editor would to show it all.
void BaselineLayOutOnce(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) {
        state.PauseTiming();
        r.box.setText(chapter());
        QCoreApplication::processEvents();
        state.ResumeTiming();
        r.layOutAll();
    }
}

void FirstCaretStatusAfterLoading(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) {
        state.PauseTiming();
        r.box.setText(chapter());
        QCoreApplication::processEvents();
        r.box.setSelStart(r.box.length());
        state.ResumeTiming();
        benchmark::DoNotOptimize(caretStatus(r.box));
    }
}

void BaselineFindLoop(benchmark::State& state)
{
    const std::u16string_view text = view(chapter());
    const std::u16string_view word = view(kNearEnd);
    for (auto _ : state) benchmark::DoNotOptimize(text.find(word));
}

// Find as the command does it, on a text box whose text changed since the last search.
void FindNearEnd(benchmark::State& state)
{
    Rig& r = rig();
    QTextCursor c(r.edit.document());
    qint64 at = -1;
    for (auto _ : state) {
        state.PauseTiming();
        c.insertText(QStringLiteral("x"));
        c.deletePreviousChar();
        state.ResumeTiming();
        at = r.box.find(kNearEnd, 0);
        r.box.select(at, kNearEnd.size());
    }
    if (at != qint64(chapter().indexOf(kNearEnd))) state.SkipWithError("found the wrong place");
}

// The same with the text unchanged since the last search, as repeated finds are.
void FindNearEndUnchanged(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) {
        const qint64 at = r.box.find(kNearEnd, 0);
        r.box.select(at, kNearEnd.size());
    }
}

void BaselineFindNextLoop(benchmark::State& state)
{
    const std::u16string_view text = view(chapter());
    const std::u16string_view word = view(kTwice);
    const size_t first = text.find(word);
    for (auto _ : state) benchmark::DoNotOptimize(text.find(word, first + word.size()));
}

void FindNext(benchmark::State& state)
{
    Rig& r = rig();
    Editing editing(r.box, r.prompts, [] { return false; });
    const qint64 first = chapter().indexOf(kTwice);
    QTextCursor c(r.edit.document());
    for (auto _ : state) {
        state.PauseTiming();
        c.insertText(QStringLiteral("x"));
        c.deletePreviousChar();
        r.box.select(first, kTwice.size());
        state.ResumeTiming();
        editing.findNext();
    }
    if (r.box.selStart() != chapter().lastIndexOf(kTwice) || !r.prompts.asked.isEmpty())
        state.SkipWithError("find next went wrong");
}

void BaselineFindAllLoop(benchmark::State& state)
{
    const std::u16string_view text = view(chapter());
    const std::u16string_view word = view(kFrequent);
    size_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (size_t i = text.find(word); i != text.npos; i = text.find(word, i + word.size())) ++count;
        benchmark::DoNotOptimize(count);
    }
    state.counters["occurrences"] = double(count);
}

// The replace-all result from the text box's text (what the command computes before it sets it).
void ReplaceAllText(benchmark::State& state)
{
    Rig& r = rig();
    QTextCursor c(r.edit.document());
    qsizetype count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.insertText(QStringLiteral("x"));
        c.deletePreviousChar();
        state.ResumeTiming();
        benchmark::DoNotOptimize(replacedText(r.box.rawText(), kFrequent, QStringLiteral("她道"), &count));
    }
    state.counters["occurrences"] = double(count);
}

// The whole command, the undoable assignment of 5 MB and its caret status included (for scale).
void ReplaceAllCommand(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) {
        state.PauseTiming();
        r.box.setText(chapter());
        state.ResumeTiming();
        r.box.replaceAll(kFrequent, QStringLiteral("她道"));
        benchmark::DoNotOptimize(caretStatus(r.box));
    }
    r.box.setText(chapter());
}

void BaselineTableLoop(benchmark::State& state)
{
    static std::array<quint8, 65536> table{};
    for (int u = 0; u < 65536; ++u) table[u] = quint8(u % 4);
    Rig& r = rig();
    const QString raw = r.box.rawText();
    for (auto _ : state) {
        quint64 sum = 0;
        for (const QChar c : raw) sum += table[c.unicode()];
        benchmark::DoNotOptimize(sum);
    }
}

void WordCount(benchmark::State& state)
{
    Rig& r = rig();
    const QString raw = r.box.rawText();
    CharacterCounts counts;
    for (auto _ : state) benchmark::DoNotOptimize(counts = countCharacters(raw, true));
    if (counts.total != chapter().size()) state.SkipWithError("wrong total");
}

// The command's count with the text taken from the box after a change (for scale).
void WordCountFromTextBox(benchmark::State& state)
{
    Rig& r = rig();
    QTextCursor c(r.edit.document());
    for (auto _ : state) {
        state.PauseTiming();
        c.insertText(QStringLiteral("x"));
        c.deletePreviousChar();
        state.ResumeTiming();
        benchmark::DoNotOptimize(countCharacters(r.box.rawText(), true));
    }
}

// What laying out every block costs in memory. Meaningful run alone:
//   bench_editing --benchmark_filter=Memory
void MemoryLaidOut(benchmark::State& state)
{
    Rig& r = rig();
    const qint64 before = residentKb();
    for (auto _ : state) {
        r.box.setSelStart(r.box.length());
        benchmark::DoNotOptimize(caretStatus(r.box));
    }
    state.counters["growth_MB"] = double(residentKb() - before) / 1024;
    state.counters["text_MB"] = double(chapter().size()) * 2 / (1 << 20);
}

} // namespace

BENCHMARK(CaretStatusAtEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeystrokeAtEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BaselineLayOutOnce)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstCaretStatusAfterLoading)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineFindLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(FindNearEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(FindNearEndUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineFindNextLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(FindNext)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineFindAllLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceAllText)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceAllCommand)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineTableLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(WordCount)->Unit(benchmark::kMillisecond);
BENCHMARK(WordCountFromTextBox)->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryLaidOut)->Iterations(1)->Unit(benchmark::kMillisecond);

QH_WIDGET_BENCHMARK_MAIN()
