#include "toolkit/imagelist.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace ImageList {
QIcon icon(int number)
{
    static QHash<int, QIcon> cache;
    auto it = cache.find(number);
    if (it != cache.end()) return *it;
    QIcon ic(QStringLiteral(":/icons/%1.svg").arg(number, 2, 10, QLatin1Char('0')));
    cache.insert(number, ic);
    return ic;
}

QIcon iconWithSelected(int normal, int selected)
{
    static QHash<int, QIcon> cache;
    const int k = normal * 100 + selected;
    auto it = cache.find(k);
    if (it != cache.end()) return *it;
    QIcon both;
    for (const QSize s : {QSize(16, 16), QSize(32, 32)}) {
        both.addPixmap(icon(normal).pixmap(s), QIcon::Normal);
        both.addPixmap(icon(selected).pixmap(s), QIcon::Selected);
    }
    cache.insert(k, both);
    return both;
}

bool isDark(const QColor& background) { return background.toHsl().lightnessF() < 0.5; }

QIcon iconOn(int number, const QColor& background)
{
    if (!isDark(background)) return icon(number);
    static QHash<int, QIcon> cache;
    auto it = cache.find(number);
    if (it != cache.end()) return *it;
    // The dark variant: every colour keeps its hue with its lightness turned over, so dark
    // outlines become light ones and pale fills dark, and the picture's shape reads as before.
    QIcon variant;
    for (const int side : {16, 24, 32, 48}) {
        QImage image = icon(number).pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (!qAlpha(line[x])) continue;
                float h, sat, l, a;
                QColor::fromRgba(line[x]).getHslF(&h, &sat, &l, &a);
                // Outlines drawn dark come out clearly light; pale fills turn dark beneath them.
                line[x] = QColor::fromHslF(h, sat, l < 0.5f ? 1 - l / 2 : 1 - l, a).rgba();
            }
        }
        variant.addPixmap(QPixmap::fromImage(image));
    }
    cache.insert(number, variant);
    return variant;
}

QIcon windowIcon() { return QIcon(QStringLiteral(":/icons/qinghe.svg")); }
} // namespace ImageList
