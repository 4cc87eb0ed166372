#pragma once
// The shelves and where a path lies on them. The application folder holds three shelves, each a
// folder named by its key; a folder directly in a shelf is a book. A path's book is found here
// only; what stored files call a book (the statistics' "Book/长篇", the ignored words' "Book\长篇",
// the cards' "长篇") is spelled from it.
#include <QList>
#include <QString>

namespace Works {
// The shelves' folders, as config.ini and the tabs name them.
inline const QString kBookShelf = QStringLiteral("Book");   // 个人作品
inline const QString kDataShelf = QStringLiteral("Data");   // 写作资料
inline const QString kStoryShelf = QStringLiteral("Story"); // 精彩故事
// The folder of a book on the Data shelf that holds its chapters' 细纲 (the outline's own, no kind
// of setting card).
inline const QString kOutlineFolder = QStringLiteral("细纲");
// The chapter of a book on the Data shelf that is its 大纲 (大纲.txt).
inline const QString kOutlineChapter = QStringLiteral("大纲");
struct Shelf {
    QString key;     // its folder
    QString caption; // its tab
};
// The three, in the order the tabs show them.
QList<Shelf> shelves();

// Where a path lies below the application folder: the first name (a shelf's folder), the second
// (a book, or what lies on the shelf itself) and whether anything of the path lies below that.
struct ShelfPlace {
    QString shelf;
    QString top;
    bool below = false;
};
// Empty names for a path outside root; paths are compared as written, cleaned.
ShelfPlace placeOf(const QString& root, const QString& path);

// A book: a folder directly in a shelf.
struct BookRef {
    QString shelf; // the shelf's folder name, "Book"
    QString name;  // the book's folder name, "长篇"
    bool isNull() const { return name.isEmpty(); }
    // The book's folder: root/Book/长篇.
    QString folder(const QString& root) const;
    // The shelf and the book joined by separator: "Book/长篇", "Book\长篇"; empty for no book.
    QString key(QChar separator) const;
};
// The book a path lies in (a chapter, or anything below the book's folder); null for the book's
// folder itself, for what lies on a shelf itself and for a path outside the shelves.
BookRef bookOf(const QString& root, const QString& path);
} // namespace Works
