/*
 * Gives the matcher its view of characters. isFiller tests a fixed set of code points. fold
 * lowercases ASCII, maps full-width ASCII to half-width, and otherwise looks the code point up in
 * the sorted kT2s table. key applies both to a UTF-16 string, decoding surrogate pairs as it goes.
 */
#include "match/fold.h"

#include <algorithm>
#include <iterator>

namespace {

struct Pair {
    char32_t from;
    char32_t to;
};

// Sorted by from.
constexpr Pair kT2s[] = {
#include "match/t2s.inc"
};

} // namespace

namespace Fold {

bool isFiller(char32_t c)
{
    switch (c) {
    case U' ':
    case U'\t':
    case 0x00A0:
    case 0x3000:
    case U'*':
    case U'.':
    case U'_':
    case 0x00B7:
    case 0x30FB:
    case 0x2022:
    case 0x2027:
    case 0xFF0A:
    case 0xFF0E:
    case 0xFF3F:
    case 0xFF65:
    case 0x200B:
    case 0x200C:
    case 0x200D:
    case 0x2060:
    case 0xFEFF:
    case 0x00AD: return true;
    default: return false;
    }
}

char32_t fold(char32_t c)
{
    // ASCII only changes case.
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    if (c >= 0xFF01 && c <= 0xFF5E) {
        // U+FF01..U+FF5E shift down to 0x21..0x7E and are then lowercased: U+FF21 becomes 0x41,
        // then 'a'.
        c -= 0xFEE0;
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    }
    // Code points below the first table entry skip the search.
    if (c < std::begin(kT2s)->from) return c;
    auto it =
        std::lower_bound(std::begin(kT2s), std::end(kT2s), c, [](const Pair& p, char32_t v) { return p.from < v; });
    return (it != std::end(kT2s) && it->from == c) ? it->to : c;
}

QString key(QStringView word)
{
    QString out;
    out.reserve(word.size());
    for (qsizetype i = 0; i < word.size();) {
        char32_t c = word[i].unicode();
        qsizetype units = 1;
        // An unpaired surrogate is taken as it stands.
        if (word[i].isHighSurrogate() && i + 1 < word.size() && word[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(word[i], word[i + 1]);
            units = 2;
        }
        i += units;
        if (isFiller(c) || c == U'\r' || c == U'\n') continue;
        const char32_t f = fold(c);
        // A folded result beyond the BMP is written back as a surrogate pair.
        if (QChar::requiresSurrogates(f)) {
            out.append(QChar(QChar::highSurrogate(f)));
            out.append(QChar(QChar::lowSurrogate(f)));
        } else {
            out.append(QChar(char16_t(f)));
        }
    }
    return out;
}

} // namespace Fold
