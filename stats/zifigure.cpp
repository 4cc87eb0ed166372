/*
 * Writes a 字数 count in two forms: exactly, with a comma every three digits, or short in tenths of
 * 万 from ten thousand on.
 */
#include "stats/zifigure.h"

QString exactFigure(qint64 zi)
{
    const bool negative = zi < 0;
    QString digits = QString::number(negative ? -zi : zi);
    // 1234567 takes commas at 4 and 1, giving "1,234,567".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString shortFigure(qint64 zi)
{
    if (zi < 10000) return exactFigure(zi);
    // Tenths of 万, cut rather than rounded: 19,999 is 1.9万, not 2万.
    const qint64 tenths = zi / 1000;
    QString out = exactFigure(tenths / 10);
    // 123456 gives 123 tenths, "12.3万"; 120000 gives "12万", with no ".0".
    if (tenths % 10) out += QLatin1Char('.') + QString::number(tenths % 10);
    return out + QStringLiteral("万");
}
