#pragma once
// Whole-book export: reads the chapters of an outline as the editor reads them, lays them out as
// one TXT file or one EPUB 3 book, and writes the target atomically, so a cancel or a failure
// leaves no file behind. No widgets: the window asks the questions and shows the progress.
#include "book/exportoutline.h"
#include "toolkit/codec.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// An entry of the outline with its chapter's text read.
struct ExportedEntry {
    ExportEntry::Kind kind = ExportEntry::Kind::Chapter;
    int depth = 0;
    QString name;
    QString text;
};

enum class ExportFormat { Txt, Epub };

struct TxtChoice {
    // Code page 936, UTF-8 or UTF-8 with a byte-order mark.
    TextEncoding encoding = TextEncoding::Gbk;
    // CR LF or LF.
    LineEnd lineEnd = LineEnd::CrLf;
};

struct EpubInfo {
    QString title;
    QString author;
    // A URN that stays the same for the same book, so readers see a new export as the same book.
    QString identifier;
    QDateTime modified = QDateTime::currentDateTimeUtc();
};

struct ExportOptions {
    ExportFormat format = ExportFormat::Txt;
    TxtChoice txt;
    EpubInfo epub;
    // The author agreed to replace a file that is at the target.
    bool replace = false;
};

struct ExportOutcome {
    enum class Status { Done, Cancelled, Failed };
    Status status = Status::Done;
    QString error; // why it failed, in Chinese
    int chapters = 0;
    qint64 bytes = 0;
};

// Told (steps done, steps in all) as the export goes; returns false to cancel.
using ExportProgress = std::function<bool(int done, int total)>;

namespace BookExport {
// Reads every chapter of the outline in order. A chapter that has no file yet (made in the tree,
// never opened) is empty. nullopt when cancelled (*error empty) or when a chapter cannot be read.
std::optional<QList<ExportedEntry>> readChapters(const QList<ExportEntry>& outline, const ExportProgress& progress,
                                                 QString* error);
// One text file: every volume and chapter name a heading line, each chapter's text after its
// heading, one blank line between chapters, every line break in the chosen form.
QByteArray txt(const QList<ExportedEntry>& entries, const TxtChoice& choice);
// The identifier of a book kept under key (its place in the application folder).
QString identifierFor(const QString& key, const QString& title);
// Reads, lays out and writes target. Steps: one per chapter, one to lay out, one to write.
ExportOutcome run(const QList<ExportEntry>& outline, const QString& target, const ExportOptions& options,
                  const ExportProgress& progress);
// The second half of run, for chapters already read: lays out and writes target. Steps: chapters
// (counted as done already), one to lay out, one to write.
ExportOutcome write(const QList<ExportedEntry>& entries, int chapters, const QString& target,
                    const ExportOptions& options, const ExportProgress& progress);
} // namespace BookExport
