// The manuscript in the real main window: opening from the tree, typing, auto-save, drafts, the
// open/save/close commands, the save interval, and that no pending text is lost on the way.
#include "editor/manuscript.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"
#include "works/node.h"
#include "works/treeview.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {
struct Window : WindowFixture {
    // Uses the base fixture's folder, which is already constructed because base classes are built
    // before members. Tests seed settings through this member before start() and read back what
    // the window stored.
    Config config{folder.app()};

    // The path of the file the Manuscript has open, which is empty when the text is untitled or
    // closed.
    QString path() const { return w->findChild<Manuscript*>()->path(); }
    void click(const QString& fullPath)
    {
        WindowDriver::click(*w, fullPath);
        // Every click in these tests also asserts that the clicked node became the tree's current
        // item.
        QCOMPARE(tree()->currentItem(), node(fullPath));
    }
    // The number of message boxes the scripted prompts recorded, used to assert that an error is
    // shown zero times or once.
    int messages() const { return int(prompts.messages().size()); }
};
} // namespace

class TestManuscriptFlow : public QObject {
    Q_OBJECT
private slots:
    void startReopensLastChapterAndInterval();
    void clickOpensChapterAndTickWritesIt();
    void untitledTextBecomesFirstDraft();
    void draftNameThatExistsIsSkipped();
    void saveIntervalPrompt_data();
    void saveIntervalPrompt();
    void openSaveCloseCommands();
    void closingWindowSavesPendingText();
    void closingWindowWhenSaveFailsWarnsOnce();
    void pendingTextSavedBeforeAnotherChapter();
    void pendingTextSavedBeforeReclick();
    void pendingTextSavedBeforeShelfSwitch();
    void untitledPendingTextBecomesDraftBeforeAnyStep();
    void failedSaveKeepsTextAndTellsOnce();
    void renamedFolderTakesOpenChapterAlong();
};

void TestManuscriptFlow::startReopensLastChapterAndInterval()
{
    Window t;
    // Files are GBK with CRLF line ends. Loading drops the final line break, so these bytes show
    // as two lines with no trailing CRLF, and saving adds one back.
    const QByteArray bytes = gbk(QStringLiteral("第一行\r\n第二行\r\n"));
    t.folder.write(QStringLiteral("Book/书/卷/章.txt"), bytes);
    t.folder.write(QStringLiteral("Book/书/卷/别章.txt"), gbk(QStringLiteral("别的\r\n")));
    // 最后打开 holds the chapter path with backslash separators. 定时存档 holds the save interval in
    // seconds, so "3" gives a 3000 ms timer.
    t.config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\卷\\章"));
    t.config.WriteConfig(QStringLiteral("定时存档"), QStringLiteral("3"));
    t.start();
    QCOMPARE(t.text(), QStringLiteral("第一行\r\n第二行"));
    QCOMPARE(t.path(), t.folder.path(QStringLiteral("Book/书/卷/章.txt")));
    QCOMPARE(Node::fullPath(t.tree()->currentItem()), QStringLiteral("书\\卷\\章"));
    QCOMPARE(t.autoSaveTimer()->interval(), 3000);
    // Only opened: the tick leaves the file as it was.
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/书/卷/章.txt")), bytes);
    QCOMPARE(t.messages(), 0);
}

void TestManuscriptFlow::clickOpensChapterAndTickWritesIt()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("甲的开头\r\n")));
    t.folder.write(QStringLiteral("Book/书/乙.txt"), gbk(QStringLiteral("乙\r\n")));
    t.start();
    QVERIFY(t.text().isEmpty());
    QVERIFY(!t.autoSaveTimer()->isActive());
    t.click(QStringLiteral("书\\甲"));
    QCOMPARE(t.text(), QStringLiteral("甲的开头"));
    QCOMPARE(t.config.ReadConfig(QStringLiteral("最后打开")), QStringLiteral("书\\甲"));
    // A tick before any typing writes nothing. Typing starts the 1000 ms timer, and the next tick
    // saves and stops it.
    t.tick();
    t.type(QStringLiteral("，接着写"));
    QVERIFY(t.autoSaveTimer()->isActive());
    QCOMPARE(t.autoSaveTimer()->interval(), 1000);
    t.tick();
    QVERIFY(!t.autoSaveTimer()->isActive());
    QCOMPARE(t.file(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲的开头，接着写\r\n")));
    // A click on a book opens nothing.
    t.click(QStringLiteral("书"));
    QCOMPARE(t.text(), QStringLiteral("甲的开头，接着写"));
    QCOMPARE(t.config.ReadConfig(QStringLiteral("最后打开")), QStringLiteral("书\\甲"));
}

void TestManuscriptFlow::untitledTextBecomesFirstDraft()
{
    Window t;
    t.start();
    // The Book folder does not exist until a draft needs it.
    QVERIFY(!t.folder.exists(QStringLiteral("Book")));
    t.type(QStringLiteral("无题的开头"));
    QVERIFY(t.text().endsWith(QStringLiteral("无题的开头")));
    t.tick();
    // The first save of untitled text creates draft 稿件1 under 草稿箱, holding the whole box plus
    // CRLF, and the manuscript now points at that file.
    QCOMPARE(t.file(QStringLiteral("Book/草稿箱/稿件1.txt")), gbk(t.text() + QStringLiteral("\r\n")));
    QCOMPARE(t.path(), t.folder.path(QStringLiteral("Book/草稿箱/稿件1.txt")));
    QCOMPARE(t.tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* box = t.tree()->topLevelItem(0);
    QCOMPARE(box->text(0), QStringLiteral("草稿箱"));
    // The draft box node has the key Draft and the book image, and the new draft becomes the
    // selected node.
    QCOMPARE(Node::key(box), QStringLiteral("Draft"));
    QCOMPARE(Node::image(box), int(Node::Book));
    QCOMPARE(box->childCount(), 1);
    QCOMPARE(t.tree()->currentItem(), box->child(0));
    QCOMPARE(box->child(0)->text(0), QStringLiteral("稿件1"));
    // Saving a draft does not record it as last opened.
    QVERIFY(t.config.ReadConfig(QStringLiteral("最后打开")).isEmpty());
    // Further saves go to the same draft.
    t.type(QStringLiteral("，续"));
    t.tick();
    QVERIFY(t.text().endsWith(QStringLiteral("无题的开头，续")));
    QCOMPARE(t.file(QStringLiteral("Book/草稿箱/稿件1.txt")), gbk(t.text() + QStringLiteral("\r\n")));
    QCOMPARE(box->childCount(), 1);
}

void TestManuscriptFlow::draftNameThatExistsIsSkipped()
{
    Window t;
    // 稿件1 was deleted from the middle; 稿件2 remains.
    t.folder.write(QStringLiteral("Book/草稿箱/稿件2.txt"), gbk(QStringLiteral("旧稿\r\n")));
    t.start();
    t.type(QStringLiteral("新稿"));
    // mSave writes at once, without waiting for a tick.
    t.w->action(QStringLiteral("mSave"))->trigger();
    QCOMPARE(t.file(QStringLiteral("Book/草稿箱/稿件2.txt")), gbk(QStringLiteral("旧稿\r\n")));
    QVERIFY(t.text().endsWith(QStringLiteral("新稿")));
    // The new draft goes to 稿件3, not the free 稿件1, and 稿件2 keeps its old bytes.
    QCOMPARE(t.file(QStringLiteral("Book/草稿箱/稿件3.txt")), gbk(t.text() + QStringLiteral("\r\n")));
}

void TestManuscriptFlow::saveIntervalPrompt_data()
{
    // Columns: the answer given to the input prompt, the resulting interval in ms, and the setting
    // text that gets stored. 2.5 and 3.5 round to 2 s and 4 s, the even second, while the text is
    // stored as typed. An empty answer (cancel), a non-number, a negative value or one that is too
    // large keeps 1000 ms and stores nothing.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("stored");
    QTest::newRow("2.5") << "2.5" << 2000 << "2.5";
    QTest::newRow("3.5") << "3.5" << 4000 << "3.5";
    QTest::newRow("cancel") << "" << 1000 << "";
    QTest::newRow("not a number") << "两秒" << 1000 << "";
    QTest::newRow("negative") << "-2" << 1000 << "";
    QTest::newRow("too large") << "86400" << 1000 << "";
}

void TestManuscriptFlow::saveIntervalPrompt()
{
    QFETCH(QString, answer);
    QFETCH(int, interval);
    QFETCH(QString, stored);
    Window t;
    t.start();
    // The scripted answer is queued before the trigger, because the prompt reads it as it opens.
    t.prompts.inputAnswers << answer;
    t.w->action(QStringLiteral("mOpt"))->trigger();
    QCOMPARE(t.prompts.asked.constFirst().title, QStringLiteral("定时保存"));
    QCOMPARE(t.prompts.asked.constFirst().defaultText, QStringLiteral("1"));
    QCOMPARE(t.autoSaveTimer()->interval(), interval);
    QCOMPARE(t.config.ReadConfig(QStringLiteral("定时存档")), stored);
    // What was stored is what the next start applies.
    Window next;
    // A fresh fixture gets only the copied config.ini, so its interval can come only from what was
    // stored.
    next.folder.write(QStringLiteral("config.ini"), t.file(QStringLiteral("config.ini")));
    next.start();
    QCOMPARE(next.autoSaveTimer()->interval(), interval);
}

void TestManuscriptFlow::openSaveCloseCommands()
{
    Window t;
    t.folder.write(QStringLiteral("late/词.txt"), gbk(QStringLiteral("一行\r\n")));
    t.start();
    t.prompts.fileAnswers << t.folder.path(QStringLiteral("late/词.txt"));
    // Toolbar button 6 runs mOpen, as the toolbar test shows; the file chosen lies outside the
    // shelf.
    t.toolButton(6)->trigger();
    QCOMPARE(t.prompts.asked.constFirst().title, QStringLiteral("打开文件"));
    QCOMPARE(t.text(), QStringLiteral("一行"));
    QCOMPARE(t.path(), t.folder.path(QStringLiteral("late/词.txt")));
    // The open command leaves the tree and the last-opened setting alone.
    QVERIFY(t.config.ReadConfig(QStringLiteral("最后打开")).isEmpty());

    t.type(QStringLiteral("加"));
    t.w->action(QStringLiteral("mSave"))->trigger();
    QCOMPARE(t.file(QStringLiteral("late/词.txt")), gbk(QStringLiteral("一行加\r\n")));

    t.type(QStringLiteral("再加"));
    // Close writes the pending text before emptying the box and the path.
    t.w->action(QStringLiteral("mClose"))->trigger();
    QCOMPARE(t.file(QStringLiteral("late/词.txt")), gbk(QStringLiteral("一行加再加\r\n")));
    QVERIFY(t.text().isEmpty());
    QVERIFY(t.path().isEmpty());
    // With the box closed and empty, a tick creates no draft.
    t.tick();
    QVERIFY(!t.folder.exists(QStringLiteral("Book")));
    QCOMPARE(t.messages(), 0);
}

void TestManuscriptFlow::closingWindowSavesPendingText()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("原文\r\n")));
    t.config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\章"));
    t.start();
    t.type(QStringLiteral("，最后一句"));
    QVERIFY(t.autoSaveTimer()->isActive());
    QSignalSpy ended(t.w.get(), &MainWindow::ended);
    t.w->action(QStringLiteral("mExit"))->trigger();
    QCOMPARE(ended.size(), 1);
    // The pending text was written before the program ended.
    QCOMPARE(t.file(QStringLiteral("Book/书/章.txt")), gbk(QStringLiteral("原文，最后一句\r\n")));
}

void TestManuscriptFlow::closingWindowWhenSaveFailsWarnsOnce()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("原文\r\n")));
    t.config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\章"));
    t.start();
    t.type(QStringLiteral("，写不进去"));
    // A folder where the chapter was: it cannot be written.
    QVERIFY(QFile::remove(t.folder.path(QStringLiteral("Book/书/章.txt"))));
    QVERIFY(QDir().mkdir(t.folder.path(QStringLiteral("Book/书/章.txt"))));
    QSignalSpy ended(t.w.get(), &MainWindow::ended);
    // Close is refused: ended is not emitted, the window stays, and exactly one message is shown,
    // keeping the typed text.
    t.w->close();
    QCOMPARE(ended.size(), 0);
    QVERIFY(t.w->isVisible());
    QCOMPARE(t.messages(), 1);
    QVERIFY(t.prompts.messages().constFirst().text.contains(QStringLiteral("程序没有退出")));
    QCOMPARE(t.text(), QStringLiteral("原文，写不进去"));
    // The author was told; closing again ends the program.
    t.w->close();
    QCOMPARE(ended.size(), 1);
}

void TestManuscriptFlow::pendingTextSavedBeforeAnotherChapter()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("甲\r\n")));
    t.folder.write(QStringLiteral("Book/书/乙.txt"), gbk(QStringLiteral("乙\r\n")));
    t.start();
    t.click(QStringLiteral("书\\甲"));
    t.type(QStringLiteral("改了"));
    // Clicking another chapter writes the pending text of 甲 before 乙 is loaded.
    t.click(QStringLiteral("书\\乙"));
    QCOMPARE(t.file(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲改了\r\n")));
    QCOMPARE(t.text(), QStringLiteral("乙"));
    // The switch left nothing pending, so the tick does not rewrite 乙.
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/书/乙.txt")), gbk(QStringLiteral("乙\r\n")));

    // Also before the open command replaces the text.
    t.type(QStringLiteral("也改了"));
    t.prompts.fileAnswers << t.folder.path(QStringLiteral("Book/书/甲.txt"));
    // The open command also saves the current chapter before loading the chosen file.
    t.w->action(QStringLiteral("mOpen"))->trigger();
    QCOMPARE(t.file(QStringLiteral("Book/书/乙.txt")), gbk(QStringLiteral("乙也改了\r\n")));
    QCOMPARE(t.text(), QStringLiteral("甲改了"));
}

void TestManuscriptFlow::pendingTextSavedBeforeReclick()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("甲\r\n")));
    t.start();
    t.click(QStringLiteral("书\\甲"));
    t.type(QStringLiteral("改了"));
    // Clicking the open chapter again saves it first, so reloading shows the edit.
    t.click(QStringLiteral("书\\甲"));
    QCOMPARE(t.text(), QStringLiteral("甲改了"));
    QCOMPARE(t.file(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲改了\r\n")));
}

void TestManuscriptFlow::pendingTextSavedBeforeShelfSwitch()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("甲\r\n")));
    t.folder.write(QStringLiteral("Data/资料/记.txt"), gbk(QStringLiteral("记\r\n")));
    t.config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\甲"));
    t.start();
    t.type(QStringLiteral("改了"));
    // A real click on tab 1 switches to the second shelf. Its tree replaces the first shelf's, and
    // the pending text was written to Book first.
    QTest::mouseClick(t.tabs(), Qt::LeftButton, {}, t.tabs()->tabRect(1).center());
    QCOMPARE(t.tabs()->currentIndex(), 1);
    QCOMPARE(t.file(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲改了\r\n")));
    QVERIFY(t.node(QStringLiteral("资料\\记")));
    QVERIFY(!t.node(QStringLiteral("书")));
    // The text stays in the box but the path is cleared, so it is now untitled.
    QCOMPARE(t.text(), QStringLiteral("甲改了"));
    QVERIFY(t.path().isEmpty());
    // Nothing pending, so no draft; the next change makes one in the shelf switched to.
    if (t.autoSaveTimer()->isActive()) t.tick();
    QVERIFY(!t.folder.exists(QStringLiteral("Data/草稿箱")));
    t.type(QStringLiteral("又改"));
    t.tick();
    // The next edit becomes draft 1 in the Data shelf's draft box, while Book's chapter keeps the
    // version saved at the switch.
    QCOMPARE(t.file(QStringLiteral("Data/草稿箱/稿件1.txt")), gbk(QStringLiteral("甲改了又改\r\n")));
    QCOMPARE(t.file(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲改了\r\n")));
}

void TestManuscriptFlow::untitledPendingTextBecomesDraftBeforeAnyStep()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("甲\r\n")));
    t.start();
    // Before a chapter is opened: the draft is made, and the chapter stays the selected node.
    t.type(QStringLiteral("随手写的"));
    const QString first = t.text();
    // The click saves the untitled text as draft 1 before opening the chapter.
    t.click(QStringLiteral("书\\甲"));
    QCOMPARE(t.file(QStringLiteral("Book/草稿箱/稿件1.txt")), gbk(first + QStringLiteral("\r\n")));
    QCOMPARE(t.text(), QStringLiteral("甲"));
    QCOMPARE(Node::fullPath(t.tree()->currentItem()), QStringLiteral("书\\甲"));

    // Before the close command empties the box.
    t.w->action(QStringLiteral("mClose"))->trigger();
    t.type(QStringLiteral("又一段"));
    const QString second = t.text();
    t.w->action(QStringLiteral("mClose"))->trigger();
    QCOMPARE(t.file(QStringLiteral("Book/草稿箱/稿件2.txt")), gbk(second + QStringLiteral("\r\n")));
    QVERIFY(t.text().isEmpty());

    // At a shelf switch it becomes one draft, in the shelf switched to.
    t.type(QStringLiteral("换架前"));
    const QString third = t.text();
    // The shelf is switched directly through the tab bar. The draft lands in Data as 稿件1, and Book
    // gets no 稿件3.
    t.tabs()->setCurrentIndex(1);
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Data/草稿箱/稿件1.txt")), gbk(third + QStringLiteral("\r\n")));
    QVERIFY(!t.folder.exists(QStringLiteral("Book/草稿箱/稿件3.txt")));
    QCOMPARE(t.messages(), 0);
}

void TestManuscriptFlow::failedSaveKeepsTextAndTellsOnce()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/甲.txt"), gbk(QStringLiteral("甲\r\n")));
    t.folder.write(QStringLiteral("Book/别书/乙.txt"), gbk(QStringLiteral("乙\r\n")));
    t.config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\甲"));
    t.start();
    t.type(QStringLiteral("改了"));
    // A folder where the chapter was: it cannot be written.
    QVERIFY(QFile::remove(t.folder.path(QStringLiteral("Book/书/甲.txt"))));
    QVERIFY(QDir().mkdir(t.folder.path(QStringLiteral("Book/书/甲.txt"))));
    // Two failing ticks produce a single message, and the timer keeps running so it can retry.
    t.tick();
    t.tick();
    QCOMPARE(t.messages(), 1);
    const auto told = t.prompts.messages().constFirst();
    QCOMPARE(told.title, QStringLiteral("错误提示"));
    QVERIFY(told.text.contains(QDir::toNativeSeparators(t.folder.path(QStringLiteral("Book/书/甲.txt")))));
    QVERIFY(t.autoSaveTimer()->isActive());
    // Another chapter is not opened over the unsaved text.
    t.click(QStringLiteral("别书\\乙"));
    QCOMPARE(t.text(), QStringLiteral("甲改了"));
    QCOMPARE(t.messages(), 2);
    // The folder in the way is gone: asked, the author keeps the chapter where it was.
    QVERIFY(QDir().rmdir(t.folder.path(QStringLiteral("Book/书/甲.txt"))));
    // The prompt shown once the path is free again is answered with its first choice, which, as
    // the comment above says, keeps the chapter where it was.
    t.prompts.choiceAnswers = {0};
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲改了\r\n")));
}

void TestManuscriptFlow::renamedFolderTakesOpenChapterAlong()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/卷/章.txt"), gbk(QStringLiteral("正文\r\n")));
    t.config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\卷\\章"));
    t.start();
    t.type(QStringLiteral("改了"));
    // Saved first, so nothing is pending when the book is renamed.
    t.tick();
    t.click(QStringLiteral("书"));
    t.w->action(QStringLiteral("nEdt"))->trigger();
    // nEdt opens an in-place editor, and the QLineEdit found under the tree is that item editor.
    auto* editor = t.tree()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("长篇"));
    QTest::keyClick(editor, Qt::Key_Return);
    // QTRY because the renamed node appears only after the edit is committed.
    QTRY_VERIFY(t.node(QStringLiteral("长篇")));
    QVERIFY(!t.folder.exists(QStringLiteral("Book/书")));
    // Both the open manuscript's path and the last-opened setting follow the renamed folder.
    QCOMPARE(t.path(), t.folder.path(QStringLiteral("Book/长篇/卷/章.txt")));
    QCOMPARE(t.config.ReadConfig(QStringLiteral("最后打开")), QStringLiteral("长篇\\卷\\章"));
    t.type(QStringLiteral("又改"));
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/长篇/卷/章.txt")), gbk(QStringLiteral("正文改了又改\r\n")));
    QVERIFY(!t.folder.exists(QStringLiteral("Book/书")));
    // The chapter node's Tag follows too: clicking it reads the renamed file.
    t.click(QStringLiteral("长篇\\卷\\章"));
    QCOMPARE(t.text(), QStringLiteral("正文改了又改"));
    QCOMPARE(t.messages(), 0);
}

QTEST_MAIN(TestManuscriptFlow)
#include "test_manuscript_flow.moc"
