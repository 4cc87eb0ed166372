/*
 * Changes 细纲 files on disk: finding where the header ends, rewriting the value of a 状态 header
 * line, and moving a 细纲 to another chapter's path. lineEnd and nextLine walk lines ended by \r\n,
 * \r or \n, and bodyOf and setStatus use them to step over header.headerLines lines. setStatus
 * decodes the file and refuses to write if re-encoding the unchanged text would not give back the
 * same bytes. It replaces only the value after the colon and writes the whole file atomically in
 * the encoding it was read with.
 */
#include "outline/planedits.h"

#include "toolkit/chapterfile.h"
#include "toolkit/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace Outline {
namespace {
// Where the line at start ends (before its break).
qsizetype lineEnd(const QString& text, qsizetype start)
{
    qsizetype i = start;
    while (i < text.size() && text[i] != u'\r' && text[i] != u'\n') ++i;
    return i;
}
qsizetype nextLine(const QString& text, qsizetype end)
{
    // \r\n is one break; a lone \r or \n is one character. In "a\r\nb", the end at 1 gives 3. At
    // the end of the text, the result is size()+1.
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') return end + 2;
    return end + 1;
}
} // namespace

QString bodyOf(const QString& text, const OutlineHeader& header)
{
    qsizetype start = 0;
    // start can run one past size() after the last line. The check below turns that into an empty
    // body.
    for (int n = 0; n < header.headerLines && start <= text.size(); ++n) start = nextLine(text, lineEnd(text, start));
    return start >= text.size() ? QString() : text.mid(start);
}

bool setStatus(const QString& path, const QString& status, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    QString why;
    const std::optional<QByteArray> bytes = readWholeFile(path, &why, kChapterLimit);
    if (!bytes) return fail(why);
    const ChapterText read = ChapterFile::decode(*bytes);
    // Only a file that survives a round trip byte for byte is rewritten.
    if (ChapterFile::encodeAsRead(read.text, read) != *bytes)
        return fail(QStringLiteral("这个细纲的内容无法原样写回，没有改动它"));
    const OutlineHeader header = parseHeader(read.text);
    qsizetype start = 0;
    // Only the header's own lines are searched, so a 状态 line below the summary is left alone.
    for (int n = 0; n < header.headerLines && start < read.text.size(); ++n) {
        const qsizetype end = lineEnd(read.text, start);
        qsizetype i = start;
        // A byte-order mark can only come before the first line.
        if (n == 0 && i < end && read.text[i] == QChar(0xFEFF)) ++i;
        while (i < end && read.text[i].isSpace()) ++i;
        if (QStringView(read.text).mid(i, end - i).startsWith(u"状态")) {
            // Skips the two characters of 状态.
            i += 2;
            while (i < end && read.text[i].isSpace()) ++i;
            if (i < end && (read.text[i] == u'：' || read.text[i] == u':')) {
                ++i;
                while (i < end && read.text[i].isSpace()) ++i;
                // Trailing spaces are left out of the value, so only the value changes: for
                // example, "状态： 待写 " becomes "状态： 已写 ".
                qsizetype valueEnd = end;
                while (valueEnd > i && read.text[valueEnd - 1].isSpace()) --valueEnd;
                QString text = read.text;
                text.replace(i, valueEnd - i, status);
                // Encoded the way the file was read, then written atomically.
                const FileResult written = writeFileAtomically(path, ChapterFile::encodeAsRead(text, read));
                return written ? true : fail(written.error);
            }
        }
        start = nextLine(read.text, end);
    }
    // Reached when no header line holds a name 状态 followed by a colon.
    return fail(QStringLiteral("这个细纲没有“状态”一行"));
}

bool moveOutline(const QString& from, const QString& to, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // An existing target is refused, and so is a link whose target is missing, which exists()
    // would not report.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) return fail(QStringLiteral("那一章已经有细纲了"));
    // The destination folder is made first, because the rename needs it to exist.
    if (!QDir().mkpath(QFileInfo(to).path())) return fail(QStringLiteral("无法建立细纲的文件夹"));
    // A rename in the same folder tree moves the bytes as they are.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return fail(errorReason(errno));
    return true;
}
} // namespace Outline
