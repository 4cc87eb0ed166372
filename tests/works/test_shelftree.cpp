// LoadShelfTree: order, node kinds, tags, full paths, the Draft key and the selection; and
// RelistChangedFolders, which brings a listed tree in line with folders changed since.
#include "settings/config.h"
#include "support/testfolder.h"
#include "works/node.h"
#include "works/shelftree.h"
#include "works/treeview.h"

#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

namespace {
// One line per node, in pre-order and indented two spaces per depth: the text, a colon, then
// Node::image. Comparing these lists checks order, nesting and each node's image number together.
QStringList outline(const QTreeWidget& tree)
{
    QStringList out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int depth) {
        out << QString(depth * 2, QLatin1Char(' ')) + n->text(0) + QLatin1Char(':') + QString::number(Node::image(n));
        for (int i = 0; i < n->childCount(); ++i) walk(n->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i), 0);
    return out;
}

// Every node's outline line with its Tag.
QStringList withTags(const QTreeWidget& tree)
{
    QStringList out;
    // Each line is the full path followed by the tag, in pre-order, so a mismatch shows which
    // node's folder or file path differs.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it)
        out << Node::fullPath(*it) + QStringLiteral(" -> ") + Node::tag(*it);
    return out;
}

// Same linear search as in the entry tests, but returning a mutable item that the tests hold on to
// or change.
QTreeWidgetItem* nodeAt(const QTreeWidget& tree, const QString& fullPath)
{
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it)
        if (Node::fullPath(*it) == fullPath) return *it;
    return nullptr;
}

void writeLast(const TestFolder& f, const QString& path)
{
    // The settings file is written as GBK bytes with CRLF line ends; selectsLastOpened shows the
    // scan reading the backslash full path stored under 最后打开.
    f.write("config.ini", gbk(QStringLiteral("[config]\r\n最后打开=%1\r\n").arg(path)));
}
} // namespace

// Checks LoadShelfTree's order, kinds, tags, selection and settings reads, sortName's numeral
// runs, and RelistChangedFolders against a fresh scan.
class TestShelfTree : public QObject {
    Q_OBJECT
private slots:
    void missingShelfGivesEmptyTree();
    void kindsTagsAndOrder();
    void foldersFirstThenTheirContents();
    void chapterTextLosesFourCharacters_data();
    void chapterTextLosesFourCharacters();
    void hiddenFilesShow();
    void draftKeyOnOneNodeOnly();
    void selectsLastOpened_data();
    void selectsLastOpened();
    void duplicateNamesLaterWins();
    void readsSettingsOncePerScan();
    void rescanReplacesTree();
    void scanStartedDuringScanWins();
    void nonUtf8NamesDoNotFail();
    void numeralRuns_data();
    void numeralRuns();
    void hugeNumeralsSortLast();
    void relistBringsChangedFoldersInLine_data();
    void relistBringsChangedFoldersInLine();
    void relistKeepsOpenChapterAndNodesWithoutFile();
};

void TestShelfTree::missingShelfGivesEmptyTree()
{
    TestFolder f;
    TreeView tree;
    // A node left over from before must be cleared even though the shelf folder is missing.
    Node::add(&tree, nullptr, QString(), QStringLiteral("old"), Node::Book);
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    QCOMPARE(tree.topLevelItemCount(), 0);
    // The scan does not create the missing shelf folder.
    QVERIFY(!f.exists("Book"));
}

// The test expects image 13 for a book, 15 for a volume and 17 for a chapter. A chapter's tag is
// its path without ".txt". With no last-opened setting, nothing is selected.
void TestShelfTree::kindsTagsAndOrder()
{
    TestFolder f;
    f.write("Book/书/卷/章.txt", "x");
    f.write("Book/顶层.txt", "");
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    // Pinyin order: 顶 (ding) before 书 (shu).
    QCOMPARE(outline(tree), QStringList({"顶层:17", "书:13", "  卷:15", "    章:17"}));
    QTreeWidgetItem* book = tree.topLevelItem(1);
    QTreeWidgetItem* vol = book->child(0);
    QTreeWidgetItem* chap = vol->child(0);
    QCOMPARE(Node::tag(book), f.path("Book/书"));
    QCOMPARE(Node::tag(vol), f.path("Book/书/卷"));
    QCOMPARE(Node::tag(chap), f.path("Book/书/卷/章"));
    QCOMPARE(Node::fullPath(chap), QStringLiteral("书\\卷\\章"));
    // Only some images are set per kind: books and volumes get an expanded image, chapters get a
    // selected one, and the rest are expected to be 0.
    QCOMPARE(Node::expandedImage(book), 14);
    QCOMPARE(Node::expandedImage(vol), 16);
    QCOMPARE(Node::selectedImage(chap), 18);
    QCOMPARE(Node::expandedImage(chap), 0);
    QCOMPARE(Node::selectedImage(book), 0);
    QVERIFY(!tree.currentItem());
}

void TestShelfTree::foldersFirstThenTheirContents()
{
    // A book with sub-folders A and B and a file c: all three first, then A's contents, then B's.
    TestFolder f;
    f.write("Book/书/A/a1.txt", "");
    f.write("Book/书/B/b1.txt", "");
    f.write("Book/书/c.txt", "");
    TreeView tree;
    QStringList added;
    // Records the text of every row as it is inserted, so the order of insertion can be compared,
    // not just the final tree.
    connect(tree.model(), &QAbstractItemModel::rowsInserted, &tree,
            [&](const QModelIndex& parent, int first, int last) {
                for (int row = first; row <= last; ++row)
                    added << tree.model()->index(row, 0, parent).data().toString();
            });
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    // The file c is inserted before a1 and b1, so each folder's own entries are all inserted
    // before the scan goes into any subfolder.
    QCOMPARE(added, QStringList({"书", "A", "B", "c", "a1", "b1"}));
}

// The node text drops the last four characters whatever the extension is, and the tag drops the
// same four. For example, "x.text" (six characters) becomes "x.", and names of four characters or
// fewer give empty text with a tag ending in "/".
void TestShelfTree::chapterTextLosesFourCharacters_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tagEnd");
    QTest::newRow("txt") << "第一章.txt"
                         << "第一章"
                         << "/第一章";
    QTest::newRow("doc") << "notes.doc"
                         << "notes"
                         << "/notes";
    QTest::newRow("four") << "abcd"
                          << ""
                          << "/";
    QTest::newRow("short") << "ab"
                           << ""
                           << "/";
    QTest::newRow("long ext") << "x.text"
                              << "x."
                              << "/x.";
}

void TestShelfTree::chapterTextLosesFourCharacters()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, tagEnd);
    TestFolder f;
    f.write("Book/" + file, "");
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    QCOMPARE(tree.topLevelItemCount(), 1);
    QCOMPARE(tree.topLevelItem(0)->text(0), text);
    QVERIFY(Node::tag(tree.topLevelItem(0)).endsWith(tagEnd));
    QVERIFY(Node::isChapter(tree.topLevelItem(0)));
}

// Dot-files are listed. A save leftover next to its chapter is hidden, while "孤.txt.Bx12cD", which
// has no chapter beside it, shows as a chapter with four characters cut off: "孤.txt.Bx".
void TestShelfTree::hiddenFilesShow()
{
    TestFolder f;
    f.write("Book/.隐藏.txt", "");
    // The temporary file of a save cut short by a crash is no chapter; a look-alike without its
    // chapter beside it is.
    f.write("Book/章.txt", "");
    f.write("Book/章.txt.AyqbsA", "");
    f.write("Book/孤.txt.Bx12cD", "");
    // So is the short-named temporary file of a chapter whose name is too long for that suffix.
    f.write("Book/.qinghe-Xy34Zw", "");
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    QStringList shown = outline(tree);
    // Both lists are sorted, because order is not under test here.
    shown.sort();
    QStringList expected{".隐藏:17", "章:17", "孤.txt.Bx:17"};
    expected.sort();
    QCOMPARE(shown, expected);
}

// The 草稿箱 folder on the shelf carries kDraftKey, while 书's chapter 草稿箱.txt does not, so exactly
// one node is keyed.
void TestShelfTree::draftKeyOnOneNodeOnly()
{
    TestFolder f;
    f.write("Book/草稿箱/稿件1.txt", "");
    f.write("Book/书/草稿箱.txt", "");
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    QTreeWidgetItem* draft = Node::findByKey(&tree, Node::kDraftKey);
    QVERIFY(draft);
    QCOMPARE(Node::tag(draft), f.path("Book/草稿箱"));
    int keyed = 0;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
        keyed += Node::key(n) == Node::kDraftKey;
        for (int i = 0; i < n->childCount(); ++i) walk(n->child(i));
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i));
    QCOMPARE(keyed, 1);

    // A lone 草稿箱.txt deeper down gets the key.
    TestFolder g;
    g.write("Book/书/卷/草稿箱.txt", "");
    // The same tree is scanned again from another folder, so the key found must belong to g's
    // node; the scan has to replace the old nodes.
    LoadShelfTree(&tree, Config(g.app()), g.path("Book"));
    QVERIFY(Node::findByKey(&tree, Node::kDraftKey));
    QVERIFY(Node::isChapter(Node::findByKey(&tree, Node::kDraftKey)));
}

// last is the full path written to the settings file; selected is the expected current item's
// text, or empty when nothing should be selected.
void TestShelfTree::selectsLastOpened_data()
{
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("selected");
    QTest::newRow("chapter") << "书\\卷\\第2章"
                             << "第2章";
    QTest::newRow("top chapter") << "散篇"
                                 << "散篇";
    // The match is case-sensitive: "NOTES" does not select the node notes.
    QTest::newRow("case differs") << "NOTES"
                                  << "";
    QTest::newRow("latin") << "notes"
                           << "notes";
    QTest::newRow("no match") << "书\\第9章"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("chinese numerals") << "书\\卷\\第十二章"
                                      << "第十二章";
}

void TestShelfTree::selectsLastOpened()
{
    QFETCH(QString, last);
    QFETCH(QString, selected);
    TestFolder f;
    f.write("Book/书/卷/第2章.txt", "");
    f.write("Book/书/卷/第10章.txt", "");
    f.write("Book/书/卷/第二章.txt", "");
    f.write("Book/书/卷/第一章.txt", "");
    f.write("Book/书/卷/第十二章.txt", "");
    f.write("Book/书/卷/第三章.txt", "");
    f.write("Book/散篇.txt", "");
    f.write("Book/notes.txt", "");
    writeLast(f, last);
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    QCOMPARE(tree.currentItem() ? tree.currentItem()->text(0) : QString(), selected);
    // Natural order: 第2章 before 第10章.
    const auto books = tree.findItems(QStringLiteral("书"), Qt::MatchExactly);
    QCOMPARE(books.size(), 1);
    QTreeWidgetItem* vol = books.first()->child(0);
    // Natural order, Chinese numerals included: 第2章 before 第10章, 第二章 before 第十二章.
    QStringList order;
    for (int i = 0; i < vol->childCount(); ++i) order << vol->child(i)->text(0);
    // Per numeralRuns, 第2章 and 第二章 both sort as 第2章; the test expects the Arabic one first.
    QCOMPARE(order, QStringList({"第一章", "第2章", "第二章", "第三章", "第10章", "第十二章"}));
}

// The settings file can be large; a scan of many folders must not read it once per folder.
void TestShelfTree::readsSettingsOncePerScan()
{
    TestFolder f;
    for (int v = 1; v <= 40; ++v) f.write(QStringLiteral("Book/书/卷%1/章.txt").arg(v), "");
    writeLast(f, QStringLiteral("书\\卷40\\章"));
    // Opens counted from the kernel; closes are watched too, as a queue merges repeated events.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watcher >= 0);
    QVERIFY(inotify_add_watch(watcher, QFile::encodeName(f.path("config.ini")).constData(), IN_OPEN | IN_CLOSE) >= 0);
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    int opens = 0;
    // Aligned so the casts to inotify_event are valid. Each event takes sizeof(inotify_event) plus
    // len bytes, and len is the name length that follows it.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watcher, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
            if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++opens;
    }
    close(watcher);
    // Exactly one open across 40 volumes. The selection checked next shows that this one read did
    // take place.
    QCOMPARE(opens, 1);
    QVERIFY(tree.currentItem());
    QCOMPARE(Node::fullPath(tree.currentItem()), QStringLiteral("书\\卷40\\章"));
}

void TestShelfTree::duplicateNamesLaterWins()
{
    // A folder x and a file x.txt share a full path; the one added later stays selected.
    TestFolder f;
    f.write("Book/书/x/内.txt", "");
    f.write("Book/书/x.txt", "");
    writeLast(f, "书\\x");
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    QTreeWidgetItem* book = tree.topLevelItem(0);
    // Both nodes stay, and the node added second, child(1), is the one selected.
    QCOMPARE(book->childCount(), 2);
    QTreeWidgetItem* current = tree.currentItem();
    QVERIFY(current);
    QCOMPARE(current, book->child(1));
}

void TestShelfTree::rescanReplacesTree()
{
    TestFolder f;
    f.write("Book/书/一.txt", "");
    f.write("Data/资料/二.txt", "");
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    LoadShelfTree(&tree, Config(f.app()), f.path("Data"));
    // Only the second shelf's nodes remain after the rescan.
    QCOMPARE(outline(tree), QStringList({"资料:13", "  二:17"}));
}

void TestShelfTree::scanStartedDuringScanWins()
{
    // A timer that fires while the scan yields starts another scan: the tree ends up whole and
    // holding only the second shelf.
    TestFolder f;
    for (int i = 0; i < 5; ++i) f.write(QStringLiteral("Book/书%1/卷/章.txt").arg(i), "");
    f.write("Story/故事/一.txt", "");
    TreeView tree;
    bool fired = false;
    // A zero-delay timer fires only when events are processed, so fired being true shows that the
    // first scan yielded.
    QTimer::singleShot(0, &tree, [&] {
        fired = true;
        LoadShelfTree(&tree, Config(f.app()), f.path("Story"));
    });
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    QVERIFY(fired);
    QCOMPARE(outline(tree), QStringList({"故事:13", "  一:17"}));
}

void TestShelfTree::nonUtf8NamesDoNotFail()
{
    // A name in code page 936 bytes (from an archive made on Windows) is no valid UTF-8 here.
    TestFolder f;
    f.write("Book/正常.txt", "");
    // The bytes are not valid UTF-8. The test asserts only that the scan still lists the valid
    // name beside them.
    const QByteArray raw = QFile::encodeName(f.path("Book")) + "/\xd5\xc2\xbd\xda.txt";
    FILE* c = fopen(raw.constData(), "w");
    QVERIFY(c);
    fclose(c);
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    QVERIFY(!tree.findItems(QStringLiteral("正常"), Qt::MatchExactly).isEmpty());
    ::unlink(raw.constData());
}

// sortName turns each run of Chinese numerals into decimal digits and caps any value too large at
// eighteen nines. For example, 三亿二千万 = 3×10^8 + 2000×10^4 = 320000000, 一亿亿 = 10^16 still fits, and
// 一亿亿亿 = 10^24 is capped.
void TestShelfTree::numeralRuns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sorted");
    QTest::newRow("plain") << "第十二章"
                           << "第12章";
    QTest::newRow("year") << "二〇一三"
                          << "2013";
    QTest::newRow("wan") << "一万零五"
                         << "10005";
    QTest::newRow("yi") << "三亿二千万"
                        << "320000000";
    QTest::newRow("yi yi") << "一亿亿"
                           << "10000000000000000";
    QTest::newRow("yi yi yi") << "第一亿亿亿章"
                              << "第999999999999999999章";
    QTest::newRow("wan x5") << "一万万万万万"
                            << "999999999999999999";
    QTest::newRow("wan yi") << "一万亿"
                            << "1000000000000";
    // Four thousand 十 in a row give 4000 × 10 = 40000.
    QTest::newRow("long shi") << QString(4000, QChar(0x5341)) << "40000";
    QTest::newRow("long yi") << "一" + QString(4000, QChar(0x4EBF)) << "999999999999999999";
    // Each run is converted on its own: 九亿亿亿 is capped, and 十 after 卷 becomes 10.
    QTest::newRow("two runs") << "九亿亿亿卷十章"
                              << "999999999999999999卷10章";
}

void TestShelfTree::numeralRuns()
{
    QFETCH(QString, name);
    QFETCH(QString, sorted);
    QCOMPARE(sortName(name), sorted);
}

// Capped values sort after smaller ones. The 万 and 亿 names cap to the same digits, and the test
// expects them in the order shown.
void TestShelfTree::hugeNumeralsSortLast()
{
    TestFolder f;
    for (const char* name : {"第一亿亿亿章", "第十章", "第一万万万万万章", "第一万章", "第二章"})
        f.write(QStringLiteral("Book/%1.txt").arg(QString::fromUtf8(name)), "");
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    QCOMPARE(outline(tree),
             QStringList({"第二章:17", "第十章:17", "第一万章:17", "第一万万万万万章:17", "第一亿亿亿章:17"}));
}

// change names what is done on disk after the scan; changes is what RelistChangedFolders must
// return.
void TestShelfTree::relistBringsChangedFoldersInLine_data()
{
    QTest::addColumn<QString>("change"); // made by another program after the scan
    QTest::addColumn<bool>("changes");   // nodes come or go
    QTest::newRow("chapter added between two") << "add" << true;
    QTest::newRow("chapter removed") << "remove" << true;
    QTest::newRow("chapter moved to another book") << "move" << true;
    QTest::newRow("volume added with a chapter") << "volume" << true;
    QTest::newRow("volume moved to another book") << "move volume" << true;
    QTest::newRow("a save's leftover beside a chapter") << "leftover" << false;
    QTest::newRow("a chapter written over") << "rewrite" << false;
}

void TestShelfTree::relistBringsChangedFoldersInLine()
{
    QFETCH(QString, change);
    QFETCH(bool, changes);
    TestFolder f;
    f.write("Book/甲/第1章.txt", "a");
    f.write("Book/甲/第3章.txt", "c");
    f.write("Book/甲/卷一/第1节.txt", "d");
    f.write("Book/乙/第1章.txt", "e");
    // A link to a book shown already: the scan does not enter it, and neither may a new look.
    QVERIFY(QFile::link(f.path("Book/甲"), f.path("Book/乙/链")));
    // A single Config is shared by the scan and every relist.
    const Config config(f.app());
    TreeView tree;
    LoadShelfTree(&tree, config, f.path("Book"));
    // Held so the test can show that relisting keeps unchanged nodes instead of rebuilding them.
    QTreeWidgetItem* untouched = nodeAt(tree, QStringLiteral("乙\\第1章"));
    QVERIFY(untouched);
    QVERIFY(nodeAt(tree, QStringLiteral("乙\\链")));
    // The link shows as a node, but nothing is listed under it.
    QCOMPARE(nodeAt(tree, QStringLiteral("乙\\链"))->childCount(), 0);

    if (change == QLatin1String("add")) f.write("Book/甲/第2章.txt", "b");
    else if (change == QLatin1String("remove")) QVERIFY(QFile::remove(f.path("Book/甲/第3章.txt")));
    else if (change == QLatin1String("move"))
        QVERIFY(QFile::rename(f.path("Book/甲/第3章.txt"), f.path("Book/乙/第3章.txt")));
    else if (change == QLatin1String("volume")) f.write("Book/甲/卷二/第1节.txt", "f");
    else if (change == QLatin1String("move volume"))
        QVERIFY(QFile::rename(f.path("Book/甲/卷一"), f.path("Book/乙/卷一")));
    else if (change == QLatin1String("leftover")) f.write("Book/甲/第1章.txt.AyqbsA", "a");
    else if (change == QLatin1String("rewrite")) f.write("Book/甲/第1章.txt", "longer");

    // An empty open-chapter path. A leftover or a rewritten chapter changes files but not the
    // listing, so these must report false.
    QCOMPARE(RelistChangedFolders(&tree, config, QString()), changes);
    // As a new scan of the shelf shows it, the nodes left alone being the same nodes.
    TreeView fresh;
    LoadShelfTree(&fresh, config, f.path("Book"));
    QCOMPARE(outline(tree), outline(fresh));
    QCOMPARE(withTags(tree), withTags(fresh));
    QCOMPARE(nodeAt(tree, QStringLiteral("乙\\第1章")), untouched);
    // Nothing more to do at the next look.
    QVERIFY(!RelistChangedFolders(&tree, config, QString()));
    QCOMPARE(outline(tree), outline(fresh));
}

void TestShelfTree::relistKeepsOpenChapterAndNodesWithoutFile()
{
    TestFolder f;
    f.write("Book/书/第1章.txt", "a");
    f.write("Book/书/第2章.txt", "b");
    const Config config(f.app());
    TreeView tree;
    LoadShelfTree(&tree, config, f.path("Book"));
    QTreeWidgetItem* book = nodeAt(tree, QStringLiteral("书"));
    // A chapter made in the tree has no file until it is first opened.
    QTreeWidgetItem* made = Node::add(&tree, book, QString(), QStringLiteral("第3章"), Node::Chapter);
    Node::setTag(made, f.path("Book/书/第3章"));
    QVERIFY(QFile::remove(f.path("Book/书/第1章.txt")));
    QVERIFY(QFile::remove(f.path("Book/书/第2章.txt")));
    // 第1章 is open: its text is saved there again, its node stays.
    QVERIFY(RelistChangedFolders(&tree, config, f.path("Book/书/第1章.txt")));
    QCOMPARE(outline(tree), QStringList({"书:13", "  第1章:17", "  第3章:17"}));
    // Once its file is there, a node made in the tree is like any other.
    f.write("Book/书/第3章.txt", "c");
    // 第3章's file appearing adds no node, since the node is already there, so nothing is reported.
    QVERIFY(!RelistChangedFolders(&tree, config, f.path("Book/书/第1章.txt")));
    QVERIFY(QFile::remove(f.path("Book/书/第3章.txt")));
    // Once its file has been seen, removing it drops the node like any other.
    QVERIFY(RelistChangedFolders(&tree, config, f.path("Book/书/第1章.txt")));
    QCOMPARE(outline(tree), QStringList({"书:13", "  第1章:17"}));
}

QTEST_MAIN(TestShelfTree)
#include "test_shelftree.moc"
