/*
 * Turns an outline into export bytes and a written file. readChapters walks the outline and reads
 * each chapter into an ExportedEntry; txt or EpubWriter::build lays the entries out; write writes
 * the target and maps cancel and failure into an ExportOutcome. run is readChapters followed by
 * write. Both share one progress scale of chapters plus two steps, which is why write starts
 * counting at the chapter count. Throughout, a nullopt or failure with an empty error string means
 * the author cancelled, and one with text means something failed.
 */
#include "book/export.h"

#include "book/exportepub.h"
#include "toolkit/chapterfile.h"
#include "toolkit/files.h"

#include <QFile>
#include <QUuid>

namespace {
// A name on one line, whatever the file system let it hold.
QString headingLine(const QString& name)
{
    // Each CR and each LF becomes its own space, so the name stays one heading line; for example
    // "a\r\nb" becomes "a  b" with two spaces.
    QString line = name;
    for (QChar& c : line)
        if (c == u'\r' || c == u'\n') c = u' ';
    return line;
}
} // namespace

namespace BookExport {

std::optional<QList<ExportedEntry>> readChapters(const QList<ExportEntry>& outline, const ExportProgress& progress,
                                                 QString* error)
{
    // One step per chapter plus one for layout and one for writing, the same scale write uses;
    // with 10 chapters total is 12, and this loop takes done from 0 to 10.
    const int total = ExportOutline::chapterCount(outline) + 2;
    int done = 0;
    QList<ExportedEntry> out;
    out.reserve(outline.size());
    for (const ExportEntry& e : outline) {
        ExportedEntry x{e.kind, e.depth, e.name, QString()};
        if (e.kind == ExportEntry::Kind::Chapter) {
            // Progress is asked before each chapter with the count read so far. A false answer
            // clears *error, so callers see nullopt with an empty error as a cancel rather than a
            // failure.
            if (progress && !progress(done, total)) {
                if (error) error->clear();
                return std::nullopt;
            }
            // A single misencoded name stops the whole export, with a message, so no chapter is
            // left out silently.
            if (e.misencoded) {
                if (error)
                    *error =
                        QStringLiteral("章节“%1”的名称在磁盘上不是 UTF-8 编码，请先按提示改名再导出。").arg(e.name);
                return std::nullopt;
            }
            // Made in the tree and never opened: no file yet, no text.
            if (entryExists(e.file)) {
                QString why;
                std::optional<DecodedText> read = ChapterFile::read(e.file, &why);
                if (!read) {
                    if (error) *error = QStringLiteral("无法读取章节“%1”：%2").arg(shownPath(e.file), why);
                    return std::nullopt;
                }
                // A chapter with no file keeps the empty text set above.
                x.text = std::move(read->text);
            }
            // Only chapters advance the count; folders take no progress step.
            ++done;
        }
        // Every entry, folders included, is appended in outline order, so out[i] matches
        // outline[i]; exportSelection relies on this to pair outline files with texts.
        out.append(std::move(x));
    }
    return out;
}

QByteArray txt(const QList<ExportedEntry>& entries, const TxtChoice& choice)
{
    const QStringView eol = Codec::lineBreak(choice.lineEnd);
    qsizetype size = 0;
    // Estimate for the reserve: names, texts and three breaks per entry.
    for (const ExportedEntry& e : entries) size += e.name.size() + e.text.size() + 3 * eol.size();
    QString out;
    // A sixteenth more as headroom for text that grows when its line ends are converted.
    out.reserve(size + size / 16);
    // A blank line goes before any entry that follows a chapter. With LF, [folder V, chapter A
    // "x", chapter B ""] gives "V\nA\nx\n\nB\n".
    bool afterChapter = false;
    for (const ExportedEntry& e : entries) {
        if (afterChapter) out += eol;
        out += headingLine(e.name);
        out += eol;
        afterChapter = e.kind == ExportEntry::Kind::Chapter;
        if (afterChapter && !e.text.isEmpty()) {
            out += Codec::withLineEnds(e.text, choice.lineEnd);
            out += eol;
        }
    }
    // The whole text is encoded once, at the end, in the chosen encoding.
    return Codec::encode(out, choice.encoding);
}

QString identifierFor(const QString& key, const QString& title)
{
    // Any fixed namespace will do; it only keeps these identifiers apart from other programs'.
    static const QUuid ns(QStringLiteral("{6c1f3a52-9d0e-4b7a-8f41-2e5c7d9b0a13}"));
    // A version 5 UUID is derived from its input, so the same key and title always give the same
    // URN, and a changed title gives a new one.
    return QStringLiteral("urn:uuid:")
           + QUuid::createUuidV5(ns, key + QLatin1Char('\n') + title).toString(QUuid::WithoutBraces);
}

ExportOutcome run(const QList<ExportEntry>& outline, const QString& target, const ExportOptions& options,
                  const ExportProgress& progress)
{
    ExportOutcome outcome;
    outcome.chapters = ExportOutline::chapterCount(outline);
    auto failed = [&outcome](const QString& why) {
        outcome.status = ExportOutcome::Status::Failed;
        outcome.error = why;
        return outcome;
    };
    auto cancelled = [&outcome] {
        outcome.status = ExportOutcome::Status::Cancelled;
        return outcome;
    };
    // An outline with no chapters fails before anything is read.
    if (outcome.chapters == 0) return failed(QStringLiteral("这里没有可以导出的章节。"));

    QString error;
    const std::optional<QList<ExportedEntry>> entries = readChapters(outline, progress, &error);
    // An empty error from readChapters means the author cancelled.
    if (!entries) return error.isEmpty() ? cancelled() : failed(error);
    // The chapter count is passed on so progress resumes at the step where reading ended.
    return write(*entries, outcome.chapters, target, options, progress);
}

ExportOutcome write(const QList<ExportedEntry>& entries, int chapters, const QString& target,
                    const ExportOptions& options, const ExportProgress& progress)
{
    ExportOutcome outcome;
    outcome.chapters = chapters;
    auto failed = [&outcome](const QString& why) {
        outcome.status = ExportOutcome::Status::Failed;
        outcome.error = why;
        return outcome;
    };
    auto cancelled = [&outcome] {
        outcome.status = ExportOutcome::Status::Cancelled;
        return outcome;
    };
    const int total = outcome.chapters + 2;
    // Checked first, so a cancel that came between reading and writing stops before any layout
    // work.
    if (progress && !progress(outcome.chapters, total)) return cancelled();

    QString error;
    QByteArray bytes;
    if (options.format == ExportFormat::Txt) {
        bytes = txt(entries, options.txt);
    } else {
        // This reports the same step again each time, so the EPUB build can poll for cancel
        // without moving the progress bar.
        const auto stop = [&] { return progress && !progress(outcome.chapters, total); };
        std::optional<QByteArray> book = EpubWriter::build(entries, options.epub, stop, &error);
        // As with reading, an empty error from the build means cancel.
        if (!book) return error.isEmpty() ? cancelled() : failed(error);
        bytes = std::move(*book);
    }
    // Layout done: one step past the chapters.
    if (progress && !progress(outcome.chapters + 1, total)) return cancelled();

    // Asked before the export began; a file that turned up meanwhile is not replaced unasked.
    if (!options.replace && entryExists(target))
        return failed(QStringLiteral("“%1”已经存在，没有替换它。").arg(shownPath(target)));
    // The bytes go through writeFileAtomically; its result tests false on failure and carries the
    // reason.
    if (const FileResult written = writeFileAtomically(target, bytes); !written)
        return failed(QStringLiteral("无法写入“%1”：%2").arg(shownPath(target), written.error));
    // Esc while the file was being written: a file that was not there before goes again.
    if (progress && !progress(total, total) && !options.replace) {
        QFile::remove(target);
        return cancelled();
    }
    // Status stays Done; only the size is added.
    outcome.bytes = bytes.size();
    return outcome;
}

} // namespace BookExport
