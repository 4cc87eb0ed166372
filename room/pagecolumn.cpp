/*
 * Computes a column's width as chars times one 汉字's advance plus extra, then keeps the centred
 * side margin at least least, at most half of inner minus four line heights, and never negative.
 */
#include "room/pagecolumn.h"

#include <QFontMetrics>

#include <algorithm>

int PageColumn::width(int chars, const QFont& font, int extra)
{
    return chars * QFontMetrics(font).horizontalAdvance(QChar(0x6C49)) + extra;
}

int PageColumn::sideMargin(int inner, int chars, int least, const QFont& font, int extra)
{
    int side = least;
    if (chars > 0) side = std::max(least, (inner - width(chars, font, extra)) / 2);
    return std::max(0, std::min(side, (inner - 4 * QFontMetrics(font).height()) / 2));
}
