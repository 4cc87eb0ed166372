#include "editor/wordcount.h"

#include "textbox/textbox.h"
#include "toolkit/codec.h"
#include "toolkit/prompts.h"

#include <array>
#include <cstdint>

namespace {

enum Kind : quint8 { Chinese, Letter, Digit, Symbol, High, Low, Break, KindCount };

// Seven 9-bit counters packed in one 64-bit sum, so the loop adds one looked-up increment per
// character instead of bumping counters in memory. A field holds up to 511 before it is drained.
constexpr int kFieldBits = 9;
constexpr qsizetype kChunk = (1 << kFieldBits) - 1;

struct KindTable {
    std::array<quint8, 65536> kind{};
    KindTable()
    {
        for (int u = 0; u < 65536; ++u) {
            Kind k;
            if (u >= 0xD800 && u <= 0xDBFF) k = High;
            else if (u >= 0xDC00 && u <= 0xDFFF) k = Low;
            else if (u == TextBox::kBreak) k = Break;
            else {
                const int code = Codec::gbkCode(char16_t(u));
                if (code < 0 || code >= 128) k = Chinese;
                else if (code >= '0' && code <= '9') k = Digit;
                else if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) k = Letter;
                else k = Symbol;
            }
            kind[u] = k;
        }
    }
};

const KindTable& kinds()
{
    static const KindTable table;
    return table;
}

} // namespace

CharacterCounts countCharacters(QStringView text, bool rawBreaks, LineEnd lineEnd)
{
    const quint8* kind = kinds().kind.data();
    static constexpr std::array<quint64, 8> one = [] {
        std::array<quint64, 8> a{};
        for (int k = 0; k < KindCount; ++k) a[k] = quint64(1) << (k * kFieldBits);
        return a;
    }();
    std::array<qint64, KindCount> n{};
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t* const stop = p + std::min<qsizetype>(kChunk, end - p);
        quint64 sum = 0;
        for (; p < stop; ++p) sum += one[kind[*p]];
        for (int k = 0; k < KindCount; ++k) n[k] += qint64((sum >> (k * kFieldBits)) & kChunk);
    }

    CharacterCounts c;
    c.total = text.size();
    c.chinese = n[Chinese];
    c.letters = n[Letter];
    c.digits = n[Digit];
    c.symbols = n[Symbol];
    if (rawBreaks) {
        // CR LF is two symbols, a lone LF or CR one.
        const qint64 perBreak = Codec::lineBreak(lineEnd).size();
        c.symbols += perBreak * n[Break];
        c.total += (perBreak - 1) * n[Break];
    } else {
        c.chinese += n[Break];
    }
    if (n[High] + n[Low] > 0) {
        // Rare: a pair is one character beyond code page 936; a lone half counts by itself.
        qint64 pairs = 0;
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (QChar::isHighSurrogate(text[i].unicode()) && QChar::isLowSurrogate(text[i + 1].unicode())) {
                ++pairs;
                ++i;
            }
        }
        c.chinese += n[High] + n[Low] - pairs;
        c.total -= pairs;
    }
    return c;
}

qint64 countZi(QStringView text, bool hanziOnly)
{
    qint64 n = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = text[i].unicode();
        if (u <= 0x20 || u == 0x7f) continue; // ASCII controls, space, tab, CR, LF
        // Hanzi and the rest up to the surrogates: no space there, so no look-up.
        if (u >= 0x3400 && u < 0xD800 && !hanziOnly) {
            ++n;
            continue;
        }
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) ++i;
            ++n; // beyond code page 936, so Chinese in both senses
            continue;
        }
        if (u >= 0x80 && QChar::isSpace(u)) continue; // ideographic space, U+2029, no-break space
        if (hanziOnly && u < 0x80) continue;
        if (hanziOnly && !QChar::isLowSurrogate(u)) {
            const int code = Codec::gbkCode(u);
            if (code >= 0 && code < 128) continue;
        }
        ++n;
    }
    return n;
}

QString wordCountReport(const CharacterCounts& c)
{
    return QStringLiteral(
               "本文共有：%1字\r\n汉字字数:%2个(含全角标点)\r\n英文字符:%3个(不含半角标点)\r\n数字:%4个 符号:%5个")
        .arg(c.total)
        .arg(c.chinese)
        .arg(c.letters)
        .arg(c.digits)
        .arg(c.symbols);
}

void showWordCount(const TextBox& box, LineEnd lineEnd, Prompts& prompts, QWidget* parent)
{
    const CharacterCounts counts = countCharacters(box.rawText(), true, lineEnd);
    prompts.message(parent, wordCountReport(counts), MsgIcon::Information, QStringLiteral("字数统计"));
}
