#pragma once
// The one text codec for every file the program reads or writes: code page 936 (GBK) as Windows
// writes it, GB18030 four-byte sequences for characters beyond it, and UTF-8 files kept as UTF-8.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

enum class TextEncoding { Gbk, Utf8, Utf8Bom };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Gbk;
    // True when encode(text, encoding) gives back exactly the bytes that were decoded.
    bool lossless = true;
};

namespace Codec {
// Detects the encoding (UTF-8 byte-order mark, or valid UTF-8 holding non-ASCII bytes) and decodes.
DecodedText decode(QByteArrayView bytes);
// Decodes as code page 936; bytes that are not valid there are kept so that encoding gives them back.
QString decodeGbk(QByteArrayView bytes, bool* lossless = nullptr);
// Encodes as code page 936; characters outside it become their GB18030 four-byte sequences.
QByteArray encodeGbk(QStringView text);
QByteArray encode(QStringView text, TextEncoding encoding);
// The code page 936 code of one UTF-16 unit for classification (0..255 single byte, lead*256+trail
// for a double-byte character, -1 when code page 936 has no code for it).
int gbkCode(char16_t unit);
} // namespace Codec
