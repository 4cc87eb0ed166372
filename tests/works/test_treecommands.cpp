// The works tree commands on a real tree and a temporary shelf.
#include "settings/config.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "works/node.h"
#include "works/shelftree.h"
#include "works/treecommands.h"
#include "works/treeview.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItemIterator>

namespace {
// Fixture shared by every test below: a temporary folder, a real tree, scripted prompts that
// record messages instead of showing them, and the commands object wired to all three. The shelf
// name reaches the commands through a lambda reading `shelf`, so each call sees the field's
// current value.
struct Rig {
    TestFolder folder;
    TreeView tree;
    ScriptedPrompts prompts;
    QString shelf = QStringLiteral("Book");
    // Members are constructed in declaration order, so `tree`, `prompts` and `shelf` already exist
    // when this line builds the commands from them. Moving it above them would hand the
    // constructor members that are not yet built.
    TreeCommands commands{&tree, folder.app(), prompts, [this] { return shelf; }, nullptr};

    // Rebuilds the tree from disk with settings read afresh. Entries written after this call are
    // absent from the tree until the next scan, and several tests depend on that gap.
    void scan() { LoadShelfTree(&tree, Config(folder.app()), folder.path(shelf)); }
    // Linear walk over every item that returns the first whose full path matches, or nullptr. Full
    // paths are labels joined by backslashes, such as "书\\卷\\章", with no shelf prefix and no
    // ".txt".
    QTreeWidgetItem* find(const QString& fullPath) const
    {
        // QTreeWidgetItemIterator takes a non-const tree pointer, hence the const_cast in this
        // const method.
        QTreeWidgetItemIterator it(const_cast<TreeView*>(&tree));
        for (; *it; ++it)
            if (Node::fullPath(*it) == fullPath) return *it;
        return nullptr;
    }
    // A failed QVERIFY2 records the failure and returns only from this helper. The caller then
    // runs on with the previous current item, but the test is already marked failed.
    void select(const QString& fullPath)
    {
        QTreeWidgetItem* item = find(fullPath);
        QVERIFY2(item, qPrintable(fullPath));
        tree.setCurrentItem(item);
    }
    // Returns an empty string when nothing was said, so a comparison fails with a readable value
    // rather than crashing on an empty list.
    QString lastMessage() const
    {
        const auto m = prompts.messages();
        return m.isEmpty() ? QString() : m.constLast().text;
    }
    // Every entry below the shelf, relative, sorted: what the disk looks like.
    QStringList disk() const
    {
        QStringList out;
        // Hidden is included so dot-named entries count as changes. NoDotAndDotDot keeps "." and
        // ".." out, and Subdirectories walks the whole shelf. Entries come out as forward-slash
        // relative paths, e.g. "书/卷/章.txt", and are sorted so comparisons don't depend on
        // directory order.
        QDirIterator it(folder.path(shelf), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out << QDir(folder.path(shelf)).relativeFilePath(it.next());
        out.sort();
        return out;
    }
};
} // namespace

// Each slot builds its own Rig, so no test sees another's folder, tree or recorded messages.
class TestTreeCommands : public QObject {
    Q_OBJECT
private slots:
    void newBookMakesShelfAndTagsDefaultName();
    void newVolumeAndChapterNumbering();
    void selectionMessages_data();
    void selectionMessages();
    void renameFollowsOnDisk_data();
    void renameFollowsOnDisk();
    void renameRetagsEverythingBelow();
    void renameRefused_data();
    void renameRefused();
    void renameCancelledOrUnchanged();
    void renameUpdatesLastOpened();
    void deleteMovesToTrash();
    void deleteRefusals();
    void draftNumbersSkipTakenNames();
    void draftBoxFolderWithoutNode();
    void draftBoxKeyOnOtherEntry();
    void proposedNamesAreFree_data();
    void proposedNamesAreFree();
    void renameOntoTakenNameRefused_data();
    void renameOntoTakenNameRefused();
    void failedNewCommandsAddNothing_data();
    void failedNewCommandsAddNothing();
    void deleteLeavesNothingSelected();
    void fileOfAnotherNodeLeftAlone();
};

// newBook creates the shelf folder at once but gives the book only a node. The book's folder
// appears when afterLabelEdit accepts the label, here the default one unchanged. The tag is the
// absolute path with no extension.
void TestTreeCommands::newBookMakesShelfAndTagsDefaultName()
{
    Rig r;
    QVERIFY(!r.folder.exists(QStringLiteral("Book")));
    r.commands.newBook();
    QTreeWidgetItem* book = r.tree.currentItem();
    QVERIFY(book);
    QCOMPARE(book->text(0), QStringLiteral("新的作品"));
    QCOMPARE(Node::image(book), int(Node::Book));
    QCOMPARE(Node::expandedImage(book), int(Node::BookExpanded));
    QCOMPARE(Node::tag(book), r.folder.path(QStringLiteral("Book/新的作品")));
    QVERIFY(r.folder.exists(QStringLiteral("Book")));
    // The book's folder comes with the end of the label edit.
    QVERIFY(!r.folder.exists(QStringLiteral("Book/新的作品")));
    QCOMPARE(r.commands.afterLabelEdit(book, QStringLiteral("新的作品"), false), QStringLiteral("新的作品"));
    QVERIFY(QFileInfo(r.folder.path(QStringLiteral("Book/新的作品"))).isDir());
}

void TestTreeCommands::newVolumeAndChapterNumbering()
{
    Rig r;
    r.folder.write(QStringLiteral("Book/书/一.txt"), gbk(QStringLiteral("x")));
    r.folder.write(QStringLiteral("Book/书/二.txt"), gbk(QStringLiteral("y")));
    r.scan();
    r.select(QStringLiteral("书"));
    r.commands.newVolume();
    QTreeWidgetItem* volume = r.tree.currentItem();
    // The proposed number is the selected node's child count plus one, skipping names already
    // taken. 书 has two chapters, 一 and 二, so this gives 第3册.
    QCOMPARE(volume->text(0), QStringLiteral("第3册"));
    QCOMPARE(Node::image(volume), int(Node::Volume));
    QCOMPARE(Node::expandedImage(volume), int(Node::VolumeExpanded));
    QCOMPARE(Node::tag(volume), r.folder.path(QStringLiteral("Book/书/第3册")));
    QVERIFY(volume->parent()->isExpanded());

    // A chapter in the new volume, whose folder does not exist yet: the folder is made first.
    r.commands.newChapter();
    QTreeWidgetItem* chapter = r.tree.currentItem();
    QCOMPARE(chapter->text(0), QStringLiteral("第1章"));
    QCOMPARE(Node::image(chapter), int(Node::Chapter));
    QCOMPARE(Node::selectedImage(chapter), int(Node::ChapterSelected));
    QCOMPARE(Node::tag(chapter), r.folder.path(QStringLiteral("Book/书/第3册/第1章")));
    QVERIFY(QFileInfo(r.folder.path(QStringLiteral("Book/书/第3册"))).isDir());
    // newChapter makes the missing volume folder but not the chapter's own .txt file.
    QVERIFY(!r.folder.exists(QStringLiteral("Book/书/第3册/第1章.txt")));

    r.select(QStringLiteral("书"));
    r.commands.newChapter();
    // 书 now has three children (一, 二, 第3册), so the next chapter is 第4章. No number in between is
    // taken.
    QCOMPARE(r.tree.currentItem()->text(0), QStringLiteral("第4章"));
    QVERIFY(r.prompts.messages().isEmpty());
}

// Rows give the selected node as a backslash path, with "" meaning nothing selected. Each row
// expects exactly one message, that exact text, and no change to the disk or the book's children.
void TestTreeCommands::selectionMessages_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    QTest::newRow("volume, nothing selected") << ""
                                              << "volume"
                                              << "请选择书籍";
    QTest::newRow("volume in volume") << "书\\卷"
                                      << "volume"
                                      << "必须选择书籍进行添加";
    QTest::newRow("volume in chapter") << "书\\章"
                                       << "volume"
                                       << "必须选择书籍进行添加";
    QTest::newRow("chapter, nothing selected") << ""
                                               << "chapter"
                                               << "请选择书目";
    QTest::newRow("chapter in chapter") << "书\\章"
                                        << "chapter"
                                        << "必须选择书籍或目录进行添加";
    QTest::newRow("delete, nothing selected") << ""
                                              << "delete"
                                              << "请选择条目";
    QTest::newRow("delete, volume with chapters") << "书\\卷"
                                                  << "delete"
                                                  << "请先删除目录里的章节";
}

void TestTreeCommands::selectionMessages()
{
    QFETCH(QString, selected);
    QFETCH(QString, command);
    QFETCH(QString, message);
    Rig r;
    r.folder.write(QStringLiteral("Book/书/卷/一.txt"), gbk(QStringLiteral("x")));
    r.folder.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("y")));
    r.scan();
    // Clears whatever the scan left current, so the "nothing selected" rows really start with no
    // selection.
    r.tree.setCurrentItem(nullptr);
    if (!selected.isEmpty()) r.select(selected);
    const QStringList before = r.disk();
    const int nodes = r.tree.topLevelItem(0)->childCount();
    if (command == QLatin1String("volume")) r.commands.newVolume();
    else if (command == QLatin1String("chapter")) r.commands.newChapter();
    else r.commands.deleteSelected();
    QCOMPARE(r.prompts.messages().size(), 1);
    QCOMPARE(r.lastMessage(), message);
    // Informational refusals carry the program's title, not the 错误提示 title used for failed renames
    // below.
    QCOMPARE(r.prompts.messages().constFirst().title, QStringLiteral("青禾写作"));
    QCOMPARE(r.disk(), before);
    QCOMPARE(r.tree.topLevelItem(0)->childCount(), nodes);
}

// Expected disk listings after each rename. A chapter rename moves only its .txt file, while
// volume and book renames move the folder with everything inside.
void TestTreeCommands::renameFollowsOnDisk_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("disk");
    QTest::newRow("chapter") << "书\\卷\\章"
                             << "新章" << QStringList{"书", "书/卷", "书/卷/新章.txt"};
    QTest::newRow("volume") << "书\\卷"
                            << "上卷" << QStringList{"书", "书/上卷", "书/上卷/章.txt"};
    QTest::newRow("book") << "书"
                          << "长篇" << QStringList{"长篇", "长篇/卷", "长篇/卷/章.txt"};
}

void TestTreeCommands::renameFollowsOnDisk()
{
    QFETCH(QString, node);
    QFETCH(QString, label);
    QFETCH(QStringList, disk);
    Rig r;
    r.folder.write(QStringLiteral("Book/书/卷/章.txt"), gbk(QStringLiteral("正文")));
    r.scan();
    r.select(node);
    QSignalSpy renamed(&r.commands, &TreeCommands::entryRenamed);
    QTreeWidgetItem* item = r.tree.currentItem();
    const QString oldTag = Node::tag(item);
    QCOMPARE(r.commands.afterLabelEdit(item, label, false), label);
    QCOMPARE(r.disk(), disk);
    // The expected tag keeps the old parent path and swaps the last component. For example
    // ".../Book/书/卷" becomes ".../Book/书/" + "上卷".
    const QString newTag = oldTag.left(oldTag.lastIndexOf(QLatin1Char('/')) + 1) + label;
    QCOMPARE(Node::tag(item), newTag);
    QCOMPARE(renamed.size(), 1);
    const QString suffix = Node::isChapter(item) ? QStringLiteral(".txt") : QString();
    // Tags have no extension, but the entryRenamed signal carries real file paths. Chapters get
    // ".txt" added; volumes and books don't. The third argument says whether the node is a
    // chapter.
    QCOMPARE(renamed.at(0).at(0).toString(), oldTag + suffix);
    QCOMPARE(renamed.at(0).at(1).toString(), newTag + suffix);
    QCOMPARE(renamed.at(0).at(2).toBool(), Node::isChapter(item));
    QVERIFY(r.prompts.messages().isEmpty());
}

void TestTreeCommands::renameRetagsEverythingBelow()
{
    Rig r;
    r.folder.write(QStringLiteral("Book/书/卷/章.txt"), gbk(QStringLiteral("正文")));
    r.folder.write(QStringLiteral("Book/书/序.txt"), gbk(QStringLiteral("序")));
    r.scan();
    r.select(QStringLiteral("书"));
    r.commands.afterLabelEdit(r.tree.currentItem(), QStringLiteral("长篇"), false);
    // afterLabelEdit returns the label to show but, as used here, the test sets the item text
    // itself, as the tree's editor would. Without this, find() by the new full path "长篇\\…" would
    // match nothing.
    r.tree.currentItem()->setText(0, QStringLiteral("长篇"));
    // Every Tag below names a path that exists again.
    for (const QString& chapter : {QStringLiteral("长篇\\卷\\章"), QStringLiteral("长篇\\序")}) {
        QTreeWidgetItem* item = r.find(chapter);
        QVERIFY(item);
        QVERIFY2(QFileInfo::exists(Node::tag(item) + QStringLiteral(".txt")), qPrintable(Node::tag(item)));
    }
    QCOMPARE(Node::tag(r.find(QStringLiteral("长篇\\卷"))), r.folder.path(QStringLiteral("Book/长篇/卷")));
    // A volume added below afterwards lands in the renamed folder.
    r.select(QStringLiteral("长篇"));
    r.commands.newVolume();
    // 长篇 has two children (卷 and 序), so the new volume is 第3册, and its tag must sit under the
    // renamed folder rather than the old 书.
    QCOMPARE(Node::tag(r.tree.currentItem()), r.folder.path(QStringLiteral("Book/长篇/第3册")));
    QVERIFY(!r.folder.exists(QStringLiteral("Book/书")));
}

// Rows cover collisions with a sibling of the same kind, path separators, "..", a leading dot,
// empty and blank labels, and 120 copies of one character.
void TestTreeCommands::renameRefused_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("label");
    QTest::newRow("chapter onto existing chapter") << "书\\甲"
                                                   << "乙";
    QTest::newRow("volume onto existing volume") << "书\\卷一"
                                                 << "卷二";
    QTest::newRow("book onto existing book") << "书"
                                             << "他书";
    QTest::newRow("slash") << "书\\甲"
                           << "上/下";
    QTest::newRow("backslash") << "书\\甲"
                               << "上\\下";
    QTest::newRow("dot dot") << "书\\卷一"
                             << "..";
    QTest::newRow("leading dot") << "书"
                                 << ".隐藏";
    QTest::newRow("empty") << "书\\甲"
                           << "";
    QTest::newRow("blank") << "书\\甲"
                           << "   ";
    QTest::newRow("too long") << "书\\甲" << QString(120, QChar(0x5b57));
}

void TestTreeCommands::renameRefused()
{
    QFETCH(QString, node);
    QFETCH(QString, label);
    Rig r;
    r.folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("甲文")));
    r.folder.write(QStringLiteral("Book/书/乙.txt"), gbk(QStringLiteral("乙文")));
    r.folder.mkdir(QStringLiteral("Book/书/卷一"));
    r.folder.mkdir(QStringLiteral("Book/书/卷二"));
    r.folder.mkdir(QStringLiteral("Book/他书"));
    r.scan();
    r.select(node);
    QTreeWidgetItem* item = r.tree.currentItem();
    const QString oldText = item->text(0);
    const QString oldTag = Node::tag(item);
    const QStringList before = r.disk();
    QSignalSpy renamed(&r.commands, &TreeCommands::entryRenamed);
    // A refused rename returns the old text so the label snaps back. The tag, disk, the other
    // chapter's content and the signal all stay untouched. Exactly one critical message titled
    // 错误提示 is shown.
    QCOMPARE(r.commands.afterLabelEdit(item, label, false), oldText);
    QCOMPARE(Node::tag(item), oldTag);
    QCOMPARE(r.disk(), before);
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/乙.txt")), gbk(QStringLiteral("乙文")));
    QCOMPARE(renamed.size(), 0);
    const auto messages = r.prompts.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.constFirst().title, QStringLiteral("错误提示"));
    QCOMPARE(messages.constFirst().icon, MsgIcon::Critical);
    QVERIFY(!messages.constFirst().text.isEmpty());
}

void TestTreeCommands::renameCancelledOrUnchanged()
{
    Rig r;
    r.folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("甲文")));
    r.scan();
    r.select(QStringLiteral("书\\甲"));
    QTreeWidgetItem* item = r.tree.currentItem();
    const QStringList before = r.disk();
    // With the cancelled flag set, the edited text is ignored and the old label returned.
    // Confirming the same label is a no-op that says nothing.
    QCOMPARE(r.commands.afterLabelEdit(item, QStringLiteral("别的"), true), QStringLiteral("甲"));
    QCOMPARE(r.commands.afterLabelEdit(item, QStringLiteral("甲"), false), QStringLiteral("甲"));
    QCOMPARE(r.disk(), before);
    QCOMPARE(Node::tag(item), r.folder.path(QStringLiteral("Book/书/甲")));
    QVERIFY(r.prompts.messages().isEmpty());
}

void TestTreeCommands::renameUpdatesLastOpened()
{
    Rig r;
    const Config config(r.folder.app());
    r.folder.write(QStringLiteral("Book/书/卷/章.txt"), gbk(QStringLiteral("正文")));
    r.scan();
    // The 最后打开 setting stores a backslash path under the shelf, the same form Node::fullPath uses.
    config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\卷\\章"));
    r.select(QStringLiteral("书\\卷"));
    r.commands.afterLabelEdit(r.tree.currentItem(), QStringLiteral("上卷"), false);
    // Renaming a volume rewrites the middle component of the stored path. The chapter rename below
    // rewrites its last component.
    QCOMPARE(config.ReadConfig(QStringLiteral("最后打开")), QStringLiteral("书\\上卷\\章"));
    // Set by hand so the select below finds the chapter under its volume's new label.
    r.tree.currentItem()->setText(0, QStringLiteral("上卷"));
    r.select(QStringLiteral("书\\上卷\\章"));
    r.commands.afterLabelEdit(r.tree.currentItem(), QStringLiteral("终章"), false);
    QCOMPARE(config.ReadConfig(QStringLiteral("最后打开")), QStringLiteral("书\\上卷\\终章"));
}

void TestTreeCommands::deleteMovesToTrash()
{
    Rig r;
    r.folder.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("要删的正文")));
    r.folder.mkdir(QStringLiteral("Book/书/空卷"));
    r.scan();
    r.select(QStringLiteral("书\\章"));
    // Both deletions succeed silently: a chapter with a file, then a volume folder holding
    // nothing.
    r.commands.deleteSelected();
    QVERIFY(!r.find(QStringLiteral("书\\章")));
    r.select(QStringLiteral("书\\空卷"));
    r.commands.deleteSelected();
    QVERIFY(!r.find(QStringLiteral("书\\空卷")));
    QCOMPARE(r.disk(), QStringList{"书"});
    QVERIFY(r.prompts.messages().isEmpty());

    // Both can be taken back from the trash.
    const QString trash = r.folder.trashFiles();
    QFile trashed(trash + QStringLiteral("/章.txt"));
    QVERIFY(trashed.open(QIODevice::ReadOnly));
    QCOMPARE(trashed.readAll(), gbk(QStringLiteral("要删的正文")));
    QVERIFY(QFileInfo(trash + QStringLiteral("/空卷")).isDir());

    // The empty book goes too, and the shelf is left empty.
    r.select(QStringLiteral("书"));
    // With its children gone, the book itself can be deleted, leaving nothing below the shelf.
    r.commands.deleteSelected();
    QCOMPARE(r.tree.topLevelItemCount(), 0);
    QCOMPARE(r.disk(), QStringList());
}

void TestTreeCommands::deleteRefusals()
{
    Rig r;
    r.folder.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("x")));
    r.scan();
    // A chapter that was never opened has no file: the node stays.
    r.select(QStringLiteral("书"));
    r.commands.newChapter();
    QTreeWidgetItem* fresh = r.tree.currentItem();
    // Cleared so that only the delete's own message is counted.
    r.prompts.clear();
    r.commands.deleteSelected();
    // A chapter node that has no file yet cannot be deleted. The refusal is informational (program
    // title, no icon), and the node stays current.
    QCOMPARE(r.prompts.messages().size(), 1);
    QCOMPARE(r.prompts.messages().constFirst().title, QStringLiteral("青禾写作"));
    QCOMPARE(r.prompts.messages().constFirst().icon, MsgIcon::None);
    QCOMPARE(r.tree.currentItem(), fresh);

    // A folder the tree shows empty but that holds a file made meanwhile is not thrown away.
    r.folder.mkdir(QStringLiteral("Book/空"));
    r.scan();
    r.folder.write(QStringLiteral("Book/空/后来.txt"), gbk(QStringLiteral("后来写的")));
    r.select(QStringLiteral("空"));
    r.prompts.clear();
    // Deletion checks the folder on disk, not just the tree. The tree shows 空 as empty, but the
    // file written after the scan makes the delete refuse and both node and file stay.
    r.commands.deleteSelected();
    QCOMPARE(r.prompts.messages().size(), 1);
    QVERIFY(r.find(QStringLiteral("空")));
    QCOMPARE(r.folder.read(QStringLiteral("Book/空/后来.txt")), gbk(QStringLiteral("后来写的")));
}

void TestTreeCommands::draftNumbersSkipTakenNames()
{
    Rig r;
    r.folder.write(QStringLiteral("Book/草稿箱/稿件2.txt"), gbk(QStringLiteral("旧稿")));
    r.scan();
    QString error;
    const auto first = r.commands.newDraft(&error);
    QVERIFY(first);
    // One child already, so 稿件2 would be next; it exists and is skipped.
    QCOMPARE(*first, r.folder.path(QStringLiteral("Book/草稿箱/稿件3.txt")));
    QCOMPARE(r.tree.currentItem()->text(0), QStringLiteral("稿件3"));
    QCOMPARE(Node::image(r.tree.currentItem()), int(Node::Chapter));
    QCOMPARE(Node::selectedImage(r.tree.currentItem()), int(Node::ChapterSelected));
    // A node whose file is not written yet also holds its name.
    r.folder.write(QStringLiteral("Book/草稿箱/稿件4.txt"), QByteArray());
    // Second draft: two children give 稿件3, which is held by the node made above even without a
    // file. Next comes 稿件4, whose .txt was just written on disk, so the result is 稿件5. The old
    // draft's content is untouched.
    const auto second = r.commands.newDraft(&error);
    QCOMPARE(*second, r.folder.path(QStringLiteral("Book/草稿箱/稿件5.txt")));
    QCOMPARE(r.folder.read(QStringLiteral("Book/草稿箱/稿件2.txt")), gbk(QStringLiteral("旧稿")));
}

void TestTreeCommands::draftBoxFolderWithoutNode()
{
    Rig r;
    r.folder.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("x")));
    r.scan();
    // Made after the scan: the tree has no node for it.
    r.folder.write(QStringLiteral("Book/草稿箱/稿件1.txt"), gbk(QStringLiteral("别处来的")));
    QString error;
    // The box folder exists on disk but has no node. newDraft adds a top-level node carrying the
    // draft key and the folder as its tag. That node starts empty, giving 稿件1; 稿件1.txt is on disk,
    // so the draft becomes 稿件2.
    const auto draft = r.commands.newDraft(&error);
    QVERIFY2(draft, qPrintable(error));
    QTreeWidgetItem* box = Node::findByKey(&r.tree, Node::kDraftKey);
    QVERIFY(box);
    QCOMPARE(box->text(0), QStringLiteral("草稿箱"));
    QCOMPARE(Node::tag(box), r.folder.path(QStringLiteral("Book/草稿箱")));
    QCOMPARE(*draft, r.folder.path(QStringLiteral("Book/草稿箱/稿件2.txt")));
    // The second draft finds the same node.
    r.commands.newDraft(&error);
    // The second call reuses the node made above instead of adding another, so the shelf still has
    // two top-level nodes: 书 and the box.
    QCOMPARE(box->childCount(), 2);
    QCOMPARE(r.tree.topLevelItemCount(), 2);
}

void TestTreeCommands::draftBoxKeyOnOtherEntry()
{
    Rig r;
    // A volume named like the draft box may hold the key; drafts still go to the shelf's box.
    r.folder.mkdir(QStringLiteral("Book/书/草稿箱"));
    r.scan();
    // After the scan the key sits on the volume 书\\草稿箱. newDraft must still put the draft under a
    // top-level box at Book/草稿箱, which is new and empty, giving 稿件1.
    QCOMPARE(Node::findByKey(&r.tree, Node::kDraftKey), r.find(QStringLiteral("书\\草稿箱")));
    QString error;
    const auto draft = r.commands.newDraft(&error);
    QVERIFY2(draft, qPrintable(error));
    QCOMPARE(*draft, r.folder.path(QStringLiteral("Book/草稿箱/稿件1.txt")));
    QCOMPARE(Node::tag(r.tree.currentItem()->parent()), r.folder.path(QStringLiteral("Book/草稿箱")));
    QVERIFY(r.tree.currentItem()->parent()->parent() == nullptr);
}

void TestTreeCommands::proposedNamesAreFree_data()
{
    QTest::addColumn<QStringList>("files"); // made before the scan ("/" at the end: a folder)
    QTest::addColumn<QStringList>("later"); // made after the scan, so the tree does not show them
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("proposed"); // the command run once per name
    // With 第1章 and 第3章 present, the count-based guess is 第3章, taken, so 第4章. The second run has
    // three children, giving 第4章, taken by the first run's node, so 第5章.
    QTest::newRow("chapter after a gap") << QStringList{"书/第1章.txt", "书/第3章.txt"} << QStringList() << "chapter"
                                         << QStringList{"第4章", "第5章"};
    // The tree shows one chapter, so 第2章. 第2章.txt exists on disk though not in the tree, so 第3章.
    QTest::newRow("chapter on disk only")
        << QStringList{"书/第1章.txt"} << QStringList{"书/第2章.txt"} << "chapter" << QStringList{"第3章"};
    // A folder named 第2章 blocks the chapter name 第2章 too, even though the chapter's file would be
    // 第2章.txt.
    QTest::newRow("chapter beside a folder of that name")
        << QStringList{"书/第2章/"} << QStringList() << "chapter" << QStringList{"第3章"};
    QTest::newRow("volume after a gap") << QStringList{"书/第1册/", "书/第3册/"} << QStringList() << "volume"
                                        << QStringList{"第4册", "第5册"};
    QTest::newRow("volume beside a chapter of that name")
        << QStringList{"书/第2册.txt"} << QStringList() << "volume" << QStringList{"第3册"};
    QTest::newRow("book") << QStringList{"书/"} << QStringList() << "book"
                          << QStringList{"新的作品", "新的作品2", "新的作品3"};
    // Each of the folder 新的作品, the file 新的作品2.txt and the folder 新的作品3 (made after the scan)
    // blocks its name, so the proposal is 新的作品4.
    QTest::newRow("book on disk") << QStringList{"新的作品/第1章.txt", "新的作品2.txt"} << QStringList{"新的作品3/"}
                                  << "book" << QStringList{"新的作品4"};
}

void TestTreeCommands::proposedNamesAreFree()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, later);
    QFETCH(QString, command);
    QFETCH(QStringList, proposed);
    Rig r;
    // Folders end in "/"; each file holds its own entry string so the end of the test can verify
    // nothing was overwritten.
    auto make = [&r](const QString& entry) {
        if (entry.endsWith(QLatin1Char('/'))) r.folder.mkdir(QStringLiteral("Book/") + entry);
        else r.folder.write(QStringLiteral("Book/") + entry, gbk(entry));
    };
    for (const QString& entry : files) make(entry);
    r.scan();
    for (const QString& entry : later) make(entry);
    const QStringList before = r.disk();
    for (const QString& name : proposed) {
        // Each new command makes the new node current, so 书 is selected again before every chapter
        // or volume run.
        if (command != QLatin1String("book")) r.select(QStringLiteral("书"));
        if (command == QLatin1String("chapter")) r.commands.newChapter();
        else if (command == QLatin1String("volume")) r.commands.newVolume();
        else r.commands.newBook();
        QTreeWidgetItem* item = r.tree.currentItem();
        QCOMPARE(item->text(0), name);
        QString relative = Node::fullPath(item);
        // The full path uses backslashes, so they are turned into slashes to check that the
        // proposed bare name does not yet exist under the shelf.
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QVERIFY(!r.folder.exists(QStringLiteral("Book/") + relative));
        // The new node's label ends as proposed: the entry is made, nothing else is touched.
        QCOMPARE(r.commands.afterLabelEdit(item, name, false), name);
    }
    QVERIFY(r.prompts.messages().isEmpty());
    for (const QString& entry : files + later)
        if (!entry.endsWith(QLatin1Char('/'))) QCOMPARE(r.folder.read(QStringLiteral("Book/") + entry), gbk(entry));
    // Accepting a label may create entries (folders for books and volumes), so the disk can grow.
    // Every entry listed before must still be there.
    QVERIFY(r.disk().size() >= before.size());
    for (const QString& entry : before) QVERIFY2(r.disk().contains(entry), qPrintable(entry));
}

// Rows with a command rename a freshly made node. Rows with "" rename an existing node picked by
// path. The labels cover names held on disk, on disk but not in the tree, and only by nodes
// without files.
void TestTreeCommands::renameOntoTakenNameRefused_data()
{
    // The command that makes the node renamed ("chapter", "volume", "book"), or "" for an old node.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("label");
    QTest::newRow("new chapter onto a chapter on disk") << "chapter"
                                                        << ""
                                                        << "甲";
    QTest::newRow("new chapter onto a chapter made after the scan") << "chapter"
                                                                    << ""
                                                                    << "后来";
    QTest::newRow("new chapter onto a new chapter") << "chapter"
                                                    << ""
                                                    << "第3章";
    QTest::newRow("new volume onto a volume") << "volume"
                                              << ""
                                              << "卷";
    QTest::newRow("new book onto a book") << "book"
                                          << ""
                                          << "书";
    QTest::newRow("new book onto a new book") << "book"
                                              << ""
                                              << "新的作品";
    QTest::newRow("chapter onto a node without a file") << ""
                                                        << "书\\甲"
                                                        << "第3章";
    QTest::newRow("chapter onto a volume") << ""
                                           << "书\\甲"
                                           << "卷";
    QTest::newRow("volume onto a chapter") << ""
                                           << "书\\卷"
                                           << "甲";
}

void TestTreeCommands::renameOntoTakenNameRefused()
{
    QFETCH(QString, command);
    QFETCH(QString, node);
    QFETCH(QString, label);
    Rig r;
    r.folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("甲文")));
    r.folder.mkdir(QStringLiteral("Book/书/卷"));
    r.scan();
    // Written after the scan, so only the disk holds the name 后来.
    r.folder.write(QStringLiteral("Book/书/后来.txt"), gbk(QStringLiteral("后来的")));
    // Nodes without a file or folder yet: a chapter 第3章 and a book 新的作品.
    r.select(QStringLiteral("书"));
    r.commands.newChapter();
    // 书 has two children (甲 and 卷), so the node is named 第3章, and it has no file.
    QCOMPARE(r.tree.currentItem()->text(0), QStringLiteral("第3章"));
    r.commands.newBook();
    QCOMPARE(r.tree.currentItem()->text(0), QStringLiteral("新的作品"));
    // newBook left the new book current, so 书 must be selected again before adding to it.
    if (command == QLatin1String("chapter") || command == QLatin1String("volume")) r.select(QStringLiteral("书"));
    if (command == QLatin1String("chapter")) r.commands.newChapter();
    else if (command == QLatin1String("volume")) r.commands.newVolume();
    else if (command == QLatin1String("book")) r.commands.newBook();
    else r.select(node);
    QTreeWidgetItem* item = r.tree.currentItem();
    const QString oldText = item->text(0);
    const QString oldTag = Node::tag(item);
    const QStringList before = r.disk();
    r.prompts.clear();

    // Every row is refused with the old label restored and one 错误提示 message containing 已经存在,
    // whether the name is held on disk or only by another node.
    QCOMPARE(r.commands.afterLabelEdit(item, label, false), oldText);
    QCOMPARE(Node::tag(item), oldTag);
    QCOMPARE(r.disk(), before);
    const auto messages = r.prompts.messages();
    QCOMPARE(messages.size(), 1);
    const QString told = messages.constFirst().text;
    QVERIFY2(told.contains(QStringLiteral("已经存在")), qPrintable(told));
    QCOMPARE(messages.constFirst().title, QStringLiteral("错误提示"));

    // Deleting the refused new node never takes away the entry it was to be named after.
    if (command.isEmpty()) return;
    r.prompts.clear();
    r.tree.setCurrentItem(item);
    r.commands.deleteSelected();
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲文")));
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/后来.txt")), gbk(QStringLiteral("后来的")));
    QVERIFY(QFileInfo(r.folder.path(QStringLiteral("Book/书/卷"))).isDir());
    QVERIFY(QFileInfo(r.folder.path(QStringLiteral("Book/书"))).isDir());
}

// Rows give the path replaced by a file, the node to select ("" for none), the command, and the
// path the message must name.
void TestTreeCommands::failedNewCommandsAddNothing_data()
{
    QTest::addColumn<QString>("file"); // a file where a folder should be
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("named"); // the path the message names
    QTest::newRow("book, shelf is a file") << "Book"
                                           << ""
                                           << "book"
                                           << "Book";
    QTest::newRow("volume, book is a file") << "Book/书"
                                            << "书"
                                            << "volume"
                                            << "Book/书";
    QTest::newRow("chapter, book is a file") << "Book/书"
                                             << "书"
                                             << "chapter"
                                             << "Book/书";
    QTest::newRow("chapter, volume is a file") << "Book/书/卷"
                                               << "书\\卷"
                                               << "chapter"
                                               << "Book/书/卷";
}

void TestTreeCommands::failedNewCommandsAddNothing()
{
    QFETCH(QString, file);
    QFETCH(QString, select);
    QFETCH(QString, command);
    QFETCH(QString, named);
    Rig r;
    r.folder.mkdir(QStringLiteral("Book/书/卷"));
    r.scan();
    // Another program puts a file in the folder's place after the scan.
    QDir(r.folder.path(file)).removeRecursively();
    r.folder.write(file, "not a folder");
    if (!select.isEmpty()) r.select(select);
    auto count = [&r] {
        int n = 0;
        for (QTreeWidgetItemIterator it(&r.tree); *it; ++it) ++n;
        return n;
    };
    const int nodes = count();
    if (command == QLatin1String("book")) r.commands.newBook();
    else if (command == QLatin1String("volume")) r.commands.newVolume();
    else r.commands.newChapter();
    // The failed command adds no node, leaves the file as written, and says once which path is not
    // a folder.
    QCOMPARE(count(), nodes);
    QCOMPARE(r.folder.read(file), QByteArray("not a folder"));
    const auto messages = r.prompts.messages();
    QCOMPARE(messages.size(), 1);
    const QString text = messages.constFirst().text;
    // The message shows the path with the platform's separators, so the expectation converts it
    // the same way.
    QVERIFY2(text.contains(QDir::toNativeSeparators(r.folder.path(named))), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("不是文件夹")), qPrintable(text));
}

void TestTreeCommands::deleteLeavesNothingSelected()
{
    Rig r;
    for (const char* name : {"甲", "乙", "丙"})
        r.folder.write(QStringLiteral("Book/书/%1.txt").arg(QString::fromUtf8(name)), gbk(QString::fromUtf8(name)));
    r.scan();
    r.select(QStringLiteral("书\\乙"));
    QSignalSpy deleted(&r.commands, &TreeCommands::entryDeleted);
    r.commands.deleteSelected();
    QCOMPARE(deleted.size(), 1);
    // entryDeleted carries the chapter's real file path with ".txt", and its second argument is
    // true for this chapter.
    QCOMPARE(deleted.at(0).at(0).toString(), r.folder.path(QStringLiteral("Book/书/乙.txt")));
    QVERIFY(deleted.at(0).at(1).toBool());
    QVERIFY(r.tree.selectedItems().isEmpty());
    // A current item may remain, but it must not be selected. The second delete below then reports
    // nothing selected, so commands act on selection rather than on the current item alone.
    QVERIFY(!r.tree.currentItem() || !r.tree.currentItem()->isSelected());
    // A second delete has nothing to act on.
    r.commands.deleteSelected();
    QCOMPARE(r.lastMessage(), QStringLiteral("请选择条目"));
    // Only 乙.txt is gone. The listing is sorted, so the order here follows string comparison.
    QCOMPARE(r.disk(), (QStringList{"书", "书/丙.txt", "书/甲.txt"}));
}

void TestTreeCommands::fileOfAnotherNodeLeftAlone()
{
    Rig r;
    // x.doc shows as the chapter x, whose file is x.txt: the file of the other node x too.
    r.folder.write(QStringLiteral("Book/书/x.txt"), gbk(QStringLiteral("正文")));
    r.folder.write(QStringLiteral("Book/书/x.doc"), "doc");
    r.scan();
    // x.txt and x.doc both show as a chapter labelled x, giving 书 two children.
    QCOMPARE(r.find(QStringLiteral("书"))->childCount(), 2);
    const QStringList before = r.disk();
    // Picks the second listed x. Its rename to y is refused with the label x returned, and its
    // delete is refused too. Each refusal adds one message, and the disk stays as it was,
    // including x.txt's content.
    r.tree.setCurrentItem(r.find(QStringLiteral("书"))->child(1));
    QTreeWidgetItem* item = r.tree.currentItem();
    QCOMPARE(r.commands.afterLabelEdit(item, QStringLiteral("y"), false), QStringLiteral("x"));
    r.commands.deleteSelected();
    QCOMPARE(r.disk(), before);
    QCOMPARE(r.folder.read(QStringLiteral("Book/书/x.txt")), gbk(QStringLiteral("正文")));
    QCOMPARE(r.prompts.messages().size(), 2);
}

QTEST_MAIN(TestTreeCommands)
#include "test_treecommands.moc"
