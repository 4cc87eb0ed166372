/*
 * Rewrites names for sorting: each run of Chinese numerals becomes decimal digits, and one shared
 * collator compares the results. The header's template builds a collation key from each rewritten
 * name once, then sorts by it. A run with no unit character is spelled digit by digit. A run with
 * units is read as a number, capped at eighteen nines.
 */
#include "works/treeorder.h"

#include <QLocale>

namespace {
// Gives 0 to 9 for a digit character and -1 for anything else, since indexOf returns -1 when the
// character is absent.
int chineseDigit(QChar c)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    if (c == QChar(0x3007)) return 0; // 〇
    if (c == QChar(0x4E24)) return 2; // 两
    return int(digits.indexOf(c));
}

// Gives the multiplier, or 0 for a non-unit character; sortName uses that 0 as false.
qint64 chineseUnit(QChar c)
{
    switch (c.unicode()) {
    case 0x5341: return 10;        // 十
    case 0x767E: return 100;       // 百
    case 0x5343: return 1000;      // 千
    case 0x4E07: return 10000;     // 万
    case 0x4EBF: return 100000000; // 亿
    default: return 0;
    }
}

constexpr qint64 kNumeralLimit = 999'999'999'999'999'999; // 18 digits

// Caps the result at kNumeralLimit both on signed overflow and past eighteen nines, so each later
// step keeps its input in range.
qint64 saturatedAdd(qint64 a, qint64 b)
{
    qint64 r = 0;
    return __builtin_add_overflow(a, b, &r) || r > kNumeralLimit ? kNumeralLimit : r;
}

qint64 saturatedMul(qint64 a, qint64 b)
{
    qint64 r = 0;
    return __builtin_mul_overflow(a, b, &r) || r > kNumeralLimit ? kNumeralLimit : r;
}

} // namespace

namespace Works {
QString sortName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        qsizetype j = i;
        bool units = false;
        while (j < name.size() && (chineseDigit(name[j]) >= 0 || chineseUnit(name[j]))) {
            units = units || chineseUnit(name[j]);
            ++j;
        }
        if (j == i) {
            out += name[i++];
            continue;
        }
        // Without units, 二〇一三 becomes "2013", keeping any leading zeros.
        if (!units) { // 二〇一三: digit by digit
            for (qsizetype k = i; k < j; ++k) out += QChar(u'0' + chineseDigit(name[k]));
        } else {
            // Runs like 一亿亿亿 name numbers past 64 bits; those all count as the largest value.
            // 万 scales what stands since the last 亿 (三亿二千万), 亿 everything before it (一万亿).
            qint64 total = 0, wan = 0, section = 0, number = 0;
            // Trace of 三亿二千万: 三 sets number 3, 亿 makes total 300000000, 二千 makes section 2000, 万
            // makes wan 20000000, and the final sum is 320000000.
            for (qsizetype k = i; k < j; ++k) {
                const int d = chineseDigit(name[k]);
                const qint64 unit = chineseUnit(name[k]);
                if (d >= 0) number = d;
                else if (unit < 10000) {
                    // A unit with no digit before it counts once, so 十二 reads as 10 + 2 = 12.
                    section = saturatedAdd(section, (number ? number : 1) * unit);
                    number = 0;
                } else if (unit == 10000) {
                    wan = saturatedMul(saturatedAdd(saturatedAdd(wan, section), number), unit);
                    section = number = 0;
                } else {
                    total = saturatedMul(saturatedAdd(saturatedAdd(saturatedAdd(total, wan), section), number), unit);
                    wan = section = number = 0;
                }
            }
            out += QString::number(saturatedAdd(saturatedAdd(saturatedAdd(total, wan), section), number));
        }
        i = j;
    }
    return out;
}

const QCollator& treeCollation()
{
    // Listings on Linux come in no useful order; authors expect 第2章 before 第10章.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

void sortAsTree(QStringList& names)
{
    std::vector<QString> items(names.begin(), names.end());
    sortAsTree(items, [](const QString& name) -> const QString& { return name; });
    names = QStringList(items.begin(), items.end());
}
} // namespace Works
