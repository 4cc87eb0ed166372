// The works tree commands in the real main window: from the menu, the toolbar and the tree popup,
// with the label edited in place as the author does it.
#include "editor/manuscript.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"
#include "toolkit/prompts.h"
#include "works/node.h"
#include "works/treeview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Adds to WindowFixture the queries these tests repeat: committing a label edit, listing a shelf's
// entries on disk, pressing a toolbar button for real, and reading the selection and the recorded
// messages.
struct Window : WindowFixture {

    // Types a label into the open label edit and ends it with Enter.
    void finishLabel(const QString& text)
    {
        // QVERIFY here returns only from this helper, so a missing editor records a failure but
        // the calling test goes on to its next step.
        QLineEdit* editor = labelEditor();
        QVERIFY(editor);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // QTRY_VERIFY keeps processing events until the edit widget is gone, so the caller's next
        // check sees the label after the tree has handled it.
        QTRY_VERIFY(!labelEditor());
    }
    // Walks the shelf folder recursively, hidden entries included, and gives paths relative to it
    // with '/' separators; Book/书/卷/章.txt yields {"书", "书/卷", "书/卷/章.txt"}, and a missing shelf
    // folder yields an empty list.
    QStringList disk(const QString& shelf = QStringLiteral("Book")) const
    {
        QStringList out;
        const QDir root(folder.path(shelf));
        QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out << root.relativeFilePath(it.next());
        // Sorting makes the result independent of directory iteration order, so tests can compare
        // against a fixed list.
        out.sort();
        return out;
    }
    // A left click on toolbar button i, as the author presses it.
    void pressToolButton(int i)
    {
        // Clicks the widget the toolbar made for the action, which goes through the mouse path;
        // the tests that call trigger() on the action skip the widget.
        QWidget* button = toolbar()->widgetForAction(toolButton(i));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Reads the suggested name while the label edit is still open; when no edit is open it returns
    // an empty string.
    QString proposedLabel() const
    {
        QLineEdit* editor = labelEditor();
        return editor ? editor->text() : QString();
    }
    // The nodes that look selected, that is open for a chapter.
    QStringList selectedNodes() const
    {
        QStringList out;
        // Uses selectedItems rather than currentItem, so a node that is current but not
        // highlighted does not count.
        for (QTreeWidgetItem* item : tree()->selectedItems()) out << Node::fullPath(item);
        return out;
    }
    QStringList messageTexts() const
    {
        QStringList out;
        // Keeps only the text of each message, in the order the prompts recorded them, so whole
        // sequences can be compared.
        for (const auto& m : prompts.messages()) out << m.text;
        return out;
    }
};
} // namespace

// Each private slot is one QTest case; a slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class TestTreeCommandsFlow : public QObject {
    Q_OBJECT
private slots:
    void newBookVolumeChapterFromEverySource();
    void newCommandsWithoutSelection();
    void renameInPlace();
    void renameFailuresKeepOldLabel_data();
    void renameFailuresKeepOldLabel();
    void deleteFromToolbarAndPopup();
    void shelfTabsSwitchTrees();
    void shelfSwitchDuringLabelEdit();
    void proposedNamesAreFree();
    void newNodeRenamedOntoChapterRefused();
    void longChapterNameSaves();
    void deleteOpenChapter_data();
    void deleteOpenChapter();
    void codePage936NamesKeptAgainstStrayKeys();
    void newBookWhenShelfIsAFile();
};

void TestTreeCommandsFlow::newBookVolumeChapterFromEverySource()
{
    Window t;
    t.start();
    // The shelf folder is absent before the first command, so the toolbar press has to create it.
    QVERIFY(!t.folder.exists(QStringLiteral("Book")));

    // Toolbar button 1: the shelf folder at once, the book's folder when the label is typed.
    t.toolButton(1)->trigger();
    QVERIFY(t.folder.exists(QStringLiteral("Book")));
    QCOMPARE(t.tree()->currentItem()->text(0), QStringLiteral("新的作品"));
    t.finishLabel(QStringLiteral("长篇"));
    // The folder takes the typed label, not the proposed 新的作品.
    QCOMPARE(t.disk(), QStringList{"长篇"});
    QVERIFY(t.node(QStringLiteral("长篇")));

    // Menu 新建 > 目录, with the book selected.
    t.w->action(QStringLiteral("mList"))->trigger();
    // The book has no children yet, so the volume is proposed as number 1.
    QCOMPARE(t.tree()->currentItem()->text(0), QStringLiteral("第1册"));
    t.finishLabel(QStringLiteral("第1册"));
    QCOMPARE(t.disk(), (QStringList{"长篇", "长篇/第1册"}));

    // Popup 新建章节 in the volume: a node only, no file yet.
    t.popup(QStringLiteral("nChap"));
    QCOMPARE(Node::fullPath(t.tree()->currentItem()), QStringLiteral("长篇\\第1册\\第1章"));
    t.finishLabel(QStringLiteral("开端"));
    // A new chapter adds nothing to disk; its tag is already the future file path without .txt.
    QCOMPARE(t.disk(), (QStringList{"长篇", "长篇/第1册"}));
    QCOMPARE(Node::tag(t.node(QStringLiteral("长篇\\第1册\\开端"))),
             t.folder.path(QStringLiteral("Book/长篇/第1册/开端")));

    // Toolbar 3 in the book: the volume counts among its children.
    t.select(QStringLiteral("长篇"));
    t.toolButton(3)->trigger();
    QCOMPARE(t.tree()->currentItem()->text(0), QStringLiteral("第2章"));
    t.finishLabel(QStringLiteral("第2章"));
    // Toolbar 2 and popup 新建书籍 as well.
    t.select(QStringLiteral("长篇"));
    t.toolButton(2)->trigger();
    // The book now holds 第1册 and 第2章, two children of either kind, so the next volume is proposed
    // as 第3册.
    QCOMPARE(t.tree()->currentItem()->text(0), QStringLiteral("第3册"));
    t.finishLabel(QStringLiteral("第3册"));
    t.popup(QStringLiteral("nBook"));
    t.finishLabel(QStringLiteral("短篇"));
    // 第2章 has no file, so only folders appear; 短篇 sorts before 长篇 by code point.
    QCOMPARE(t.disk(), (QStringList{"短篇", "长篇", "长篇/第1册", "长篇/第3册"}));
    QVERIFY(t.prompts.messages().isEmpty());

    // The new chapter gets its file when it is first opened.
    t.select(QStringLiteral("长篇\\第1册\\开端"));
    // Opening the chapter is what writes its .txt file.
    t.w->openSelectedChapter();
    QVERIFY(t.folder.exists(QStringLiteral("Book/长篇/第1册/开端.txt")));
}

void TestTreeCommandsFlow::newCommandsWithoutSelection()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/卷/章.txt"), gbk(QStringLiteral("x")));
    t.start();
    // With no current item, the toolbar commands 2, 3 and 4 have nothing to act on.
    t.tree()->setCurrentItem(nullptr);
    t.toolButton(2)->trigger();
    t.toolButton(3)->trigger();
    t.toolButton(4)->trigger();
    t.select(QStringLiteral("书\\卷"));
    t.popup(QStringLiteral("nList"));
    t.select(QStringLiteral("书\\卷\\章"));
    t.w->action(QStringLiteral("mChap"))->trigger();
    t.select(QStringLiteral("书\\卷"));
    t.popup(QStringLiteral("mDel"));
    // Each of the six commands is refused, with one message each in the order the commands were
    // given: no selection three times, then a volume for a new volume, a chapter for a new
    // chapter, and a volume that still holds a chapter for delete.
    QCOMPARE(t.messageTexts(), (QStringList{"请选择书籍", "请选择书目", "请选择条目", "必须选择书籍进行添加",
                                            "必须选择书籍或目录进行添加", "请先删除目录里的章节"}));
    // The refusals leave the disk exactly as written before start.
    QCOMPARE(t.disk(), (QStringList{"书", "书/卷", "书/卷/章.txt"}));
}

void TestTreeCommandsFlow::renameInPlace()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/卷/章.txt"), gbk(QStringLiteral("正文")));
    t.start();
    t.select(QStringLiteral("书\\卷\\章"));
    t.popup(QStringLiteral("nEdt"));
    t.finishLabel(QStringLiteral("楔子"));
    QVERIFY(t.node(QStringLiteral("书\\卷\\楔子")));
    t.select(QStringLiteral("书\\卷"));
    t.popup(QStringLiteral("nEdt"));
    // Renaming the volume moves the chapter file with it, as the disk listing shows.
    t.finishLabel(QStringLiteral("上卷"));
    QCOMPARE(t.disk(), (QStringList{"书", "书/上卷", "书/上卷/楔子.txt"}));
    // The child's tag follows its parent's new folder, so a later open finds the moved file.
    QCOMPARE(Node::tag(t.node(QStringLiteral("书\\上卷\\楔子"))), t.folder.path(QStringLiteral("Book/书/上卷/楔子")));
    // Escape cancels: nothing changes.
    t.select(QStringLiteral("书"));
    t.popup(QStringLiteral("nEdt"));
    QLineEdit* editor = t.labelEditor();
    QVERIFY(editor);
    editor->setText(QStringLiteral("不要"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!t.labelEditor());
    QVERIFY(t.node(QStringLiteral("书")));
    QCOMPARE(t.disk(), (QStringList{"书", "书/上卷", "书/上卷/楔子.txt"}));
    QVERIFY(t.prompts.messages().isEmpty());
}

void TestTreeCommandsFlow::renameFailuresKeepOldLabel_data()
{
    // Rows cover a clash with a sibling chapter file, a clash with another book's folder, a label
    // with parent steps, a leading dot and a blank label.
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("label");
    QTest::newRow("existing chapter") << "书\\甲"
                                      << "乙";
    QTest::newRow("existing book") << "书"
                                   << "他书";
    QTest::newRow("leaves its folder") << "书\\甲"
                                       << "../../逃";
    QTest::newRow("hidden") << "书"
                            << ".藏";
    QTest::newRow("blank") << "书\\甲"
                           << " ";
}

void TestTreeCommandsFlow::renameFailuresKeepOldLabel()
{
    QFETCH(QString, node);
    QFETCH(QString, label);
    Window t;
    t.folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("甲")));
    t.folder.write(QStringLiteral("Book/书/乙.txt"), gbk(QStringLiteral("乙")));
    t.folder.mkdir(QStringLiteral("Book/他书"));
    t.start();
    // Snapshot taken after start, so any change made by the refused rename shows up in the
    // comparison.
    const QStringList before = t.disk();
    t.select(node);
    // The same item pointer is checked afterwards, so the refusal has to leave that item in place
    // with its old text and tag.
    QTreeWidgetItem* item = t.tree()->currentItem();
    const QString oldText = item->text(0);
    const QString oldTag = Node::tag(item);
    t.popup(QStringLiteral("nEdt"));
    t.finishLabel(label);
    QCOMPARE(item->text(0), oldText);
    QCOMPARE(Node::tag(item), oldTag);
    QCOMPARE(t.disk(), before);
    // Covers the clash row: 乙.txt keeps its own content instead of being overwritten by 甲.
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/乙.txt")), gbk(QStringLiteral("乙")));
    // Each refusal gives exactly one critical error message.
    QCOMPARE(t.prompts.messages().size(), 1);
    QCOMPARE(t.prompts.messages().constFirst().title, QStringLiteral("错误提示"));
    QCOMPARE(t.prompts.messages().constFirst().icon, MsgIcon::Critical);
}

void TestTreeCommandsFlow::deleteFromToolbarAndPopup()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("要删的")));
    t.folder.write(QStringLiteral("Book/草稿箱/稿件1.txt"), gbk(QStringLiteral("稿")));
    t.start();
    t.select(QStringLiteral("书\\章"));
    t.toolButton(4)->trigger();
    QVERIFY(!t.node(QStringLiteral("书\\章")));
    t.select(QStringLiteral("书"));
    // The book is empty once its chapter is gone, so the popup's delete removes it.
    t.popup(QStringLiteral("mDel"));
    QVERIFY(!t.node(QStringLiteral("书")));
    QCOMPARE(t.disk(), (QStringList{"草稿箱", "草稿箱/稿件1.txt"}));
    // The deleted chapter's content is found under the trash path, so delete moves the file rather
    // than erasing it.
    QFile trashed(t.folder.trashFiles() + QStringLiteral("/章.txt"));
    QVERIFY(trashed.open(QIODevice::ReadOnly));
    QCOMPARE(trashed.readAll(), gbk(QStringLiteral("要删的")));

    // The draft box, once empty, goes too; the next untitled save makes it again.
    t.select(QStringLiteral("草稿箱\\稿件1"));
    t.toolButton(4)->trigger();
    t.select(QStringLiteral("草稿箱"));
    t.toolButton(4)->trigger();
    QCOMPARE(t.tree()->topLevelItemCount(), 0);
    // After the draft box goes, the shelf lists no entries at all.
    QCOMPARE(t.disk(), QStringList());
    QVERIFY(t.prompts.messages().isEmpty());
    t.box().setText(QStringLiteral("新的草稿"));
    t.w->action(QStringLiteral("mSave"))->trigger();
    // A save with no chapter open writes the text to 草稿箱/稿件1.txt, GBK with a CRLF line end, making
    // the folder again.
    QCOMPARE(t.folder.read(QStringLiteral("Book/草稿箱/稿件1.txt")), gbk(QStringLiteral("新的草稿\r\n")));
    // The new draft becomes the current node.
    QCOMPARE(Node::fullPath(t.tree()->currentItem()), QStringLiteral("草稿箱\\稿件1"));
}

void TestTreeCommandsFlow::shelfTabsSwitchTrees()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("x")));
    t.folder.write(QStringLiteral("Story/故事/篇.txt"), gbk(QStringLiteral("y")));
    // The last-opened setting is written before start, so the window opens 书\章 and shows its text.
    Config(t.folder.app()).WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\章"));
    t.start();
    QCOMPARE(t.box().text(), QStringLiteral("x"));
    QTabBar* tabs = t.tabs();
    // Tab 2 holds the Story shelf and tab 1 a shelf with no folder; clicks land at each tab's
    // centre.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QVERIFY(t.node(QStringLiteral("故事\\篇")));
    QVERIFY(!t.node(QStringLiteral("书")));
    // A shelf without a folder shows an empty tree.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(t.tree()->topLevelItemCount(), 0);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    // The last chapter is selected again but not opened; the text stays, untitled.
    QCOMPARE(Node::fullPath(t.tree()->currentItem()), QStringLiteral("书\\章"));
    QCOMPARE(t.box().text(), QStringLiteral("x"));
    // An empty manuscript path means the text is shown as untitled.
    QVERIFY(t.w->findChild<Manuscript*>()->path().isEmpty());
    // A new book goes to the shelf that is shown.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    t.toolButton(1)->trigger();
    t.finishLabel(QStringLiteral("新故事"));
    // The new book's folder is made under Story, the shelf on screen, not under Book.
    QVERIFY(QFileInfo(t.folder.path(QStringLiteral("Story/新故事"))).isDir());
    QVERIFY(t.prompts.messages().isEmpty());
}

void TestTreeCommandsFlow::shelfSwitchDuringLabelEdit()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("x")));
    t.start();
    t.select(QStringLiteral("书"));
    t.popup(QStringLiteral("nEdt"));
    QLineEdit* editor = t.labelEditor();
    QVERIFY(editor);
    editor->setText(QStringLiteral("改名中"));
    // The click on the tab ends the edit as typed before the tree is rebuilt.
    QTest::mouseClick(t.tabs(), Qt::LeftButton, {}, t.tabs()->tabRect(1).center());
    QCOMPARE(t.tabs()->currentIndex(), 1);
    QTRY_VERIFY(!t.labelEditor());
    // disk() still lists Book, so the rename typed on Book is on disk while tab 1 is shown.
    QCOMPARE(t.disk(), (QStringList{"改名中", "改名中/章.txt"}));
    QTest::mouseClick(t.tabs(), Qt::LeftButton, {}, t.tabs()->tabRect(0).center());
    t.tree()->expandAll();
    QVERIFY(t.node(QStringLiteral("改名中\\章")));
    t.select(QStringLiteral("改名中"));
    t.popup(QStringLiteral("nEdt"));
    // A second rename after switching back shows label editing still works on the rebuilt tree.
    t.finishLabel(QStringLiteral("定名"));
    QCOMPARE(t.disk(), (QStringList{"定名", "定名/章.txt"}));
}

void TestTreeCommandsFlow::proposedNamesAreFree()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/第1章.txt"), gbk(QStringLiteral("一")));
    t.folder.write(QStringLiteral("Book/书/第3章.txt"), gbk(QStringLiteral("三")));
    t.start();
    WindowDriver::click(*t.w, QStringLiteral("书"));
    t.pressToolButton(3);
    // With 第1章 and 第3章 present, the proposal is neither the gap 第2章 nor the taken 第3章.
    QCOMPARE(t.proposedLabel(), QStringLiteral("第4章"));
    QTest::keyClick(t.labelEditor(), Qt::Key_Return);
    QTRY_VERIFY(!t.labelEditor());
    WindowDriver::click(*t.w, QStringLiteral("书\\第4章"));
    // Clicking the new chapter opens it, which creates an empty file.
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/第4章.txt")), QByteArray());
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/第3章.txt")), gbk(QStringLiteral("三")));

    // Two new books: the second is 新的作品2, and it cannot take the first one's name.
    t.pressToolButton(1);
    QCOMPARE(t.proposedLabel(), QStringLiteral("新的作品"));
    QTest::keyClick(t.labelEditor(), Qt::Key_Return);
    QTRY_VERIFY(!t.labelEditor());
    WindowDriver::click(*t.w, QStringLiteral("新的作品"));
    t.pressToolButton(3);
    t.typeLabel(QStringLiteral("开篇"));
    WindowDriver::click(*t.w, QStringLiteral("新的作品\\开篇"));
    t.pressToolButton(1);
    // 新的作品 is taken by the first new book, so the second is proposed as 新的作品2.
    QCOMPARE(t.proposedLabel(), QStringLiteral("新的作品2"));
    t.typeLabel(QStringLiteral("新的作品"));
    QVERIFY(t.node(QStringLiteral("新的作品2")));
    QCOMPARE(t.messageTexts().size(), 1);
    QVERIFY2(t.messageTexts().constFirst().contains(QStringLiteral("已经存在")),
             qPrintable(t.messageTexts().constFirst()));
    // The refused book 新的作品2 has no folder, and the first book holds only the chapter opened in
    // it.
    QCOMPARE(t.disk(),
             (QStringList{"书", "书/第1章.txt", "书/第3章.txt", "书/第4章.txt", "新的作品", "新的作品/开篇.txt"}));
}

void TestTreeCommandsFlow::newNodeRenamedOntoChapterRefused()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/第1章.txt"), gbk(QStringLiteral("第一章的正文")));
    t.start();
    WindowDriver::click(*t.w, QStringLiteral("书"));
    t.pressToolButton(3);
    // The rename onto the existing 第1章 is refused and the node keeps its proposed 第2章.
    t.typeLabel(QStringLiteral("第1章"));
    QVERIFY(t.node(QStringLiteral("书\\第2章")));
    QCOMPARE(t.prompts.messages().size(), 1);
    QCOMPARE(t.prompts.messages().constFirst().title, QStringLiteral("错误提示"));
    QVERIFY(t.prompts.messages().constFirst().text.contains(QStringLiteral("已经存在")));
    // Deleting the new node (it has no file yet) never takes the existing chapter with it.
    t.pressToolButton(4);
    QCOMPARE(t.prompts.messages().size(), 2);
    QVERIFY(t.node(QStringLiteral("书\\第2章")));
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/第1章.txt")), gbk(QStringLiteral("第一章的正文")));
    QVERIFY(!QFileInfo::exists(t.folder.trashFiles() + QStringLiteral("/第1章.txt")));
    QVERIFY(t.node(QStringLiteral("书\\第1章")));
}

void TestTreeCommandsFlow::longChapterNameSaves()
{
    // Made by another program: 83 characters, no room for the usual temporary suffix.
    const QString name = QString(83, QChar(0x5b57));
    Window t;
    t.folder.write(QStringLiteral("Book/书/") + name + QStringLiteral(".txt"), gbk(QStringLiteral("旧\r\n")));
    Config(t.folder.app()).WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\") + name);
    t.start();
    // The window must hold focus for the typed keys to reach the text box.
    QVERIFY(WindowDriver::showFocused(*t.w));
    QCOMPARE(t.box().text(), QStringLiteral("旧"));
    WindowDriver::typeAtEnd(*t.w, QStringLiteral("新"));
    // The tick drives the auto-save: the file gains the typed text with its CRLF, and the disk
    // listing shows no other file left beside it.
    WindowDriver::tick(*t.w);
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/") + name + QStringLiteral(".txt")),
             gbk(QStringLiteral("旧新\r\n")));
    QCOMPARE(t.disk(), (QStringList{"书", "书/" + name + ".txt"}));
    QVERIFY(t.prompts.messages().isEmpty());

    // A name that long is not given by the program: the refusal says how long a name may be.
    t.select(QStringLiteral("书\\") + name);
    t.popup(QStringLiteral("nEdt"));
    // One character shorter than the existing name is still refused, and nothing on disk changes.
    t.typeLabel(QString(82, QChar(0x5b57)));
    QCOMPARE(t.prompts.messages().size(), 1);
    QVERIFY2(t.prompts.messages().constFirst().text.contains(QStringLiteral("244")),
             qPrintable(t.prompts.messages().constFirst().text));
    QCOMPARE(t.disk(), (QStringList{"书", "书/" + name + ".txt"}));
}

void TestTreeCommandsFlow::deleteOpenChapter_data()
{
    QTest::addColumn<bool>("pending");
    QTest::newRow("saved") << false;
    // The pending row deletes a chapter whose typed text has not yet reached its file.
    QTest::newRow("typed, not saved yet") << true;
}

void TestTreeCommandsFlow::deleteOpenChapter()
{
    QFETCH(bool, pending);
    Window t;
    for (const char* name : {"甲", "乙", "丙"})
        t.folder.write(QStringLiteral("Book/书/%1.txt").arg(QString::fromUtf8(name)),
                       gbk(QString::fromUtf8(name) + QStringLiteral("的正文")));
    t.start();
    QVERIFY(WindowDriver::showFocused(*t.w));
    WindowDriver::click(*t.w, QStringLiteral("书\\乙"));
    QCOMPARE(t.box().text(), QStringLiteral("乙的正文"));
    if (pending) WindowDriver::typeAtEnd(*t.w, QStringLiteral("续"));
    // Captured after any typing, so the later checks expect exactly what the box held at delete
    // time.
    const QString text = t.box().text();

    t.pressToolButton(4);
    QVERIFY(!t.node(QStringLiteral("书\\乙")));
    // No node looks open; the text stays, untitled.
    QCOMPARE(t.selectedNodes(), QStringList());
    QCOMPARE(t.box().text(), text);
    QVERIFY(t.w->findChild<Manuscript*>()->path().isEmpty());
    // A second press has nothing to delete.
    t.pressToolButton(4);
    // With no selection left, the second delete gives only the no-selection message.
    QCOMPARE(t.messageTexts(), QStringList{"请选择条目"});
    QCOMPARE(t.disk(), (QStringList{"书", "书/丙.txt", "书/甲.txt"}));

    // The text becomes a draft, by the auto-save when it was typed, else by Ctrl+S.
    if (pending) {
        WindowDriver::tick(*t.w);
    } else {
        t.text1()->setFocus();
        QTest::keyClick(t.text1(), Qt::Key_S, Qt::ControlModifier);
    }
    // The text goes to a new draft, with a CRLF line end, never back to the deleted 乙.txt.
    QCOMPARE(t.folder.read(QStringLiteral("Book/草稿箱/稿件1.txt")), gbk(text + QStringLiteral("\r\n")));
    QVERIFY(!t.folder.exists(QStringLiteral("Book/书/乙.txt")));
    QCOMPARE(t.selectedNodes(), QStringList{"草稿箱\\稿件1"});
    // The neighbouring chapters keep their content.
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲的正文")));
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/丙.txt")), gbk(QStringLiteral("丙的正文")));
}

void TestTreeCommandsFlow::newBookWhenShelfIsAFile()
{
    Window t;
    // A plain file stands where the shelf folder would be.
    t.folder.write(QStringLiteral("Book"), "not a shelf");
    t.start();
    // The new-book command is refused: no node and no label edit appear.
    t.pressToolButton(1);
    QCOMPARE(t.tree()->topLevelItemCount(), 0);
    QVERIFY(!t.labelEditor());
    QCOMPARE(t.messageTexts().size(), 1);
    const QString told = t.messageTexts().constFirst();
    // The message names the shelf path in native separators, so the author can find the file.
    QVERIFY2(told.contains(QDir::toNativeSeparators(t.folder.path(QStringLiteral("Book")))), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("不是文件夹")), qPrintable(told));
    // The file in the way is left as it was.
    QCOMPARE(t.folder.read(QStringLiteral("Book")), QByteArray("not a shelf"));
}

// QTEST_MAIN supplies main; the moc include brings in the meta-object code the Q_OBJECT test class
// needs for its slots.
QTEST_MAIN(TestTreeCommandsFlow)
#include "test_tree_commands.moc"

void TestTreeCommandsFlow::codePage936NamesKeptAgainstStrayKeys()
{
    // Uses its own folder and real dialogs rather than Window, since real modal dialogs must
    // appear during start.
    TestFolder folder;
    folder.mkdir("Book");
    // 青禾/第一章.txt with code page 936 names, as an archive made on Windows unpacks.
    const QByteArray book = QFile::encodeName(folder.path("Book")) + "/\xc7\xe0\xba\xcc";
    // POSIX mkdir and fopen take the byte path as given.
    QVERIFY(::mkdir(book.constData(), 0700) == 0);
    const QByteArray chapter = book + "/\xb5\xda\xd2\xbb\xd5\xc2.txt";
    FILE* c = std::fopen(chapter.constData(), "w");
    QVERIFY(c);
    std::fputs("text", c);
    std::fclose(c);
    // The author types as the program appears: letters reach the question before the Enter that
    // means to answer whatever it is.
    QtPrompts real;
    QStringList boxes;
    QTimer typist;
    // Every 50 ms the timer looks for a visible modal dialog and types into it.
    typist.setInterval(50);
    connect(&typist, &QTimer::timeout, this, [&boxes] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible()) return;
        // The dialog's object name is recorded each time it is found, so the later comparison
        // shows how many ticks saw a dialog.
        boxes << box->objectName();
        // Each letter is sent plain and then upper case with Alt; the loop returns as soon as the
        // dialog hides, so a key that answers it ends the round.
        for (const auto& [key, text] : {std::pair{Qt::Key_Y, "y"}, {Qt::Key_N, "n"}, {Qt::Key_S, "s"}}) {
            // QPointer guards the target, which a closing dialog may delete.
            QPointer<QWidget> target = box->focusWidget() ? box->focusWidget() : box;
            QTest::sendKeyEvent(QTest::Click, target, key, QString::fromLatin1(text), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Click, target, key, QString::fromLatin1(text).toUpper(), Qt::AltModifier);
            if (!box->isVisible()) return;
        }
        QPointer<QWidget> target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyPress(target, Qt::Key_Return);
        // The release is sent only if the Return left the target alive.
        if (target) QTest::keyRelease(target, Qt::Key_Return);
    });
    typist.start();
    {
        std::unique_ptr<MainWindow> w;
        WindowDriver::start(w, folder.app(), real);
        // Stopped once start returns, so no keys reach the window afterwards.
        typist.stop();
        // Exactly one tick found a dialog, a ChoiceBox: the first round of keys closed it.
        QCOMPARE(boxes, QStringList{QStringLiteral("ChoiceBox")});
        // The byte-named chapter still exists, so the stray keys did not pick the rename.
        QVERIFY2(::access(chapter.constData(), F_OK) == 0, "the names were kept");
        QVERIFY(!folder.exists("Book/青禾"));
    }
    // The next start does not ask again; the popup offers the rename, which the author now takes.
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> w;
    WindowDriver::start(w, folder.app(), prompts);
    // Nothing is asked on this second start.
    QVERIFY(prompts.asked.isEmpty());
    QMenu* popupMenu = WindowDriver::menu(*w, QStringLiteral("mNewc"));
    QAction* rename = w->action(QStringLiteral("nUtf8"));
    QVERIFY(popupMenu->actions().contains(rename));
    // Emitting aboutToShow lets the popup update its actions without being shown.
    emit popupMenu->aboutToShow();
    QVERIFY(rename->isEnabled());
    rename->trigger();
    QCOMPARE(folder.read("Book/青禾/第一章.txt"), QByteArray("text"));
    QVERIFY(::access(book.constData(), F_OK) != 0);
    QCOMPARE(prompts.messages().size(), 1);
    // The message counts two renames: the book folder and its chapter file.
    QVERIFY(prompts.messages()[0].text.contains(QStringLiteral("已改名 2 个")));
    WindowDriver::tree(*w)->expandAll();
    QTreeWidgetItem* renamed = WindowDriver::node(*w, QStringLiteral("青禾\\第一章"));
    QVERIFY(renamed && !Node::isMisencoded(renamed));
    emit popupMenu->aboutToShow();
    // After the rename nothing is left to convert, so the action is disabled.
    QVERIFY(!rename->isEnabled());
}
