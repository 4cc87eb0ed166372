// The shelf scan on folders as they come from the wild: link loops, links out of the shelf, FIFOs
// and device links, names in code page 936 bytes, and random trees of all of them.
#include "settings/config.h"
#include "support/foldertree.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "works/node.h"
#include "works/shelftree.h"
#include "works/treecommands.h"
#include "works/treeview.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The tree as indented lines, siblings sorted so the expectation does not hang on collation.
QStringList outline(const QTreeWidget& tree)
{
    QStringList out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int depth) {
        out << QString(depth * 2, QLatin1Char(' ')) + n->text(0) + QLatin1Char(':') + QString::number(Node::image(n));
        QList<QTreeWidgetItem*> children;
        for (int i = 0; i < n->childCount(); ++i) children << n->child(i);
        std::sort(children.begin(), children.end(), [](auto* a, auto* b) { return a->text(0) < b->text(0); });
        for (QTreeWidgetItem* c : children) walk(c, depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i), 0);
    return out;
}

QByteArray bytes(const TestFolder& f, const QString& relative) { return QFile::encodeName(f.path(relative)); }

QList<ScriptedPrompts::Asked> choices(const ScriptedPrompts& prompts)
{
    QList<ScriptedPrompts::Asked> out;
    for (const auto& a : prompts.asked)
        if (a.kind == QLatin1String("choose")) out.append(a);
    return out;
}

void symlinkAt(const QByteArray& target, const QByteArray& at)
{
    QVERIFY2(::symlink(target.constData(), at.constData()) == 0, at.constData());
}

int count(const QTreeWidget& tree, const QString& text)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it) n += (*it)->text(0) == text;
    return n;
}
} // namespace

class TestShelfWild : public QObject {
    Q_OBJECT
private slots:
    void linkLoopsAreEnteredOnce();
    void linksOutOfTheFolderAreNotListed();
    void linkInsideTheShelfShowsItsFolderOnce();
    void specialFilesListWithoutOpening();
    void codePage936NamesShowDecoded();
    void offerToRenameCodePage936Names_data();
    void offerToRenameCodePage936Names();
    void keptNamesAreNotOfferedAgain();
    void commandsLeaveCodePage936NamesAlone();
    void randomTrees();
};

void TestShelfWild::linkLoopsAreEnteredOnce()
{
    TestFolder f;
    f.write("Book/书/章.txt", "");
    symlinkAt(".", bytes(f, "Book/书/a"));
    symlinkAt(".", bytes(f, "Book/书/b"));
    symlinkAt("..", bytes(f, "Book/书/上"));
    symlinkAt("../..", bytes(f, "Book/书/根"));
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    // The links show as volumes; none of them leads anywhere new, so none has contents.
    QCOMPARE(outline(tree), QStringList({"书:13", "  a:15", "  b:15", "  上:15", "  根:15", "  章:17"}));
}

void TestShelfWild::linksOutOfTheFolderAreNotListed()
{
    TestFolder f;
    TestFolder outside;
    outside.write("外书/章.txt", "outside");
    const QStringList before = folderListing(outside.root());
    f.write("Book/书/内.txt", "");
    f.write("Data/资料章.txt", "");
    // Out of the program's folder: a book, a chapter, a device. None is listed, so none opens.
    symlinkAt(QFile::encodeName(outside.path("外书")), bytes(f, "Book/书/外"));
    symlinkAt(QFile::encodeName(outside.path("外书/章.txt")), bytes(f, "Book/书/外章.txt"));
    symlinkAt("/dev/zero", bytes(f, "Book/书/零.txt"));
    // Into another shelf: shown; the folder is not entered, the chapter opens as any other.
    symlinkAt("../../Data", bytes(f, "Book/书/资料"));
    symlinkAt("../../Data/资料章.txt", bytes(f, "Book/书/借章.txt"));
    f.write("config.ini", gbk(QStringLiteral("[config]\r\n最后打开=书\\外章\r\n")));
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    QCOMPARE(outline(tree), QStringList({"书:13", "  借章:17", "  内:17", "  资料:15"}));
    QVERIFY(!tree.currentItem());
    QCOMPARE(folderListing(outside.root()), before);
}

void TestShelfWild::linkInsideTheShelfShowsItsFolderOnce()
{
    TestFolder f;
    f.write("Book/另书/章.txt", "");
    f.mkdir("Book/书");
    symlinkAt("../另书", bytes(f, "Book/书/链"));
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    QCOMPARE(count(tree, QStringLiteral("章")), 1);
    QCOMPARE(outline(tree), QStringList({"另书:13", "  章:17", "书:13", "  链:15"}));

    // Scanned from the other side, the link is the way in.
    TestFolder g;
    g.write("Book/乙/章.txt", "");
    g.mkdir("Book/甲");
    symlinkAt("../乙", bytes(g, "Book/甲/链"));
    LoadShelfTree(&tree, Config(g.app()), g.path("Book"));
    QCOMPARE(count(tree, QStringLiteral("章")), 1);
}

void TestShelfWild::specialFilesListWithoutOpening()
{
    TestFolder f;
    f.mkdir("Book/书");
    QVERIFY(::mkfifo(bytes(f, "Book/书/管道.txt").constData(), 0600) == 0);
    symlinkAt("管道.txt", bytes(f, "Book/书/管道链.txt"));
    symlinkAt("不存在.txt", bytes(f, "Book/书/断.txt"));
    f.write("config.ini", gbk(QStringLiteral("[config]\r\n最后打开=书\\管道\r\n")));
    TreeView tree;
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    QCOMPARE(outline(tree), QStringList({"书:13", "  断:17", "  管道:17", "  管道链:17"}));
    QVERIFY(tree.currentItem());
    QCOMPARE(tree.currentItem()->text(0), QStringLiteral("管道"));
}

void TestShelfWild::codePage936NamesShowDecoded()
{
    TestFolder f;
    f.mkdir("Book");
    // 青禾 / 第一卷 / 第一章.txt as code page 936 bytes, and a UTF-8 chapter beside them.
    const QByteArray book = bytes(f, "Book") + "/\xc7\xe0\xba\xcc";
    const QByteArray volume = book + "/\xb5\xda\xd2\xbb\xbe\xed";
    QVERIFY(::mkdir(book.constData(), 0700) == 0);
    QVERIFY(::mkdir(volume.constData(), 0700) == 0);
    FILE* c = std::fopen((volume + "/\xb5\xda\xd2\xbb\xd5\xc2.txt").constData(), "w");
    QVERIFY(c);
    std::fclose(c);
    f.write("Book/正常.txt", "");
    // Neither UTF-8 nor code page 936: shown, never offered for renaming.
    c = std::fopen((bytes(f, "Book") + "/\xff\xfe.txt").constData(), "w");
    QVERIFY(c);
    std::fclose(c);

    TreeView tree;
    const ShelfScan scan = LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    const QStringList shown = outline(tree);
    QVERIFY2(shown.contains("青禾:13") && shown.contains("  第一卷:15") && shown.contains("    第一章:17"),
             qPrintable(shown.join('|')));
    QVERIFY(shown.contains("正常:17"));
    QCOMPARE(shown.size(), 5);
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        QCOMPARE(Node::isMisencoded(*it), (*it)->text(0) != QStringLiteral("正常"));

    QCOMPARE(scan.misencoded.size(), 3);
    QCOMPARE(scan.misencoded[0].name, QStringLiteral("青禾"));
    QCOMPARE(scan.misencoded[1].name, QStringLiteral("第一卷"));
    QCOMPARE(scan.misencoded[2].name, QStringLiteral("第一章.txt"));
    QCOMPARE(scan.misencoded[2].folder, volume);
}

void TestShelfWild::offerToRenameCodePage936Names_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("utf8Exists");
    QTest::newRow("no: only shown") << false << false;
    QTest::newRow("yes: renamed") << true << false;
    QTest::newRow("yes, UTF-8 name taken") << true << true;
}

void TestShelfWild::offerToRenameCodePage936Names()
{
    QFETCH(bool, yes);
    QFETCH(bool, utf8Exists);
    TestFolder f;
    f.mkdir("Book");
    // 青禾 / 第一章.txt in code page 936 bytes, with text in it.
    const QByteArray book = bytes(f, "Book") + "/\xc7\xe0\xba\xcc";
    QVERIFY(::mkdir(book.constData(), 0700) == 0);
    const QByteArray chapter = book + "/\xb5\xda\xd2\xbb\xd5\xc2.txt";
    FILE* c = std::fopen(chapter.constData(), "w");
    QVERIFY(c);
    std::fputs("text", c);
    std::fclose(c);
    if (utf8Exists) f.write("Book/青禾/第一章.txt", "other");

    TreeView tree;
    ScriptedPrompts prompts;
    prompts.choiceAnswers = {yes ? 0 : 1};
    LoadShelfOfferingUtf8(&tree, Config(f.app()), f.path("Book"), prompts, nullptr);
    const QList<ScriptedPrompts::Asked> asked = choices(prompts);
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].text.contains(QStringLiteral("青禾")) || asked[0].text.contains(QStringLiteral("第一章")),
             qPrintable(asked[0].text));
    // No access letters: a letter typed as the program appears answers nothing.
    QVERIFY2(!asked[0].defaultText.contains(QLatin1Char('&')), qPrintable(asked[0].defaultText));
    struct stat st {};
    const bool oldNameThere = ::stat(chapter.constData(), &st) == 0;
    if (!yes) {
        // Nothing renamed without the yes; the tree shows the names decoded.
        QVERIFY(oldNameThere);
        QVERIFY(!f.exists("Book/青禾"));
        QCOMPARE(outline(tree), QStringList({"青禾:13", "  第一章:17"}));
        QVERIFY(Node::isMisencoded(tree.topLevelItem(0)->child(0)));
        QCOMPARE(prompts.messages().size(), 0);
    } else if (!utf8Exists) {
        QVERIFY(!oldNameThere);
        QVERIFY(::stat(book.constData(), &st) != 0);
        QCOMPARE(f.read("Book/青禾/第一章.txt"), QByteArray("text"));
        QCOMPARE(outline(tree), QStringList({"青禾:13", "  第一章:17"}));
        QVERIFY(!Node::isMisencoded(tree.topLevelItem(0)->child(0)));
        QCOMPARE(prompts.messages().size(), 0);
    } else {
        // The book whose UTF-8 name is taken keeps its old name, and the author is told which;
        // the chapter inside it got its own new name, and the other book is untouched.
        QVERIFY(::stat(book.constData(), &st) == 0);
        QVERIFY(::stat((book + "/第一章.txt").constData(), &st) == 0);
        QCOMPARE(f.read("Book/青禾/第一章.txt"), QByteArray("other"));
        QCOMPARE(prompts.messages().size(), 1);
        QVERIFY2(prompts.messages()[0].text.contains(f.path("Book/青禾")), qPrintable(prompts.messages()[0].text));
        QVERIFY(prompts.messages()[0].text.contains(QStringLiteral("已改名 1 个")));
    }
    // Asked once for this scan; the scan after renaming asks nothing.
    QCOMPARE(choices(prompts).size(), 1);
}

void TestShelfWild::keptNamesAreNotOfferedAgain()
{
    TestFolder f;
    f.mkdir("Book");
    const QByteArray book = bytes(f, "Book") + "/\xc7\xe0\xba\xcc"; // 青禾
    QVERIFY(::mkdir(book.constData(), 0700) == 0);
    ScriptedPrompts prompts;
    {
        // The author's answer is the default one: Enter keeps the names.
        TreeView tree;
        LoadShelfOfferingUtf8(&tree, Config(f.app()), f.path("Book"), prompts, nullptr);
        QCOMPARE(choices(prompts).size(), 1);
        QVERIFY(::access(book.constData(), F_OK) == 0);
        QVERIFY(HasMisencodedNode(&tree));
    }
    // The next start (a new tree and settings read afresh) does not ask about the same names.
    TreeView tree;
    LoadShelfOfferingUtf8(&tree, Config(f.app()), f.path("Book"), prompts, nullptr);
    QCOMPARE(choices(prompts).size(), 1);
    // A name that was not there when the author kept the others is offered.
    const QByteArray other = bytes(f, "Book") + "/\xb5\xda\xd2\xbb"; // 第一
    QVERIFY(::mkdir(other.constData(), 0700) == 0);
    LoadShelfOfferingUtf8(&tree, Config(f.app()), f.path("Book"), prompts, nullptr);
    QCOMPARE(choices(prompts).size(), 2);

    // The tree's command renames them all, kept or not, and says so; nothing is left to offer.
    prompts.clear();
    RenameMisencodedOnShelf(&tree, Config(f.app()), f.path("Book"), prompts, nullptr);
    QVERIFY(f.exists("Book/青禾"));
    QVERIFY(f.exists("Book/第一"));
    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY(prompts.messages()[0].text.contains(QStringLiteral("已改名 2 个")));
    QVERIFY(!HasMisencodedNode(&tree));
    // The same name arriving again later (another archive unpacked) is offered afresh.
    QVERIFY(::rename(QFile::encodeName(f.path("Book/青禾")).constData(), book.constData()) == 0);
    prompts.clear();
    LoadShelfOfferingUtf8(&tree, Config(f.app()), f.path("Book"), prompts, nullptr);
    QCOMPARE(choices(prompts).size(), 1);
}

void TestShelfWild::commandsLeaveCodePage936NamesAlone()
{
    TestFolder f;
    f.mkdir("Book");
    const QByteArray book = bytes(f, "Book") + "/\xc7\xe0\xba\xcc";
    QVERIFY(::mkdir(book.constData(), 0700) == 0);
    const QByteArray chapter = book + "/\xb5\xda\xd2\xbb\xd5\xc2.txt";
    FILE* c = std::fopen(chapter.constData(), "w");
    QVERIFY(c);
    std::fclose(c);
    TreeView tree;
    ScriptedPrompts prompts;
    TreeCommands commands{&tree, f.app(), prompts, [] { return QStringLiteral("Book"); }, nullptr};
    LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
    const QStringList before = folderListing(f.root());
    QTreeWidgetItem* bookNode = tree.topLevelItem(0);
    QTreeWidgetItem* chapterNode = bookNode->child(0);

    // New volume and chapter in the book, delete and rename of its chapter: each is refused with
    // a word, and nothing is made beside the real entries under their UTF-8 names.
    tree.setCurrentItem(bookNode);
    commands.newVolume();
    commands.newChapter();
    tree.setCurrentItem(chapterNode);
    commands.deleteSelected();
    QCOMPARE(commands.afterLabelEdit(chapterNode, QStringLiteral("新名"), false), QStringLiteral("第一章"));
    QCOMPARE(prompts.messages().size(), 4);
    for (const auto& m : prompts.messages()) QVERIFY2(m.text.contains(QStringLiteral("GBK")), qPrintable(m.text));
    QCOMPARE(folderListing(f.root()), before);
    QCOMPARE(bookNode->childCount(), 1);
}

void TestShelfWild::randomTrees()
{
    // Seeded, so a failure can be repeated; each tree a few hundred entries of every kind.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (int round = 0; round < 8; ++round) {
        TestFolder f;
        TestFolder outside;
        outside.write("外/章.txt", "x");
        const QStringList outsideBefore = folderListing(outside.root());
        QList<QByteArray> folders{bytes(f, "Book")};
        QVERIFY(::mkdir(folders[0].constData(), 0700) == 0);
        const QList<QByteArray> names{"章.txt",       "卷",     "\xc7\xe0\xba\xcc", "\xff",       ".隐", "a b",
                                      "x.txt.AyqbsA", "草稿箱", "\xd5\xc2.txt",     "十亿亿亿亿", "-",   "\\"};
        int made = 0;
        for (int i = 0; i < 300; ++i) {
            const QByteArray dir = folders[int(random.bounded(folders.size()))];
            const QByteArray at = dir + '/' + names[int(random.bounded(names.size()))] + QByteArray::number(i % 7);
            switch (random.bounded(7)) {
            case 0:
            case 1:
                if (::mkdir(at.constData(), 0700) == 0) folders << at;
                break;
            case 2:
                // Never opens what is there already: it may be a FIFO.
                if (const int fd = ::open(at.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NONBLOCK, 0600); fd >= 0)
                    ::close(fd);
                break;
            case 3: ::mkfifo(at.constData(), 0600); break;
            case 4: {
                // A link to somewhere in the tree, up it, or out of it.
                const QByteArray target = random.bounded(4) == 0 ? QFile::encodeName(outside.path("外"))
                                          : random.bounded(2)    ? QByteArray("..")
                                                                 : folders[int(random.bounded(folders.size()))];
                ::symlink(target.constData(), at.constData());
                break;
            }
            case 5: ::symlink("/dev/zero", at.constData()); break;
            default: ::symlink("nowhere", at.constData()); break;
            }
            ++made;
        }
        TreeView tree;
        LoadShelfTree(&tree, Config(f.app()), f.path("Book"));
        // Every node stands for one entry reached once: never more nodes than entries.
        int nodes = 0;
        for (QTreeWidgetItemIterator it(&tree); *it; ++it) ++nodes;
        QVERIFY2(nodes <= made,
                 qPrintable(QStringLiteral("seed %1: %2 nodes from %3 entries").arg(seed).arg(nodes).arg(made)));
        QCOMPARE(folderListing(outside.root()), outsideBefore);
    }
    // Loops once grew memory by tens of megabytes a second; the whole run stays small.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    QVERIFY2(usage.ru_maxrss < 400 * 1024, qPrintable(QStringLiteral("%1 kB").arg(usage.ru_maxrss)));
}

QTEST_MAIN(TestShelfWild)
#include "test_shelfwild.moc"
