#include "toolkit/chapterfile.h"

#include "toolkit/files.h"

namespace ChapterFile {

DecodedText decode(QByteArrayView bytes)
{
    DecodedText d = Codec::decode(bytes);
    // The line break a save appends is not part of the text, whichever kind it is.
    if (d.text.endsWith(u"\r\n")) d.text.chop(2);
    else if (d.text.endsWith(u'\n') || d.text.endsWith(u'\r')) d.text.chop(1);
    return d;
}

QByteArray encode(const QString& text, TextEncoding encoding, LineEnd lineEnd)
{
    QString out = Codec::withLineEnds(text, lineEnd);
    out += Codec::lineBreak(lineEnd);
    return Codec::encode(out, encoding);
}

std::optional<DecodedText> read(const QString& path, QString* error)
{
    const std::optional<QByteArray> bytes = readWholeFile(path, error, kChapterLimit);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}

} // namespace ChapterFile
