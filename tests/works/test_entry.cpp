// The works as data: what a scanned tree's nodes read as entries, a shelf built in memory reading
// the same, and a chapter's file for odd names.
#include "settings/config.h"
#include "support/testfolder.h"
#include "works/chapters.h"
#include "works/entry.h"
#include "works/node.h"
#include "works/shelftree.h"
#include "works/shelves.h"
#include "works/treeview.h"

#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <functional>

#include <unistd.h>

namespace {
// Maps each Works::Kind to a lowercase word, so that data rows and walk() lines can name kinds as
// plain strings and a wrong kind shows up in a readable diff.
QString kindName(Works::Kind kind)
{
    switch (kind) {
    case Works::Kind::Shelf: return QStringLiteral("shelf");
    case Works::Kind::Book: return QStringLiteral("book");
    case Works::Kind::Volume: return QStringLiteral("volume");
    case Works::Kind::Chapter: return QStringLiteral("chapter");
    }
    // Reached only for a value outside the four enumerators handled above; such a value reads as
    // the empty string.
    return {};
}

// Every entry below a shelf in order, as "kind fullPath -> filePath (above)", the shelf's folder cut
// off the paths.
QStringList walk(const Works::Entry& shelf)
{
    // The shelf's tag is its folder. Cutting that many characters off every filePath leaves the
    // part below the shelf with its leading '/', e.g. "/长河/尾声.txt", so the expected lists do not
    // depend on where the temporary folder lives.
    const QString folder = shelf.tag();
    QStringList out;
    // Depth-first: each entry is listed before its children, in entryAt order, so the list follows
    // the order the tree shows. A std::function is used because a lambda cannot name itself to
    // recurse.
    std::function<void(const Works::Entry&)> visit = [&](const Works::Entry& e) {
        QString line = kindName(e.kind()) + QLatin1Char(' ') + e.fullPath() + QStringLiteral(" -> ")
                       + e.filePath().mid(folder.size());
        // The expected lists show entries right under the shelf without this suffix, so their
        // above() must be null rather than the shelf itself.
        if (e.above()) line += QStringLiteral(" (in %1)").arg(e.above()->name());
        if (e.isMisencoded()) line += QStringLiteral(" misencoded");
        out << line;
        for (int i = 0; i < e.entryCount(); ++i) visit(*e.entryAt(i));
    };
    // The shelf itself is not listed, only what lies below it.
    for (int i = 0; i < shelf.entryCount(); ++i) visit(*shelf.entryAt(i));
    return out;
}

// Linear search in pre-order over every item. It returns the first item whose full path matches,
// or null when none does. The const_cast is needed only because QTreeWidgetItemIterator takes a
// non-const tree; nothing is changed through it.
const QTreeWidgetItem* nodeAt(const QTreeWidget& tree, const QString& fullPath)
{
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it)
        if (Node::fullPath(*it) == fullPath) return *it;
    return nullptr;
}
} // namespace

// Checks the Works::Entry view of the works four ways: entries of a scanned tree, PlainEntry
// shelves built in memory, entries read by readBook, and the path helpers chapterFile,
// chapterText, chaptersUnder, placeOf and bookOf.
class TestEntry : public QObject {
    Q_OBJECT
private slots:
    void scannedNodesReadAsEntries_data();
    void scannedNodesReadAsEntries();
    void plainShelfReadsAsTheScannedOne();
    void shelfEntryFollowsTheTree();
    void chapterFileForOddNames_data();
    void chapterFileForOddNames();
    void bookReadAsTheTreeShowsIt();
    void chaptersUnderAnEntry();
    void outlinesLeftOutUnlessChosen_data();
    void outlinesLeftOutUnlessChosen();
    void bookOfAPath_data();
    void bookOfAPath();
};

// Each row gives a path to create under Book (a trailing '/' means a folder, otherwise a file),
// the expected backslash-joined full path, the expected kind, and the expected file relative to
// Book.
void TestEntry::scannedNodesReadAsEntries_data()
{
    QTest::addColumn<QString>("onDisk");
    QTest::addColumn<QString>("fullPath");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("book") << "书/"
                          << "书"
                          << "book"
                          << "书";
    QTest::newRow("volume") << "书/卷/"
                            << "书\\卷"
                            << "volume"
                            << "书/卷";
    QTest::newRow("volume in volume") << "书/卷/分卷/"
                                      << "书\\卷\\分卷"
                                      << "volume"
                                      << "书/卷/分卷";
    QTest::newRow("chapter in book") << "书/楔子.txt"
                                     << "书\\楔子"
                                     << "chapter"
                                     << "书/楔子.txt";
    QTest::newRow("chapter in volume") << "书/卷/第一章.txt"
                                       << "书\\卷\\第一章"
                                       << "chapter"
                                       << "书/卷/第一章.txt";
    QTest::newRow("chapter on the shelf") << "散篇.txt"
                                          << "散篇"
                                          << "chapter"
                                          << "散篇.txt";
    // 草稿箱 is a book when it sits on the shelf and a volume inside a book, the same as any other
    // folder name.
    QTest::newRow("draft box") << "草稿箱/"
                               << "草稿箱"
                               << "book"
                               << "草稿箱";
    QTest::newRow("draft box in a book") << "书/草稿箱/"
                                         << "书\\草稿箱"
                                         << "volume"
                                         << "书/草稿箱";
    // Only one ".txt" is dropped, so "附录.txt.txt" reads as the chapter "附录.txt" while its file
    // keeps both suffixes.
    QTest::newRow("name ending .txt") << "书/附录.txt.txt"
                                      << "书\\附录.txt"
                                      << "chapter"
                                      << "书/附录.txt.txt";
    QTest::newRow("outside the BMP") << "书/𠀀字.txt"
                                     << "书\\𠀀字"
                                     << "chapter"
                                     << "书/𠀀字.txt";
    // Leading and trailing spaces and the inner dot all survive into the full path.
    QTest::newRow("dots and spaces") << "书/ 第1.5章 .txt"
                                     << "书\\ 第1.5章 "
                                     << "chapter"
                                     << "书/ 第1.5章 .txt";
}

void TestEntry::scannedNodesReadAsEntries()
{
    QFETCH(QString, onDisk);
    QFETCH(QString, fullPath);
    QFETCH(QString, kind);
    QFETCH(QString, file);
    TestFolder f;
    // The trailing slash decides between making a folder and writing a one-byte file.
    if (onDisk.endsWith(QLatin1Char('/'))) f.mkdir(QStringLiteral("Book/") + onDisk);
    else f.write(QStringLiteral("Book/") + onDisk, "x");
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path(QStringLiteral("Book")));

    // The entry is reached through the node at the expected full path, so a null here means either
    // that no node has that path or that the node has no entry.
    const Works::Entry* entry = Node::entry(nodeAt(tree, fullPath));
    QVERIFY(entry);
    QCOMPARE(kindName(entry->kind()), kind);
    QCOMPARE(entry->fullPath(), fullPath);
    // filePath is absolute. For a chapter it keeps the ".txt" that is on disk; for a book or
    // volume it is the folder itself.
    QCOMPARE(entry->filePath(), f.path(QStringLiteral("Book/") + file));
    // The chapter's file is the one on disk.
    QVERIFY(QFileInfo::exists(entry->filePath()));
    // Node::item reverses Node::entry: the entry leads back to the very same tree item.
    QCOMPARE(Node::item(entry), nodeAt(tree, fullPath));
    QCOMPARE(tree.shelfEntry().tag(), f.path(QStringLiteral("Book")));
}

// A PlainEntry shelf built only from add calls must read exactly like the scanned tree, including
// file paths, full paths and parents. The chapter files here are empty and the volume 空卷 has no
// chapters, yet all of them are still listed.
void TestEntry::plainShelfReadsAsTheScannedOne()
{
    TestFolder f;
    f.write("Book/长河/第一卷/第十二章.txt", "");
    f.write("Book/长河/第一卷/第二章.txt", "");
    f.write("Book/长河/尾声.txt", "");
    f.mkdir("Book/长河/空卷");
    f.write("Book/短篇.txt", "");
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));

    using Works::Kind;
    // In the order the scan shows: 短篇 before 长河, 第二章 before 第十二章.
    const auto shelf = Works::PlainEntry::shelf(f.path("Book"));
    // add returns a reference to the new child, so volumes and chapters can be hung under it.
    // Chapters are added by bare name; the ".txt" in their file path comes from the entry.
    shelf->add(Kind::Chapter, QStringLiteral("短篇"));
    Works::PlainEntry& book = shelf->add(Kind::Book, QStringLiteral("长河"));
    Works::PlainEntry& volume = book.add(Kind::Volume, QStringLiteral("第一卷"));
    volume.add(Kind::Chapter, QStringLiteral("第二章"));
    volume.add(Kind::Chapter, QStringLiteral("第十二章"));
    book.add(Kind::Volume, QStringLiteral("空卷"));
    book.add(Kind::Chapter, QStringLiteral("尾声"));

    // The same expected list is checked against both the PlainEntry shelf and the scanned tree, so
    // the two must agree line for line.
    const QStringList expected{
        "chapter 短篇 -> /短篇.txt",
        "book 长河 -> /长河",
        "volume 长河\\第一卷 -> /长河/第一卷 (in 长河)",
        "chapter 长河\\第一卷\\第二章 -> /长河/第一卷/第二章.txt (in 第一卷)",
        "chapter 长河\\第一卷\\第十二章 -> /长河/第一卷/第十二章.txt (in 第一卷)",
        "volume 长河\\空卷 -> /长河/空卷 (in 长河)",
        "chapter 长河\\尾声 -> /长河/尾声.txt (in 长河)",
    };
    QCOMPARE(walk(*shelf), expected);
    QCOMPARE(walk(tree.shelfEntry()), expected);
}

void TestEntry::shelfEntryFollowsTheTree()
{
    TestFolder f;
    f.write("Book/书/甲.txt", "");
    f.write("Book/书/乙.txt", "");
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    // A reference is held, not a copy, so every later change to the tree must show through it.
    const Works::Entry& shelf = tree.shelfEntry();
    QCOMPARE(shelf.kind(), Works::Kind::Shelf);
    QCOMPARE(shelf.entryCount(), 1);

    // Not a copy: a node a command adds, misencoded or removed is seen at once.
    QTreeWidgetItem* book = tree.topLevelItem(0);
    // The new node is given an empty key, and its tag is then set by hand. Its file "/书/丙.txt" is
    // derived from that tag plus ".txt". After the node is appended, child(0) is 甲 and child(1) is
    // 乙, so deleting child(1) leaves 甲 (now misencoded) followed by 丙.
    QTreeWidgetItem* fresh = Node::add(&tree, book, QString(), QStringLiteral("丙"), Node::Chapter);
    Node::setTag(fresh, Node::tag(book) + QStringLiteral("/丙"));
    Node::setMisencoded(book->child(0), true);
    delete book->child(1);
    QCOMPARE(walk(shelf), (QStringList{"book 书 -> /书", "chapter 书\\甲 -> /书/甲.txt (in 书) misencoded",
                                       "chapter 书\\丙 -> /书/丙.txt (in 书)"}));

    // An item that is no node of the works is no entry.
    QTreeWidgetItem stranger;
    // An item that was not added through Node, a null item and the shelf entry (which has no item
    // of its own) all map to null.
    QVERIFY(!Node::entry(&stranger));
    QVERIFY(!Node::entry(nullptr));
    QVERIFY(!Node::item(nullptr));
    QVERIFY(!Node::item(&shelf));

    // After clear, the reference held above still refers to a shelf that is now empty and has no
    // folder.
    tree.clear();
    QCOMPARE(shelf.entryCount(), 0);
    QCOMPARE(shelf.tag(), QString());
}

// Names that could trip a reader that strips or guesses extensions: a name already ending ".txt",
// inner dots, a trailing dot, surrounding spaces, a character outside the BMP as the last one, a
// single letter, and a leading dot.
void TestEntry::chapterFileForOddNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "第一章";
    QTest::newRow("ends .txt") << "附录.txt";
    QTest::newRow("dots") << "第1.5章";
    QTest::newRow("trailing dot") << "完.";
    QTest::newRow("spaces") << " 序 ";
    QTest::newRow("outside the BMP at the end") << "古字𠀀";
    QTest::newRow("one letter") << "a";
    QTest::newRow("leading dot") << ".札记";
}

void TestEntry::chapterFileForOddNames()
{
    QFETCH(QString, name);
    // chapterFile always appends ".txt", even to a name that already ends in ".txt" or a dot.
    const QString file = Works::chapterFile(QStringLiteral("/书/") + name);
    QCOMPARE(file, QStringLiteral("/书/") + name + QStringLiteral(".txt"));
    // The scan names the chapter back from its file: the round trip keeps every character.
    QCOMPARE(Works::chapterText(QFileInfo(file).fileName()), name);
    const auto shelf = Works::PlainEntry::shelf(QStringLiteral("/书架"));
    // A PlainEntry chapter's filePath must agree with chapterFile applied to the shelf path plus
    // the chapter name.
    QCOMPARE(shelf->add(Works::Kind::Chapter, name).filePath(), Works::chapterFile(QStringLiteral("/书架/") + name));
}

// readBook reads a single book from disk and must list it exactly as the scanned tree shows it.
// The files on disk include a non-.txt cover, a hidden chapter, a save leftover beside its
// chapter, an empty volume, a GBK-named volume, a link to the book itself and a link into the Data
// shelf.
void TestEntry::bookReadAsTheTreeShowsIt()
{
    TestFolder f;
    for (const char* file : {"Book/长篇/第十章.txt", "Book/长篇/第2章.txt", "Book/长篇/卷一/第一章.txt",
                             "Book/长篇/.札记.txt", "Book/长篇/封面.jpg", "Book/长篇/第2章.txt.AyqbsA"})
        f.write(QString::fromUtf8(file), "x");
    f.mkdir("Book/长篇/空卷");
    // The target of the 资料 link below, so that the link resolves to a real folder.
    f.mkdir("Data/长篇");
    // A volume named in code page 936 (第二卷), a link back into the book and one to another shelf.
    f.writeBytesNamed("Book/" + QByteArrayLiteral("长篇/") + gbk(QStringLiteral("第二卷")) + "/第三章.txt", "x");
    // The link to "." loops back into the book, so readBook has to stop somewhere and stop at the
    // same point the scan does.
    QVERIFY(::symlink(".", QFile::encodeName(f.path("Book/长篇/回")).constData()) == 0);
    QVERIFY(::symlink("../../Data", QFile::encodeName(f.path("Book/长篇/资料")).constData()) == 0);
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));

    // The result is a shelf entry whose only child is the named book, read from the folder under
    // the given shelf.
    const auto shelf = Works::readBook(f.root(), f.path("Book"), QStringLiteral("长篇"));
    QCOMPARE(walk(*shelf), walk(tree.shelfEntry()));
    // The GBK-named volume reads as 第二卷 and flags its chapter as misencoded. On failure, the
    // message prints the whole walk joined by '|'.
    QVERIFY2(walk(*shelf).contains("chapter 长篇\\第二卷\\第三章 -> /长篇/第二卷/第三章.txt (in 第二卷) misencoded"),
             qPrintable(walk(*shelf).join('|')));
    // A book that does not exist gives an empty shelf rather than null; the pointer is
    // dereferenced at once.
    QCOMPARE(Works::readBook(f.root(), f.path("Book"), QStringLiteral("短篇"))->entryCount(), 0);
}

void TestEntry::chaptersUnderAnEntry()
{
    TestFolder f;
    f.write("Book/长篇/第二章.txt", "x");
    f.write("Book/长篇/第一卷/第一章.txt", "x");
    f.writeBytesNamed("Book/" + QByteArrayLiteral("长篇/") + gbk(QStringLiteral("第三卷")) + "/第三章.txt", "x");
    const auto shelf = Works::readBook(f.root(), f.path("Book"), QStringLiteral("长篇"));
    const Works::Entry* book = shelf->entryAt(0);
    QVERIFY(book);
    // Formats each chapter as its title, its path below the Book folder, and " left out" when
    // leftOut is non-empty.
    const auto lines = [&f](const QList<Works::ChapterRef>& chapters) {
        QStringList out;
        for (const Works::ChapterRef& c : chapters)
            out << c.title + QStringLiteral(" -> ") + c.path.mid(f.path("Book").size())
                       + (c.leftOut.isEmpty() ? QString() : QStringLiteral(" left out"));
        return out;
    };
    // The default titles are full paths from the book down. Only the chapter under the GBK-named
    // volume carries a non-empty leftOut.
    QCOMPARE(lines(Works::chaptersUnder(book)),
             QStringList({"长篇\\第一卷\\第一章 -> /长篇/第一卷/第一章.txt", "长篇\\第二章 -> /长篇/第二章.txt",
                          "长篇\\第三卷\\第三章 -> /长篇/第三卷/第三章.txt left out"}));
    // BelowEntry titles are relative to the entry the listing starts from, which here is the book.
    QCOMPARE(lines(Works::chaptersUnder(book, Works::Titles::BelowEntry)),
             QStringList({"第一卷\\第一章 -> /长篇/第一卷/第一章.txt", "第二章 -> /长篇/第二章.txt",
                          "第三卷\\第三章 -> /长篇/第三卷/第三章.txt left out"}));
    // Starting from the shelf, BelowEntry titles already begin with the book's name, so they equal
    // the book's default titles.
    QCOMPARE(Works::chaptersUnder(shelf.get(), Works::Titles::BelowEntry), Works::chaptersUnder(book));
    // A null entry gives an empty list.
    QVERIFY(Works::chaptersUnder(nullptr).isEmpty());
}

// Each row gives the shelf folder's name, the path of the starting entry, and the titles expected
// with Outlines::LeftOut and with the default.
void TestEntry::outlinesLeftOutUnlessChosen_data()
{
    QTest::addColumn<QString>("shelf");
    QTest::addColumn<QString>("entry"); // the entry the tool starts from, below the shelf; empty for it
    QTest::addColumn<QStringList>("leftOut");
    QTest::addColumn<QStringList>("takenIn");
    // Every chapter of the book, in the order the entries are added below: the chapters under 细纲,
    // the 大纲 chapter, the chapter under the 大纲 folder, and the look-alikes around them.
    const QStringList all = {"书\\人物\\林远", "书\\细纲\\第一卷\\第1章", "书\\细纲\\楔子",
                             "书\\大纲",       "书\\大纲\\另一份",        "书\\细纲笔记"};
    // With LeftOut, only the 细纲 subtree and the 大纲 chapter drop out; 人物, the 大纲 folder and 细纲笔记
    // stay in.
    const QStringList kept = {"书\\人物\\林远", "书\\大纲\\另一份", "书\\细纲笔记"};
    QTest::newRow("a book on the Data shelf") << "Data"
                                              << "书" << kept << all;
    QTest::newRow("the whole Data shelf") << "Data"
                                          << "" << kept << all;
    // Starting at 细纲 or below it, the outline chapters are taken in even with LeftOut.
    QTest::newRow("the 细纲 folder chosen") << "Data"
                                            << "书\\细纲" << QStringList{"书\\细纲\\第一卷\\第1章", "书\\细纲\\楔子"}
                                            << QStringList{"书\\细纲\\第一卷\\第1章", "书\\细纲\\楔子"};
    QTest::newRow("a volume of the 细纲 chosen")
        << "Data"
        << "书\\细纲\\第一卷" << QStringList{"书\\细纲\\第一卷\\第1章"} << QStringList{"书\\细纲\\第一卷\\第1章"};
    QTest::newRow("the 大纲 chosen") << "Data"
                                     << "书\\大纲" << QStringList{"书\\大纲"} << QStringList{"书\\大纲"};
    // On the Book shelf the same names are ordinary chapters, so LeftOut drops nothing.
    QTest::newRow("the works shelf has no outline") << "Book"
                                                    << "书" << all << all;
}

// A book's 大纲 and 细纲 on the Data shelf, left out of what the book tools go through unless the
// entry chosen is one of them; the same names elsewhere are chapters as any other.
void TestEntry::outlinesLeftOutUnlessChosen()
{
    QFETCH(QString, shelf);
    QFETCH(QString, entry);
    QFETCH(QStringList, leftOut);
    QFETCH(QStringList, takenIn);
    // No disk is touched. Only the shelf path's last name, Data or Book, differs between rows.
    auto works = Works::PlainEntry::shelf(QStringLiteral("/app/") + shelf);
    Works::PlainEntry& book = works->add(Works::Kind::Book, QStringLiteral("书"));
    book.add(Works::Kind::Volume, QStringLiteral("人物")).add(Works::Kind::Chapter, QStringLiteral("林远"));
    Works::PlainEntry& outlines = book.add(Works::Kind::Volume, QStringLiteral("细纲"));
    outlines.add(Works::Kind::Volume, QStringLiteral("第一卷")).add(Works::Kind::Chapter, QStringLiteral("第1章"));
    outlines.add(Works::Kind::Chapter, QStringLiteral("楔子"));
    book.add(Works::Kind::Chapter, QStringLiteral("大纲"));
    // A folder named as the 大纲 is no 大纲, nor is a name that starts as the 细纲's.
    book.add(Works::Kind::Volume, QStringLiteral("大纲")).add(Works::Kind::Chapter, QStringLiteral("另一份"));
    book.add(Works::Kind::Chapter, QStringLiteral("细纲笔记"));

    const Works::Entry* start = works.get();
    // The walk descends from the shelf name by name; an empty entry leaves start at the shelf.
    for (const QString& name : entry.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        const Works::Entry* found = nullptr;
        for (int i = 0; i < start->entryCount() && !found; ++i)
            // "大纲" names the chapter here, not the folder of that name.
            if (start->entryAt(i)->name() == name && (start->entryAt(i)->isChapter() || name != QStringLiteral("大纲")))
                found = start->entryAt(i);
        QVERIFY2(found, qPrintable(name));
        start = found;
    }
    const auto titles = [](const QList<Works::ChapterRef>& chapters) {
        QStringList out;
        for (const Works::ChapterRef& c : chapters) out << c.title;
        return out;
    };
    // FromBook titles run from the book down, which is why the expected strings begin with "书\".
    QCOMPARE(titles(Works::chaptersUnder(start, Works::Titles::FromBook, Works::Outlines::LeftOut)), leftOut);
    // The default outline setting takes every chapter in, whatever the shelf.
    QCOMPARE(titles(Works::chaptersUnder(start)), takenIn);
}

// The place column is "shelf|top|below", with below printed as 0 or 1. The book column is
// "shelf/top", and only when the path lies below a top-level entry.
void TestEntry::bookOfAPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("place"); // shelf|top|below
    QTest::addColumn<QString>("book");  // Book/长篇, or empty
    QTest::newRow("chapter in a book") << "/app/Book/长篇/第一章.txt"
                                       << "Book|长篇|1"
                                       << "Book/长篇";
    QTest::newRow("chapter in a volume") << "/app/Book/长篇/卷一/第一章.txt"
                                         << "Book|长篇|1"
                                         << "Book/长篇";
    QTest::newRow("card") << "/app/Data/长篇/人物/林远.txt"
                          << "Data|长篇|1"
                          << "Data/长篇";
    // The book's own folder is not below it, so it yields no book.
    QTest::newRow("the book's folder") << "/app/Book/长篇"
                                       << "Book|长篇|0"
                                       << "";
    // A chapter directly on the shelf is a top entry named with its extension, and it belongs to
    // no book.
    QTest::newRow("chapter on the shelf") << "/app/Book/散篇.txt"
                                          << "Book|散篇.txt|0"
                                          << "";
    QTest::newRow("a shelf") << "/app/Story"
                             << "Story||0"
                             << "";
    // The path is cleaned before it is split, so "//", "短篇/.." and "." all collapse to Book/长篇.
    QTest::newRow("not cleaned") << "/app//Book/短篇/../长篇/./第一章.txt"
                                 << "Book|长篇|1"
                                 << "Book/长篇";
    QTest::newRow("outside") << "/elsewhere/Book/长篇/第一章.txt"
                             << "||0"
                             << "";
    // The root has to match up to a separator; "/application" does not lie inside "/app".
    QTest::newRow("the folder's name as a prefix only") << "/application/Book/长篇/第一章.txt"
                                                        << "||0"
                                                        << "";
    // Climbing above the root with ".." puts the path outside it, even though the rest looks like
    // a book.
    QTest::newRow("up and out") << "/app/../Book/长篇/第一章.txt"
                                << "||0"
                                << "";
    QTest::newRow("nothing") << ""
                             << "||0"
                             << "";
}

void TestEntry::bookOfAPath()
{
    QFETCH(QString, path);
    QFETCH(QString, place);
    QFETCH(QString, book);
    // A root with or without a trailing slash must give the same results.
    for (const QString& root : {QStringLiteral("/app"), QStringLiteral("/app/")}) {
        const Works::ShelfPlace p = Works::placeOf(root, path);
        QCOMPARE(QStringLiteral("%1|%2|%3").arg(p.shelf, p.top).arg(int(p.below)), place);
        const Works::BookRef b = Works::bookOf(root, path);
        QCOMPARE(b.key(QLatin1Char('/')), book);
        // key joins the shelf and top with the given separator; an empty BookRef gives an empty
        // key.
        QCOMPARE(b.key(QLatin1Char('\\')), QString(book).replace(QLatin1Char('/'), QLatin1Char('\\')));
        // folder is absolute and built on the root; an empty BookRef gives an empty folder.
        QCOMPARE(b.folder(root), book.isEmpty() ? QString() : QStringLiteral("/app/") + book);
    }
}

QTEST_MAIN(TestEntry)
#include "test_entry.moc"
