#include "toolkit/codec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtGlobal>

#include <algorithm>
#include <vector>

// Tables are built once from Qt's "GBK" converter (ICU's windows-936 table, the one Windows
// writes) and kept only where bytes and character round trip; then decoding and encoding are
// plain table loops. Bytes that fit no round-tripping sequence decode to U+DC80 + byte and encode
// back to that byte, so a file we cannot read is still written back unchanged.

namespace {

constexpr quint16 kNoCode = 0xFFFF;      // no code page 936 code for a unit
constexpr char16_t kNoSingle = 0xFFFF;   // byte is a lead byte, not a character by itself
constexpr char16_t kEscapeBase = 0xDC00; // escaped byte b is U+DC00 + b (b >= 0x80)

// GB18030 four-byte sequences by linear index: 0 .. 39419 are the standard BMP codes,
// 189000 .. 189000 + 0xFFFFF the supplementary planes. The unassigned indices right after the
// BMP hold lone surrogates, which GB18030 cannot write but the author's text may still hold.
constexpr int kBmpLinearCount = 39420;
constexpr int kSurrogateLinearBase = kBmpLinearCount;
constexpr int kPrivateLinearBase = kSurrogateLinearBase + 0x800;
constexpr int kSupplementaryLinearBase = 189000; // 90 30 81 30

constexpr bool isHigh(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool isLow(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool isEscape(char16_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

void linearToBytes(int linear, uchar* out)
{
    out[3] = uchar(0x30 + linear % 10);
    linear /= 10;
    out[2] = uchar(0x81 + linear % 126);
    linear /= 126;
    out[1] = uchar(0x30 + linear % 10);
    linear /= 10;
    out[0] = uchar(0x81 + linear);
}

// -1 unless p starts a structurally valid four-byte sequence.
int bytesToLinear(const uchar* p, const uchar* end)
{
    if (end - p < 4) return -1;
    if (p[0] < 0x81 || p[0] > 0xFE || p[1] < 0x30 || p[1] > 0x39 || p[2] < 0x81 || p[2] > 0xFE || p[3] < 0x30
        || p[3] > 0x39)
        return -1;
    return (((p[0] - 0x81) * 10 + (p[1] - 0x30)) * 126 + (p[2] - 0x81)) * 10 + (p[3] - 0x30);
}

struct GbkTables {
    char16_t single[256];
    char16_t pair[65536]; // lead << 8 | trail -> unit, 0 when not a round-tripping pair
    quint16 code[65536];  // unit -> byte value or lead << 8 | trail

    GbkTables()
    {
        std::fill(std::begin(single), std::end(single), kNoSingle);
        std::fill(std::begin(pair), std::end(pair), char16_t(0));
        std::fill(std::begin(code), std::end(code), kNoCode);
        for (int b = 0; b < 0x80; ++b) {
            single[b] = char16_t(b);
            code[b] = quint16(b);
        }
        QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
        QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
        if (!decoder.isValid() || !encoder.isValid()) {
            qCritical("Codec: Qt has no GBK converter; non-ASCII text is kept as GB18030 sequences");
            return;
        }
        // The converter's error flag sticks after the first error, so validity is judged by
        // the result alone: one character that encodes back to the same bytes.
        auto learn = [&](QByteArrayView bytes) -> char16_t {
            const QString s = decoder.decode(bytes);
            if (s.size() != 1) return 0;
            const char16_t u = s.at(0).unicode();
            if (u == 0xFFFD || isHigh(u) || isLow(u) || code[u] != kNoCode) return 0;
            if (QByteArray(encoder.encode(s)) != bytes) return 0;
            return u;
        };
        for (int b = 0x80; b < 0x100; ++b) {
            const char c = char(b);
            if (const char16_t u = learn(QByteArrayView(&c, 1))) {
                single[b] = u;
                code[u] = quint16(b);
            }
        }
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            if (single[lead] != kNoSingle) continue;
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char bytes[2] = {char(lead), char(trail)};
                if (const char16_t u = learn(QByteArrayView(bytes, 2))) {
                    pair[lead << 8 | trail] = u;
                    code[u] = quint16(lead << 8 | trail);
                }
            }
        }
    }
};

const GbkTables& gbkTables()
{
    static const GbkTables tables;
    return tables;
}

// Four-byte codes for every BMP unit that code page 936 lacks. Built on first need only, so a
// program that meets nothing but code page 936 text never pays for it.
struct FourByteTables {
    std::vector<char16_t> unit;  // linear index -> unit, 0 when not one we write
    std::vector<quint32> linear; // unit -> linear index + 1, 0 when the unit has a GBK code

    FourByteTables()
    {
        const GbkTables& gbk = gbkTables();
        unit.assign(kPrivateLinearBase, 0);
        linear.assign(0x10000, 0);
        QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
        QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
        auto take = [&](int index, char16_t u) {
            unit[size_t(index)] = u;
            linear[u] = quint32(index) + 1;
        };
        auto isFree = [&](char16_t u) { return gbk.code[u] == kNoCode && linear[u] == 0; };
        if (decoder.isValid() && encoder.isValid()) {
            for (int index = 0; index < kBmpLinearCount; ++index) {
                uchar b[4];
                linearToBytes(index, b);
                const QByteArrayView bytes(b, 4);
                const QString s = decoder.decode(bytes);
                if (s.size() != 1) continue;
                const char16_t u = s.at(0).unicode();
                if (isHigh(u) || isLow(u) || !isFree(u) || QByteArray(encoder.encode(s)) != bytes) continue;
                take(index, u);
            }
            // GB18030 gives a few characters the two bytes that code page 936 uses for a
            // private-use character (U+1E3F and U+E7C7 share A8 BC). Such a character takes the
            // four bytes GB18030 gives that private-use character, which we never write.
            for (int u = 0x80; u < 0x10000; ++u) {
                if (isHigh(char16_t(u)) || isLow(char16_t(u)) || !isFree(char16_t(u))) continue;
                const QByteArray two = encoder(QString(QChar(char16_t(u))));
                if (two.size() != 2) continue;
                const char16_t owner = gbk.pair[uchar(two[0]) << 8 | uchar(two[1])];
                if (!owner) continue;
                const QByteArray four = encoder(QString(QChar(owner)));
                const int index = bytesToLinear(reinterpret_cast<const uchar*>(four.constData()),
                                                reinterpret_cast<const uchar*>(four.constEnd()));
                if (four.size() == 4 && index >= 0 && index < kBmpLinearCount && !unit[size_t(index)])
                    take(index, char16_t(u));
            }
        }
        for (int u = 0xD800; u < 0xE000; ++u)
            if (!isEscape(char16_t(u))) take(kSurrogateLinearBase + (u - 0xD800), char16_t(u));
        // Anything still without a code gets an unassigned index, so no text is ever dropped.
        for (int u = 0x80; u < 0x10000; ++u) {
            if (!isFree(char16_t(u)) || isEscape(char16_t(u))) continue;
            unit.push_back(0);
            take(int(unit.size()) - 1, char16_t(u));
        }
    }
};

const FourByteTables& fourByteTables()
{
    static const FourByteTables tables;
    return tables;
}

// The code point a four-byte sequence at p stands for, or -1 when we would not write it.
char32_t fourByteAt(const uchar* p, const uchar* end)
{
    const int index = bytesToLinear(p, end);
    if (index < 0) return char32_t(-1);
    if (index >= kSupplementaryLinearBase) {
        const char32_t c = char32_t(index - kSupplementaryLinearBase) + 0x10000;
        return c <= 0x10FFFF ? c : char32_t(-1);
    }
    const FourByteTables& t = fourByteTables();
    if (size_t(index) < t.unit.size() && t.unit[size_t(index)]) return t.unit[size_t(index)];
    return char32_t(-1);
}

// Whether the token at p decodes to a unit that is a low surrogate (an escaped byte or a lone low
// surrogate); a lone high surrogate must never precede one, or encoding would pair them.
bool startsWithLow(const GbkTables& t, const uchar* p, const uchar* end)
{
    if (p == end || *p < 0x80 || t.single[*p] != kNoSingle) return false;
    if (end - p >= 2 && t.pair[p[0] << 8 | p[1]]) return false;
    const char32_t c = fourByteAt(p, end);
    return c == char32_t(-1) || isLow(c);
}

void putFourBytes(int linear, char*& o)
{
    uchar b[4];
    linearToBytes(linear, b);
    for (uchar x : b) *o++ = char(x);
}

// Length of the well-formed UTF-8 sequence at p (no overlongs, surrogates or code points beyond
// U+10FFFF), 0 when there is none.
int utf8SequenceLength(const uchar* p, const uchar* end)
{
    const uchar b = *p;
    if (b < 0x80) return 1;
    int len = 0;
    uchar lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (end - p < len || p[1] < lo || p[1] > hi) return 0;
    for (int k = 2; k < len; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    return len;
}

// Whether the bytes read as UTF-8: well-formed and holding a sequence of three or four bytes.
// Two-byte sequences alone do not count: every one of them is also a code page 936 character,
// and a short Chinese text such as "中" (D6 D0) is well-formed UTF-8 by chance.
bool looksLikeUtf8(const uchar* p, const uchar* end)
{
    bool wide = false;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int len = utf8SequenceLength(p, end);
        if (len == 0) return false;
        wide = wide || len > 2;
        p += len;
    }
    return wide;
}

// UTF-8 with bytes that are not well-formed escaped as in code page 936.
QString decodeUtf8(const uchar* p, const uchar* end)
{
    QString out(end - p, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    while (p < end) {
        const uchar b = *p;
        if (b < 0x80) {
            *o++ = b;
            ++p;
            continue;
        }
        const int len = utf8SequenceLength(p, end);
        if (len == 0) {
            *o++ = char16_t(kEscapeBase + b);
            ++p;
            continue;
        }
        char32_t c = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < len; ++k) c = c << 6 | (p[k] & 0x3F);
        if (c >= 0x10000) {
            *o++ = char16_t(0xD7C0 + (c >> 10));
            *o++ = char16_t(0xDC00 | (c & 0x3FF));
        } else {
            *o++ = char16_t(c);
        }
        p += len;
    }
    out.truncate(o - reinterpret_cast<char16_t*>(out.data()));
    return out;
}

// Lone surrogates cannot be UTF-8. Escaped bytes go back as bytes where the file was not valid
// UTF-8 anyway (keepEscapes); elsewhere a lone surrogate becomes U+FFFD so the file stays valid.
void encodeUtf8(QStringView text, bool keepEscapes, QByteArray& out)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * 3);
    char* o = out.data() + start;
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            *o++ = char(c);
            continue;
        }
        if (isHigh(c) && i + 1 < n && isLow(s[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (isHigh(c) || isLow(c)) {
            if (keepEscapes && isEscape(char16_t(c))) {
                *o++ = char(c - kEscapeBase);
                continue;
            }
            c = 0xFFFD;
        }
        if (c < 0x800) {
            *o++ = char(0xC0 | c >> 6);
        } else if (c < 0x10000) {
            *o++ = char(0xE0 | c >> 12);
            *o++ = char(0x80 | (c >> 6 & 0x3F));
        } else {
            *o++ = char(0xF0 | c >> 18);
            *o++ = char(0x80 | (c >> 12 & 0x3F));
            *o++ = char(0x80 | (c >> 6 & 0x3F));
        }
        *o++ = char(0x80 | (c & 0x3F));
    }
    out.truncate(o - out.constData());
}

// Every unit as it stands, lone surrogates included, so the bytes come back unchanged.
QString decodeUtf16(const uchar* p, const uchar* end, bool bigEndian)
{
    QString out((end - p) / 2, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (; end - p >= 2; p += 2) *o++ = bigEndian ? char16_t(p[0] << 8 | p[1]) : char16_t(p[1] << 8 | p[0]);
    return out;
}

void encodeUtf16(QStringView text, bool bigEndian, QByteArray& out)
{
    const qsizetype start = out.size();
    out.resize(start + 2 * text.size());
    char* o = out.data() + start;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        *o++ = char(bigEndian ? u >> 8 : u);
        *o++ = char(bigEndian ? u : u >> 8);
    }
}

void encodeGbkInto(QStringView text, QByteArray& out)
{
    const GbkTables& t = gbkTables();
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    // Room for two bytes a unit; only four-byte sequences can need more.
    const qsizetype start = out.size();
    out.resize(start + n * 2);
    char* o = out.data() + start;
    for (qsizetype i = 0; i < n;) {
        const char16_t u = s[i];
        const quint16 code = t.code[u];
        if (code < 0x100) {
            *o++ = char(code);
            ++i;
            continue;
        }
        if (code != kNoCode) {
            *o++ = char(code >> 8);
            *o++ = char(code);
            ++i;
            continue;
        }
        const qsizetype used = o - out.constData();
        const qsizetype needed = used + 4 + 2 * (n - i - 1);
        if (needed > out.size()) {
            out.resize(std::max(needed, out.size() + out.size() / 2));
            o = out.data() + used;
        }
        if (isHigh(u) && i + 1 < n && isLow(s[i + 1])) {
            const char32_t c = 0x10000 + (char32_t(u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            putFourBytes(kSupplementaryLinearBase + int(c - 0x10000), o);
            i += 2;
        } else if (isEscape(u)) {
            *o++ = char(u - kEscapeBase);
            ++i;
        } else {
            const quint32 linear = fourByteTables().linear[u];
            Q_ASSERT(linear != 0);
            putFourBytes(int(linear) - 1, o);
            ++i;
        }
    }
    out.truncate(o - out.constData());
}

DecodedText decodeText(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = p + bytes.size();
    if (bytes.startsWith("\xEF\xBB\xBF")) return {decodeUtf8(p + 3, end), TextEncoding::Utf8Bom};
    // Neither mark can start code page 936 text (FF is no lead byte, FE FF no pair). An odd length
    // is no UTF-16 file; code page 936 keeps every byte of it.
    if (bytes.size() % 2 == 0) {
        if (bytes.startsWith("\xFF\xFE")) return {decodeUtf16(p + 2, end, false), TextEncoding::Utf16Le};
        if (bytes.startsWith("\xFE\xFF")) return {decodeUtf16(p + 2, end, true), TextEncoding::Utf16Be};
    }
    if (looksLikeUtf8(p, end)) return {decodeUtf8(p, end), TextEncoding::Utf8};
    return {Codec::decodeGbk(bytes), TextEncoding::Gbk};
}

} // namespace

namespace Codec {

DecodedText decode(QByteArrayView bytes)
{
    DecodedText d = decodeText(bytes);
    d.lineEnd = lineEndOf(d.text);
    return d;
}

QString decodeAs(QByteArrayView bytes, TextEncoding encoding)
{
    const QByteArray mark = byteOrderMark(encoding);
    if (!mark.isEmpty() && bytes.startsWith(mark)) bytes = bytes.sliced(mark.size());
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = p + bytes.size();
    switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: return decodeUtf8(p, end);
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: return decodeUtf16(p, end, encoding == TextEncoding::Utf16Be);
    case TextEncoding::Gbk: break;
    }
    return decodeGbk(bytes);
}

QString decodeGbk(QByteArrayView bytes)
{
    // Every token encodes back to its own bytes and no escaped byte follows a lone high
    // surrogate, so the round trip always holds.
    const GbkTables& t = gbkTables();
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = p + bytes.size();
    // One byte never gives more than one unit, nor four bytes more than two.
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    const uchar* rejectedUntil = p; // inside a run of lone high surrogates that must stay bytes
    while (p < end) {
        const uchar b = *p;
        if (b < 0x80) {
            *o++ = b;
            ++p;
            continue;
        }
        if (end - p >= 2) {
            if (const char16_t u = t.pair[b << 8 | p[1]]) {
                *o++ = u;
                p += 2;
                continue;
            }
        }
        if (t.single[b] != kNoSingle) {
            *o++ = t.single[b];
            ++p;
            continue;
        }
        const char32_t c = p < rejectedUntil ? char32_t(-1) : fourByteAt(p, end);
        if (c == char32_t(-1)) {
            *o++ = char16_t(kEscapeBase + b);
            ++p;
        } else if (c >= 0x10000) {
            *o++ = char16_t(0xD7C0 + (c >> 10));
            *o++ = char16_t(0xDC00 | (c & 0x3FF));
            p += 4;
        } else if (isHigh(c)) {
            const uchar* q = p;
            while (isHigh(fourByteAt(q, end))) q += 4;
            if (startsWithLow(t, q, end)) {
                rejectedUntil = q;
                *o++ = char16_t(kEscapeBase + b);
                ++p;
            } else {
                for (; p < q; p += 4) *o++ = char16_t(fourByteAt(p, end));
            }
        } else {
            *o++ = char16_t(c);
            p += 4;
        }
    }
    out.truncate(o - reinterpret_cast<char16_t*>(out.data()));
    return out;
}

QByteArray encodeGbk(QStringView text)
{
    QByteArray out;
    encodeGbkInto(text, out);
    return out;
}

QByteArray byteOrderMark(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF");
    case TextEncoding::Utf16Le: return QByteArray("\xFF\xFE");
    case TextEncoding::Utf16Be: return QByteArray("\xFE\xFF");
    case TextEncoding::Gbk:
    case TextEncoding::Utf8: break;
    }
    return QByteArray();
}

void encodeInto(QStringView text, TextEncoding encoding, QByteArray& out)
{
    switch (encoding) {
    case TextEncoding::Gbk: encodeGbkInto(text, out); return;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: encodeUtf16(text, encoding == TextEncoding::Utf16Be, out); return;
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: encodeUtf8(text, encoding == TextEncoding::Utf8Bom, out); return;
    }
}

QByteArray encode(QStringView text, TextEncoding encoding)
{
    QByteArray out = byteOrderMark(encoding);
    encodeInto(text, encoding, out);
    return out;
}

int gbkCode(char16_t unit)
{
    const quint16 code = gbkTables().code[unit];
    return code == kNoCode ? -1 : code;
}

LineEnd lineEndOf(QStringView text)
{
    // Lone CRs are rare, so CRs are found one by one and LFs just counted.
    qsizetype crLf = 0, cr = 0;
    for (qsizetype i = text.indexOf(u'\r'); i >= 0; i = text.indexOf(u'\r', i + 1)) {
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++crLf;
        else ++cr;
    }
    // LFs are found by the same vectorised search as the CRs; counting unit by unit took twice as long.
    qsizetype lfs = 0;
    for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1)) ++lfs;
    const qsizetype lf = lfs - crLf;
    if (crLf >= lf && crLf >= cr) return LineEnd::CrLf;
    return lf >= cr ? LineEnd::Lf : LineEnd::Cr;
}

QStringView lineBreak(LineEnd lineEnd)
{
    switch (lineEnd) {
    case LineEnd::Lf: return u"\n";
    case LineEnd::Cr: return u"\r";
    case LineEnd::CrLf: break;
    }
    return u"\r\n";
}

QString withLineEnds(const QString& text, LineEnd lineEnd)
{
    const QStringView wanted = lineBreak(lineEnd);
    const auto* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    QString out;
    bool changed = false;
    qsizetype from = 0; // start of what is not yet copied to out
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c != u'\r' && c != u'\n') continue;
        const qsizetype length = c == u'\r' && i + 1 < n && s[i + 1] == u'\n' ? 2 : 1;
        // Breaks already in the wanted form are copied with the text around them.
        if (QStringView(s + i, length) != wanted) {
            if (!changed) {
                changed = true;
                out.reserve(n + n / 8);
            }
            out.append(QStringView(s + from, i - from));
            out.append(wanted);
            from = i + length;
        }
        i += length - 1;
    }
    if (!changed) return text;
    out.append(QStringView(s + from, n - from));
    return out;
}

} // namespace Codec
