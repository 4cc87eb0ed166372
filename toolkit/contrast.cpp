#include "toolkit/contrast.h"

#include <algorithm>
#include <cmath>

namespace {
double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// t = 0 is the colour, t = 1 black or white; in the 8 bits a channel is drawn with, so the ratio
// reached is the one painted.
QColor toward(const QColor& color, bool lighter, double t)
{
    const QColor c = color.toRgb();
    auto move = [&](int channel) { return qRound(lighter ? channel + (255 - channel) * t : channel * (1.0 - t)); };
    return QColor(move(c.red()), move(c.green()), move(c.blue()), c.alpha());
}

// The least step toward black or white that reaches the ratio; -1 when even the end does not.
double leastStep(const QColor& color, const QColor& background, double ratio, bool lighter)
{
    if (contrastRatio(toward(color, lighter, 1.0), background) < ratio) return -1;
    double lo = 0, hi = 1;
    for (int i = 0; i < 24; ++i) {
        const double mid = (lo + hi) / 2;
        if (contrastRatio(toward(color, lighter, mid), background) >= ratio) hi = mid;
        else lo = mid;
    }
    return hi;
}
} // namespace

double relativeLuminance(const QColor& color)
{
    const QColor c = color.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& color, const QColor& background, double ratio)
{
    if (contrastRatio(color, background) >= ratio) return color;
    const double darker = leastStep(color, background, ratio, false);
    const double lighter = leastStep(color, background, ratio, true);
    if (darker < 0 && lighter < 0) {
        // Out of reach (above what black or white gives): the better end.
        return contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? toward(color, false, 1)
                                                                                            : toward(color, true, 1);
    }
    if (lighter < 0 || (darker >= 0 && darker <= lighter)) return toward(color, false, darker);
    return toward(color, true, lighter);
}
