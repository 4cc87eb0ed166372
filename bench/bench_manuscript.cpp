// bench-libs: qh_editor qh_testsupport
// A 5 MB chapter (about 2.5 million Chinese characters in lines of 200): opening it into the text
// box and saving it, each against a bare baseline in the same run (Qt's "GBK" converter and a bare
// QPlainTextEdit; encoding, writing and renaming the same bytes), a save after one keystroke, one
// keystroke's change handling, and resident memory with the chapter open.
// Each benchmark writes its own chapter, so that none measures what another left behind.
// Run the memory figure alone: bench_manuscript --benchmark_filter=Memory
#include "bench/widget_main.h"
#include "editor/manuscript.h"
#include "support/scriptedprompts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <unistd.h>

namespace {

constexpr int kLines = 12500;
constexpr int kLineLength = 200;

QByteArray makeChapterBytes()
{
    QRandomGenerator random(936);
    const QByteArray punctuation[] = {"\xA3\xAC", "\xA1\xA3", "\xA3\xA1", "\xA1\xB0", "\xA1\xB1"};
    QByteArray out;
    out.reserve(kLines * (kLineLength * 2 + 2));
    for (int line = 0; line < kLines; ++line) {
        for (int i = 0; i < kLineLength; ++i) {
            if (random.bounded(10) == 0) {
                out.append(punctuation[random.bounded(5)]);
            } else {
                out.append(char(0xB0 + random.bounded(0xF7 - 0xB0 + 1)));
                out.append(char(0xA1 + random.bounded(0xFE - 0xA1 + 1)));
            }
        }
        out.append("\r\n");
    }
    return out;
}

struct Chapter {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
    Chapter() : path(dir.path() + QStringLiteral("/章.txt")), bytes(makeChapterBytes())
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
};

// The text box as the window shows it.
std::unique_ptr<QPlainTextEdit> shownEditor()
{
    auto edit = std::make_unique<QPlainTextEdit>();
    edit->resize(800, 600);
    edit->show();
    QCoreApplication::processEvents();
    return edit;
}

struct Rig {
    Chapter chapter;
    std::unique_ptr<QPlainTextEdit> edit = shownEditor();
    QTimer timer;
    ScriptedPrompts prompts;
    Manuscript manuscript{edit.get(), &timer, prompts, AppFolder(chapter.dir.path()), nullptr};
    Rig()
    {
        timer.setInterval(1000);
        QObject::connect(edit.get(), &QPlainTextEdit::textChanged, &manuscript, &Manuscript::changed);
    }
};

// A figure for no bytes would pass for a fast baseline.
bool hasBytes(benchmark::State& state, const QByteArray& bytes)
{
    if (!bytes.isEmpty()) return true;
    state.SkipWithError("the chapter holds no bytes");
    return false;
}

void BaselineOpen(benchmark::State& state)
{
    const Chapter chapter;
    const QByteArray& bytes = chapter.bytes;
    if (!hasBytes(state, bytes)) return;
    auto edit = shownEditor();
    for (auto _ : state) {
        QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        edit->setPlainText(text);
        QCoreApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void ManuscriptOpen(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state) {
        if (!rig.manuscript.load(rig.chapter.path)) state.SkipWithError("load failed");
        QCoreApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * rig.chapter.bytes.size());
}

void BaselineSave(benchmark::State& state)
{
    const Chapter c;
    if (!hasBytes(state, c.bytes)) return;
    const QString text = QStringDecoder("GBK").decode(c.bytes);
    const QString target = c.dir.path() + QStringLiteral("/baseline.txt");
    for (auto _ : state) {
        QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder.encode(text);
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * c.bytes.size());
}

void ManuscriptSave(benchmark::State& state)
{
    Rig rig;
    const Chapter& c = rig.chapter;
    const QString target = c.dir.path() + QStringLiteral("/saved.txt");
    QFile::copy(c.path, target);
    rig.manuscript.load(target);
    for (auto _ : state) {
        if (!rig.manuscript.save()) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * c.bytes.size());
}

// The auto-save after one letter typed (or taken back) at the end or the start of the chapter: what
// a save costs while the author writes, the unchanged lines' bytes kept from the save before.
void ManuscriptSaveAfterKey(benchmark::State& state, bool atEnd)
{
    Rig rig;
    const Chapter& c = rig.chapter;
    const QString target = c.dir.path() + QStringLiteral("/saved.txt");
    QFile::copy(c.path, target);
    rig.manuscript.load(target);
    QTextCursor cursor(rig.edit->document());
    cursor.movePosition(atEnd ? QTextCursor::End : QTextCursor::Start);
    bool typed = false;
    for (auto _ : state) {
        if (typed) cursor.deletePreviousChar();
        else cursor.insertText(QStringLiteral("a"));
        typed = !typed;
        if (!rig.manuscript.save()) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * c.bytes.size());
}

// Our own part of a keystroke: the change step the window runs on every change.
void ManuscriptChangeStep(benchmark::State& state)
{
    Rig rig;
    rig.manuscript.load(rig.chapter.path);
    for (auto _ : state) {
        rig.manuscript.changed();
        rig.timer.stop();
    }
}

// A whole keystroke in the middle of the chapter, the editor's own work included.
void KeystrokeInChapter(benchmark::State& state)
{
    Rig rig;
    rig.manuscript.load(rig.chapter.path);
    QTextCursor cursor(rig.edit->document());
    cursor.setPosition(rig.edit->document()->characterCount() / 2);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("字"));
        rig.timer.stop();
    }
}

// Resident memory of one kind from /proc/self/status ("RssAnon", "RssFile"), in bytes.
qint64 residentOf(const QByteArray& kind)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(kind + ':'))
            return line.mid(kind.size() + 1).trimmed().split(' ').at(0).toLongLong() * 1024;
    return 0;
}

qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Resident memory with the chapter open, beyond the program's with one page of it shown: that page
// already brings in the fonts, whose file pages a first Chinese text costs whatever its length.
// Run alone, so that nothing before it has grown the heap.
void Memory(benchmark::State& state)
{
    const qint64 utf16 = qint64(kLines) * kLineLength * 2;
    Rig rig;
    Chapter& c = rig.chapter;
    const QString page = c.dir.path() + QStringLiteral("/页.txt");
    {
        QFile f(page);
        if (f.open(QIODevice::WriteOnly)) f.write(c.bytes.left(30 * (kLineLength * 2 + 2)));
    }
    c.bytes.clear();
    c.bytes.squeeze();
    const qint64 bare = residentBytes();
    rig.manuscript.load(page);
    QCoreApplication::processEvents();
    const qint64 before = residentBytes();
    const qint64 anonBefore = residentOf("RssAnon");
    const qint64 fileBefore = residentOf("RssFile");
    for (auto _ : state) {
        rig.manuscript.load(c.path);
        QCoreApplication::processEvents();
    }
    const qint64 after = residentBytes();
    state.counters["empty_MB"] = double(before) / (1 << 20);
    state.counters["open_MB"] = double(after) / (1 << 20);
    state.counters["growth_x_utf16"] = double(after - before) / double(utf16);
    state.counters["bare_empty_MB"] = double(bare) / (1 << 20);
    state.counters["growth_from_bare_x_utf16"] = double(after - bare) / double(utf16);
    state.counters["anon_growth_MB"] = double(residentOf("RssAnon") - anonBefore) / (1 << 20);
    state.counters["file_growth_MB"] = double(residentOf("RssFile") - fileBefore) / (1 << 20);
}

} // namespace

BENCHMARK(Memory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(ManuscriptOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineSave)->Unit(benchmark::kMillisecond);
BENCHMARK(ManuscriptSave)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ManuscriptSaveAfterKey, end, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ManuscriptSaveAfterKey, start, false)->Unit(benchmark::kMillisecond);
BENCHMARK(ManuscriptChangeStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeystrokeInChapter)->Unit(benchmark::kMicrosecond);

QH_WIDGET_BENCHMARK_MAIN()
