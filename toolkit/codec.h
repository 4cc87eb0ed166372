#pragma once
// The one text codec for every file the program reads or writes: code page 936 (GBK) as Windows
// writes it, GB18030 four-byte sequences for characters beyond it, UTF-8 files kept as UTF-8 and
// UTF-16 files with a byte-order mark kept as UTF-16; and the line-end style a file uses.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

enum class TextEncoding { Gbk, Utf8, Utf8Bom, Utf16Le, Utf16Be };

// How a file ends its lines: every break of a text written to it takes this form.
enum class LineEnd { CrLf, Lf, Cr };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Gbk;
    LineEnd lineEnd = LineEnd::CrLf;
};

namespace Codec {
// Detects the encoding and the line-end style and decodes: UTF-8 after a byte-order mark, UTF-16
// after its byte-order mark (FF FE little-endian, FE FF big-endian) when the length is even, UTF-8
// when the bytes are well-formed UTF-8 holding a sequence of three or four bytes (two-byte
// sequences alone are also code page 936 and so stay that), code page 936 otherwise.
DecodedText decode(QByteArrayView bytes);
// Decodes bytes already known to be in encoding, skipping its byte-order mark when they start with
// it; encode gives the same bytes back from the text.
QString decodeAs(QByteArrayView bytes, TextEncoding encoding);
// Decodes as code page 936 and GB18030 four-byte sequences; a byte that is not part of a valid
// sequence becomes U+DC80 + byte, so encoding gives it back.
QString decodeGbk(QByteArrayView bytes);
// True for a byte that decoding kept as an escape (U+DC80 + byte).
inline bool isEscapedByte(QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }
// Encodes as code page 936; characters outside it become their GB18030 four-byte sequences,
// escaped bytes (U+DC80 + byte) their byte.
QByteArray encodeGbk(QStringView text);
// UTF-8 cannot hold a lone surrogate: with a byte-order mark escaped bytes go back as bytes (the
// file was not well-formed before either), any other lone surrogate becomes U+FFFD. UTF-16 is
// written unit for unit after its byte-order mark.
QByteArray encode(QStringView text, TextEncoding encoding);
// The byte-order mark a file in this encoding starts with (encode writes it); empty when none.
QByteArray byteOrderMark(TextEncoding encoding);
// Appends the text as encode writes it, without the byte-order mark: a file made in parts, each
// part whole (a surrogate pair is never split between two).
void encodeInto(QStringView text, TextEncoding encoding, QByteArray& out);
// The style most breaks of the text take (CR LF, lone LF, lone CR); CR LF when there are none and
// on a tie, then LF before CR.
LineEnd lineEndOf(QStringView text);
// One break in the given style.
QStringView lineBreak(LineEnd lineEnd);
// The text with every break, CR LF, lone LF or lone CR alike, written in the given style.
QString withLineEnds(const QString& text, LineEnd lineEnd);
// The code page 936 code of one UTF-16 unit for classification (0..255 single byte, lead*256+trail
// for a double-byte character, -1 when code page 936 has no code for it).
int gbkCode(char16_t unit);
} // namespace Codec
