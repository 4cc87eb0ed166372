// bench-libs: qh_book
// A book of 500 chapters and 2,000,000 characters (lines of 100 after two ideographic spaces, in
// two volumes) exported to one TXT and to one EPUB, each against a baseline in the same run that
// reads every chapter's bytes and writes as many bytes to one file through QSaveFile. The outline
// comes from the shelf scan, as the window has it.
#include "bench/benchdata.h"
#include "bench/widget_main.h"
#include "book/export.h"
#include "book/exportoutline.h"
#include "settings/config.h"
#include "toolkit/files.h"
#include "works/node.h"
#include "works/shelftree.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// 500 chapters of 4000 counted characters each make the 2,000,000 in the book; ready() checks both
// the outline and the written files against kChapters.
constexpr int kChapters = 500;
constexpr int kCharsPerChapter = 4000;
constexpr int kLineLength = 100;

// Built on disk once, then scanned the way the shelf scans it; files, bytes and chars cover only
// chapters whose write succeeded.
struct Book {
    QTemporaryDir dir;
    QTreeWidget tree;
    QList<ExportEntry> outline;
    QStringList files;
    qint64 bytes = 0;
    qint64 chars = 0;

    Book()
    {
        QRandomGenerator random(19);
        const QString book = dir.path() + QStringLiteral("/Book/长篇");
        for (int i = 0; i < kChapters; ++i) {
            // The first half (i from 0 to 249, since kChapters / 2 is 250) goes into 第一卷, the rest
            // into 第二卷.
            const QString folder = book + (i < kChapters / 2 ? QStringLiteral("/第一卷") : QStringLiteral("/第二卷"));
            QDir().mkpath(folder);
            QByteArray text;
            // The loop steps by kLineLength, so a chapter has 4000 / 100 = 40 lines, each counted
            // as 100 characters: two ideographic spaces (four GBK bytes) and 98 from randomHanzi.
            for (int written = 0; written < kCharsPerChapter; written += kLineLength) {
                // Two ideographic spaces, then the line; the line break is not counted.
                text += "\xA1\xA1\xA1\xA1";
                text += randomHanzi(random, kLineLength - 2);
                text += "\r\n";
            }
            const QString file = folder + QStringLiteral("/第%1章.txt").arg(i + 1);
            QFile f(file);
            // A chapter that cannot be written whole is left out of files, bytes and chars, so
            // ready() then fails on the count instead of timing a smaller book.
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) continue;
            files << file;
            bytes += text.size();
            chars += kCharsPerChapter;
        }
        // The outline is filled only when the scan gives exactly one top-level item; otherwise it
        // stays empty, and ready() skips every benchmark.
        LoadShelfTree(&tree, Config(AppFolder(dir.path())), dir.path() + QStringLiteral("/Book"));
        if (tree.topLevelItemCount() == 1) outline = ExportOutline::below(Node::entry(tree.topLevelItem(0)));
    }
};

Book& book()
{
    // Function-local static: the book is made on the first benchmark that asks for it, and every
    // later benchmark reuses the same files and outline.
    static Book b;
    return b;
}

bool ready(benchmark::State& state, const Book& b)
{
    if (ExportOutline::chapterCount(b.outline) == kChapters && b.files.size() == kChapters) return true;
    state.SkipWithError("the book was not made");
    return false;
}

void BaselineReadWrite(benchmark::State& state)
{
    Book& b = book();
    if (!ready(state, b)) return;
    const QString target = b.dir.path() + QStringLiteral("/baseline.txt");
    for (auto _ : state) {
        QByteArray all;
        all.reserve(b.bytes);
        for (const QString& file : b.files) {
            // A chapter that reads back as empty contributes no bytes, and the loop goes on with
            // the rest.
            const std::optional<QByteArray> bytes = readWholeFile(file, nullptr, kChapterLimit);
            if (bytes) all += *bytes;
        }
        // QSaveFile writes the bytes to a temporary file and only replaces the target on commit,
        // so an iteration that fails leaves the previous file in place.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(all) != all.size() || !out.commit())
            state.SkipWithError("write failed");
    }
    // All four benchmarks report the chapters' input bytes, not their output, so their throughputs
    // compare directly.
    state.SetBytesProcessed(state.iterations() * b.bytes);
    state.counters["chars"] = double(b.chars);
}

void Export(benchmark::State& state, ExportFormat format, TextEncoding encoding)
{
    Book& b = book();
    if (!ready(state, b)) return;
    ExportOptions options;
    options.format = format;
    options.txt.encoding = encoding;
    options.replace = true;
    options.epub.title = QStringLiteral("长篇");
    options.epub.author = QStringLiteral("青禾");
    const QString target =
        b.dir.path() + (format == ExportFormat::Txt ? QStringLiteral("/长篇.txt") : QStringLiteral("/长篇.epub"));
    for (auto _ : state) {
        const ExportOutcome outcome = BookExport::run(b.outline, target, options, {});
        if (outcome.status != ExportOutcome::Status::Done) state.SkipWithError(qPrintable(outcome.error));
    }
    state.SetBytesProcessed(state.iterations() * b.bytes);
    state.counters["chars"] = double(b.chars);
    // The size of the file written by the last iteration, so the encodings and formats can be
    // compared by output size.
    state.counters["out_bytes"] = double(QFileInfo(target).size());
}

void ExportTxtGbk(benchmark::State& state) { Export(state, ExportFormat::Txt, TextEncoding::Gbk); }
void ExportTxtUtf8(benchmark::State& state) { Export(state, ExportFormat::Txt, TextEncoding::Utf8); }
void ExportEpub(benchmark::State& state) { Export(state, ExportFormat::Epub, TextEncoding::Utf8); }

} // namespace

// Real time rather than CPU time, because most of the work is file reads and writes, and waiting
// on them would not be counted as CPU time.
BENCHMARK(BaselineReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportTxtGbk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportTxtUtf8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportEpub)->Unit(benchmark::kMillisecond)->UseRealTime();

QH_WIDGET_BENCHMARK_MAIN()
