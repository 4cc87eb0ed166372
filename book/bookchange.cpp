/*
 * Applies a batch of previewed chapter changes and tallies them in a ChangeReport, which
 * reportText turns into a message. The chapter open in the editor is transformed from the box's
 * text with CRLF line ends; every other chapter is read from disk, transformed with its own line
 * ends, and written back whole in the encoding it was read with. A transform that returns no value
 * marks the chapter as changed since the preview.
 */
#include "book/bookchange.h"

#include "textbox/textbox.h"
#include "toolkit/chapterfile.h"
#include "toolkit/files.h"

namespace {
constexpr int kListedAtMost = 20;

// At most 20 names are listed: with 25, the first 20 are shown, then a line giving the total of
// 25.
QString listed(const QStringList& names)
{
    QStringList shown = names.mid(0, kListedAtMost);
    if (names.size() > kListedAtMost) shown << QStringLiteral("……（共 %1 个）").arg(names.size());
    return shown.join(QStringLiteral("\r\n"));
}
} // namespace

// The text is hashed as written with CRLF line ends and with a fixed seed, so the same chapter
// hashes the same from one run to the next.
size_t textHash(const QString& text) { return qHash(Codec::withLineEnds(text, LineEnd::CrLf), 0x19); }

ChangeReport applyChanges(const QList<ChapterChange>& changes, const OpenChapter& open, const KeepVersion& keepVersion)
{
    ChangeReport report;
    for (const ChapterChange& change : changes) {
        const QString& path = change.chapter.path;
        // A chapter left out carries its reason and goes to failed without being read or touched.
        if (!change.chapter.leftOut.isEmpty()) {
            report.failed << QStringLiteral("%1：%2").arg(change.chapter.title, change.chapter.leftOut);
            continue;
        }
        int places = 0;
        if (!open.path.isEmpty() && path == open.path) {
            // The box holds the chapter as the author sees it, pending text included.
            const QString text = open.text();
            const std::optional<QString> changed = change.transform(text, LineEnd::CrLf, &places);
            if (!changed) {
                report.changedSince << change.chapter.title;
                continue;
            }
            // No places, or a result equal to the input, counts as nothing: no version kept, no
            // edit and no tally.
            if (places == 0 || *changed == text) continue;
            if (keepVersion) keepVersion(path, text);
            open.setText(*changed);
            report.places += places;
            ++report.chapters;
            continue;
        }
        QString why;
        const std::optional<ChapterText> decoded = ChapterFile::read(path, &why);
        if (!decoded) {
            report.failed << QStringLiteral("%1：%2").arg(change.chapter.title, why);
            continue;
        }
        const QString& text = decoded->text;
        const std::optional<QString> changed = change.transform(text, decoded->lineEnd, &places);
        if (!changed) {
            report.changedSince << change.chapter.title;
            continue;
        }
        if (places == 0 || *changed == text) continue;
        // The kept version is in CRLF form whatever the file's own line ends, as with the open
        // chapter.
        if (keepVersion) keepVersion(path, Codec::withLineEnds(text, LineEnd::CrLf));
        // The whole chapter or nothing: a full disk or a read-only file leaves it as it was.
        const FileResult written = writeFileAtomically(path, ChapterFile::encodeAsRead(*changed, *decoded));
        // A failed write adds the writer's error to failed and counts toward neither places nor
        // chapters.
        if (!written) {
            report.failed << QStringLiteral("%1：%2").arg(change.chapter.title, written.error);
            continue;
        }
        report.places += places;
        ++report.chapters;
    }
    return report;
}

QString reportText(const ChangeReport& report, const QString& what)
{
    QString text = QStringLiteral("已%1 %2 处，涉及 %3 个章节。").arg(what).arg(report.places).arg(report.chapters);
    if (!report.changedSince.isEmpty())
        text += QStringLiteral("\r\n\r\n以下章节在预览之后又有改动，没有%1（请重新预览）：\r\n%2")
                    .arg(what, listed(report.changedSince));
    if (!report.failed.isEmpty())
        text += QStringLiteral("\r\n\r\n以下章节无法读取或写入，保持原样：\r\n%1").arg(listed(report.failed));
    return text;
}

int typesetBox(TextBox& box, const TypesetOptions& options)
{
    // The caret's place goes in so that done.place gives where it lands in the new text.
    const Typeset done = typeset(box.text(), options, LineEnd::CrLf, box.selStart());
    // Nothing to change leaves the box and its undo history untouched.
    if (done.changes == 0) return 0;
    box.setTextUndoable(done.text);
    box.setSelStart(done.place);
    return done.changes;
}
