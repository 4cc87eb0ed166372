/*
 * Converts twips to pixels at the primary screen's logical DPI, or at 96 when there is no screen.
 * At 96 DPI, 1440 twips give 96 pixels.
 */
#include "toolkit/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtMath>

namespace {
double dpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}
} // namespace

int twips(int value) { return qRound(value * dpi() / 1440.0); }

QRect twipRect(const QRect& inTwips)
{
    return QRect(twips(inTwips.x()), twips(inTwips.y()), twips(inTwips.width()), twips(inTwips.height()));
}
