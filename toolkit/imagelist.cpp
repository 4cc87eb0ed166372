#include "toolkit/imagelist.h"

#include <QHash>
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

QIcon windowIcon() { return QIcon(QStringLiteral(":/icons/qinghe.svg")); }
} // namespace ImageList
