// bench-libs: qh_phrases qh_testsupport
// A phrase library of 200 categories of 1,000 entries each (about 10 MB in code page 936).
// Reloading it, menu included, must stay under three times the time of reading and decoding the
// same files line by line; one auto-writing choice must cost well under a millisecond.
#include "bench/benchdata.h"
#include "bench/widget_main.h"
#include "phrases/phraseeditor.h"
#include "phrases/phraselibrary.h"
#include "support/scriptedprompts.h"
#include "textbox/textbox.h"
#include "toolkit/codec.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

constexpr int kCategories = 200;
constexpr int kEntries = 1000;

// The library on disk, made once: Chinese category names, entries of 20 to 28 characters with
// full-width punctuation, CR LF after each.
struct Library {
    QTemporaryDir dir;
    qint64 bytes = 0;
    Library()
    {
        QDir(dir.path()).mkdir(QStringLiteral("late"));
        QRandomGenerator random(5);
        for (int c = 0; c < kCategories; ++c) {
            const QString name = Codec::decodeGbk(randomHanzi(random, 2)) + QString::number(c) + QStringLiteral(".txt");
            QByteArray content;
            for (int e = 0; e < kEntries; ++e) {
                content += randomHanzi(random, 10 + int(random.bounded(5)));
                content += "\xA3\xAC"; // full-width comma
                content += randomHanzi(random, 10 + int(random.bounded(4)));
                content += "\xA1\xA3\r\n"; // full stop
            }
            QFile f(dir.path() + QStringLiteral("/late/") + name);
            if (f.open(QIODevice::WriteOnly)) f.write(content);
            bytes += content.size();
        }
    }
    QString late() const { return dir.path() + QStringLiteral("/late"); }
};

const Library& library()
{
    static const Library lib;
    return lib;
}

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The yardstick: every file read line by line and each line decoded.
void ReadAndDecodeLines(benchmark::State& state)
{
    const Library& lib = library();
    const QStringList names = QDir(lib.late()).entryList({QStringLiteral("*.txt")}, QDir::Files);
    // A yardstick that read nothing would pass for a fast one.
    if (names.isEmpty() || lib.bytes == 0) {
        state.SkipWithError("no category files to read");
        return;
    }
    for (auto _ : state) {
        qsizetype lines = 0;
        for (const QString& name : names) {
            QFile f(lib.late() + QLatin1Char('/') + name);
            if (!f.open(QIODevice::ReadOnly)) continue;
            while (!f.atEnd()) {
                QByteArray line = f.readLine();
                while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
                const QString text = Codec::decodeGbk(line);
                benchmark::DoNotOptimize(text.constData());
                ++lines;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * lib.bytes);
}

// As at start-up: a fresh menu, the editor window loaded hidden for the list, every file read,
// 200 menu items made; then the window is closed.
void ReloadAtStart(benchmark::State& state)
{
    const Library& lib = library();
    ScriptedPrompts prompts;
    for (auto _ : state) {
        QMenu mWrit;
        mWrit.addSeparator()->setObjectName(QStringLiteral("mAuto"));
        PhraseLibrary phrases(AppFolder(lib.dir.path()), prompts, &mWrit, {});
        phrases.CreatePhraseTable();
        phrases.ReloadPhraseLibrary();
        phrases.closeEditor();
        benchmark::DoNotOptimize(phrases.table()->rowCount());
        state.PauseTiming();
        if (phrases.table()->rowCount() != kCategories * kEntries) state.SkipWithError("rows missing");
        state.ResumeTiming();
        flushDeletes();
    }
    state.SetBytesProcessed(state.iterations() * lib.bytes);
}

// A later reload (after a category command or an update): the items exist already.
void ReloadAgain(benchmark::State& state)
{
    const Library& lib = library();
    ScriptedPrompts prompts;
    QMenu mWrit;
    mWrit.addSeparator()->setObjectName(QStringLiteral("mAuto"));
    PhraseLibrary phrases(AppFolder(lib.dir.path()), prompts, &mWrit, {});
    for (auto _ : state) {
        phrases.ReloadPhraseLibrary();
        phrases.closeEditor();
        flushDeletes();
    }
    state.SetBytesProcessed(state.iterations() * lib.bytes);
}

// One choice of an auto-writing item, categories taken in a scattered order so that the search
// often wraps to the first row.
void AutoWriteChoice(benchmark::State& state)
{
    const Library& lib = library();
    ScriptedPrompts prompts;
    QMenu mWrit;
    mWrit.addSeparator()->setObjectName(QStringLiteral("mAuto"));
    qsizetype inserted = 0;
    PhraseLibrary phrases(AppFolder(lib.dir.path()), prompts, &mWrit,
                          [&inserted](const QString& text) { inserted += text.size(); });
    phrases.ReloadPhraseLibrary();
    phrases.closeEditor();
    const QList<QAction*> items = phrases.autoItems();
    QRandomGenerator random(7);
    for (auto _ : state) items[qsizetype(random.bounded(kCategories))]->trigger();
    benchmark::DoNotOptimize(inserted);
    if (inserted == 0) state.SkipWithError("nothing inserted");
}

// The same choice inserting into a real text box through the text-box adapter, in a chapter of
// 200 paragraphs; the author starts a new paragraph after every few choices.
void AutoWriteIntoTextBox(benchmark::State& state)
{
    const Library& lib = library();
    ScriptedPrompts prompts;
    QMenu mWrit;
    mWrit.addSeparator()->setObjectName(QStringLiteral("mAuto"));
    QPlainTextEdit text1;
    text1.resize(800, 600);
    TextBox box(&text1);
    PhraseLibrary phrases(AppFolder(lib.dir.path()), prompts, &mWrit,
                          [&box](const QString& text) { box.setSelText(text); });
    phrases.ReloadPhraseLibrary();
    phrases.closeEditor();
    const QList<QAction*> items = phrases.autoItems();
    QRandomGenerator random(7);
    QStringList paragraphs;
    for (int i = 0; i < 200; ++i) paragraphs << QStringLiteral("　　") + Codec::decodeGbk(randomHanzi(random, 100));
    const QString chapter = paragraphs.join(QStringLiteral("\r\n"));
    int n = 0;
    for (auto _ : state) {
        if (n++ % 1000 == 0) {
            state.PauseTiming();
            box.setText(chapter);
            box.setSelStart(box.length() / 2);
            state.ResumeTiming();
        }
        items[qsizetype(random.bounded(kCategories))]->trigger();
        if (n % 5 == 0) {
            state.PauseTiming();
            box.setSelText(QStringLiteral("\r\n"));
            state.ResumeTiming();
        }
    }
}

} // namespace

BENCHMARK(ReadAndDecodeLines)->Unit(benchmark::kMillisecond);
BENCHMARK(ReloadAtStart)->Unit(benchmark::kMillisecond);
BENCHMARK(ReloadAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(AutoWriteChoice)->Unit(benchmark::kMicrosecond);
BENCHMARK(AutoWriteIntoTextBox)->Unit(benchmark::kMicrosecond);

QH_WIDGET_BENCHMARK_MAIN()
