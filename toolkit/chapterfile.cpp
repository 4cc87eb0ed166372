/*
 * Splits the final line break off decoded chapter text into finalBreak; encode normalises every
 * break and appends one, while encodeAsRead writes the text back with that remembered break in the
 * read encoding.
 */
#include "toolkit/chapterfile.h"

#include "toolkit/files.h"

namespace ChapterFile {

namespace {
// The line break a save appends is not part of the text, whichever kind it is.
void takeFinalBreak(ChapterText& d)
{
    qsizetype n = 0;
    // CR LF is tested first so that "a\r\n" loses both units, not just the LF.
    if (d.text.endsWith(u"\r\n")) n = 2;
    else if (d.text.endsWith(u'\n') || d.text.endsWith(u'\r')) n = 1;
    d.finalBreak = d.text.right(n);
    d.text.chop(n);
}
} // namespace

ChapterText decode(QByteArrayView bytes)
{
    ChapterText d{Codec::decode(bytes)};
    takeFinalBreak(d);
    return d;
}

ChapterText decodeAs(QByteArrayView bytes, TextEncoding encoding)
{
    ChapterText d{{Codec::decodeAs(bytes, encoding), encoding, LineEnd::CrLf}};
    // Codec::decodeAs detects no style, so it is counted here, with the final break still in the
    // text.
    d.lineEnd = Codec::lineEndOf(d.text);
    takeFinalBreak(d);
    return d;
}

QByteArray encode(const QString& text, TextEncoding encoding, LineEnd lineEnd)
{
    QString out = Codec::withLineEnds(text, lineEnd);
    out += Codec::lineBreak(lineEnd);
    return Codec::encode(out, encoding);
}

QByteArray encodeAsRead(const QString& text, const ChapterText& read)
{
    return Codec::encode(text + read.finalBreak, read.encoding);
}

std::optional<ChapterText> read(const QString& path, QString* error)
{
    const std::optional<QByteArray> bytes = readWholeFile(path, error, kChapterLimit);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}

} // namespace ChapterFile
