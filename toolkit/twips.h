#pragma once
// Window geometry in twips (1/1440 inch), converted at the screen's logical resolution.
#include <QRect>

int twips(int value);
// A rectangle given in twips (left, top, width, height), each converted on its own, in pixels.
QRect twipRect(const QRect& inTwips);
