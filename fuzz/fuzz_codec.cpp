// The text codec on any bytes: detecting and decoding never fails, every input encodes
// back to its own bytes, any text we would write reads back as that same text, and line ends written
// in a style read back as that style.
#include "toolkit/codec.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool isEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

[[noreturn]] void fail(const char* what, QByteArrayView bytes)
{
    std::fprintf(stderr, "codec: %s on %s\n", what, bytes.toByteArray().toHex(' ').constData());
    std::abort();
}

// Escaped bytes only come from decoding; a text holding one unpaired was not read from a file.
bool holdsUnpairedEscape(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (isEscape(c)) return true;
    }
    return false;
}

// What UTF-8 can hold of a text: lone surrogates become U+FFFD.
QString utf8Shape(QStringView text)
{
    QString out = text.toString();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        if (isHigh(c) && i + 1 < out.size() && isLow(out[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (isHigh(c) || isLow(c)) out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Bytes from a file: whatever is read is written back byte for byte.
    const DecodedText d = Codec::decode(bytes);
    if (Codec::encode(d.text, d.encoding) != bytes) fail("decode/encode changed the bytes", bytes);
    const QString gbk = Codec::decodeGbk(bytes);
    if (Codec::encodeGbk(gbk) != bytes) fail("decodeGbk/encodeGbk changed the bytes", bytes);

    // The same bytes as a text the author typed (UTF-16 units): saving and reopening keeps it.
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size_t(text.size()) * 2);
    if (holdsUnpairedEscape(text)) return 0;
    const QByteArray asGbk = Codec::encodeGbk(text);
    if (Codec::decodeGbk(asGbk) != text) fail("encodeGbk/decodeGbk changed the text", bytes);
    const DecodedText again = Codec::decode(asGbk);
    if (again.encoding == TextEncoding::Gbk && again.text != text) fail("code page 936 text read back changed", bytes);

    const QString shape = utf8Shape(text);
    const DecodedText bom = Codec::decode(Codec::encode(text, TextEncoding::Utf8Bom));
    if (bom.encoding != TextEncoding::Utf8Bom || bom.text != shape)
        fail("UTF-8 text with a mark read back changed", bytes);
    const DecodedText plain = Codec::decode(Codec::encode(text, TextEncoding::Utf8));
    if (plain.encoding == TextEncoding::Utf8 && plain.text != shape) fail("UTF-8 text read back changed", bytes);

    // UTF-16 holds every unit, lone surrogates and escapes included.
    for (const TextEncoding utf16 : {TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        const DecodedText back = Codec::decode(Codec::encode(text, utf16));
        if (back.encoding != utf16 || back.text != text) fail("UTF-16 text read back changed", bytes);
    }

    // Line ends: any style written is the style read, and rewriting in it changes nothing.
    const bool hasBreak = text.contains(u'\r') || text.contains(u'\n');
    for (const LineEnd style : {LineEnd::CrLf, LineEnd::Lf, LineEnd::Cr}) {
        const QString written = Codec::withLineEnds(text, style);
        if (Codec::withLineEnds(written, style) != written) fail("line ends rewritten twice differ", bytes);
        if (hasBreak && Codec::lineEndOf(written) != style) fail("line-end style not read back", bytes);
        if (Codec::withLineEnds(written, LineEnd::CrLf) != Codec::withLineEnds(text, LineEnd::CrLf))
            fail("line ends do not convert back", bytes);
        if (Codec::decode(Codec::encode(written, TextEncoding::Utf16Le)).lineEnd != Codec::lineEndOf(written))
            fail("file line-end style differs from the text's", bytes);
    }
    return 0;
}
