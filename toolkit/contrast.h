#pragma once
// Colours a reader can tell from what they are drawn on: relative luminance and the contrast ratio
// as WCAG 2 defines them, and the least change to a colour that reaches a ratio.
#include <QColor>

// 0 for black to 1 for white, by how bright the eye sees the colour.
double relativeLuminance(const QColor& color);
// From 1 (the same brightness) to 21 (black on white); the order of the two does not matter.
double contrastRatio(const QColor& a, const QColor& b);
// The colour darkened or lightened, whichever takes less, just enough to reach `ratio` against
// `background`; unchanged when it has that already. Its hue and alpha stay.
QColor readableOn(const QColor& color, const QColor& background, double ratio = 3.0);
