/*
 * Lists the three shelves with their captions and places paths on them: placeOf strips the cleaned
 * root and takes the first two names, bookOf keeps them as a book only when something lies below,
 * and BookRef spells the folder and key back.
 */
#include "works/shelves.h"

#include <QDir>

namespace Works {
QList<Shelf> shelves()
{
    return {{kBookShelf, QStringLiteral("个人作品")},
            {kDataShelf, QStringLiteral("写作资料")},
            {kStoryShelf, QStringLiteral("精彩故事")}};
}

ShelfPlace placeOf(const QString& root, const QString& path)
{
    if (root.isEmpty() || path.isEmpty()) return {};
    QString base = QDir::cleanPath(root);
    // The slash keeps root "/r/app" from matching "/r/apps/Book".
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(base)) return {};
    const QStringList parts = clean.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    ShelfPlace place;
    place.shelf = parts.value(0);
    place.top = parts.value(1);
    // Example: root "/r" and "/r/Book/长篇/a.txt" give "Book", "长篇", below true; "/r/Book/长篇" gives
    // below false.
    place.below = parts.size() > 2;
    return place;
}

QString BookRef::folder(const QString& root) const
{
    if (isNull()) return {};
    QString base = QDir::cleanPath(root);
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base + shelf + QLatin1Char('/') + name;
}

QString BookRef::key(QChar separator) const { return isNull() ? QString() : shelf + separator + name; }

BookRef bookOf(const QString& root, const QString& path)
{
    const ShelfPlace place = placeOf(root, path);
    if (!place.below) return {};
    return {place.shelf, place.top};
}
} // namespace Works
