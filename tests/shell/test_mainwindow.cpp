// The main window's menus, toolbar and their states, how the client area is laid out and where the
// tree's popup opens, through the real window.
#include "shell/mainwindow.h"
#include "support/windowfixture.h"
#include "toolkit/twips.h"
#include "works/treeview.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

// Each private slot is one test. A slot ending in _data fills the rows that the slot of the same
// name without the suffix runs once per row. Every test builds its own WindowFixture, so no
// window, timer or folder carries over from one test to the next.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void menuItems_data();
    void menuItems();
    void menuOrder();
    void toolbar_data();
    void toolbar();
    void everyCommandBound();
    void controls();
    void resizeSnapsToMinimum();
    void statusBarToggleKeepsTextHeight();
    void popupOnlyOnRightRelease_data();
    void popupOnlyOnRightRelease();
    void exitEndsProgram();
    void windowGoesWhileAnInputMethodComposes();
};

void TestMainWindow::menuItems_data()
{
    // Columns: the action's object name, its caption with & marking the mnemonic letter, its
    // shortcut as portable text, and whether it starts enabled and checked.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");
    // Rows are kept as UTF-8 literals to keep the table short; e feeds the enabled column and k
    // the checked column. mRed is the only row that starts disabled, and mBar and mInd are the
    // only ones that start checked.
    const struct {
        const char *n, *c, *s;
        bool e, k;
    } rows[] = {
        {"mBook", "书籍(&B)", "", true, false},         {"mList", "目录(&D)", "", true, false},
        {"mChap", "章节(&C)", "", true, false},         {"mOpen", "打开(&O)", "Ctrl+O", true, false},
        {"mSave", "保存(&S)", "Ctrl+S", true, false},   {"mClose", "关闭(&C)", "Ctrl+W", true, false},
        {"mExit", "退出(&X)", "", true, false},         {"mRev", "撤消(&U)", "Ctrl+Z", true, false},
        {"mRed", "重做(&R)", "", false, false},         {"mCut", "剪切(&T)", "Ctrl+X", true, false},
        {"mCopy", "复制(&C)", "Ctrl+C", true, false},   {"mPau", "粘贴(&P)", "Ctrl+V", true, false},
        {"mFind", "查找(&F)", "Ctrl+F", true, false},   {"mRep", "替换(&R)", "Ctrl+R", true, false},
        {"mNext", "查找下一个(&N)", "F3", true, false}, {"mBar", "状态栏(&M)", "", true, true},
        {"mFont", "字体颜色(&G)", "", true, false},     {"mBack", "背景颜色(&H)", "", true, false},
        {"mTime", "日期时间(&T)", "F4", true, false},   {"mSign", "特殊字符(&F)", "F5", true, false},
        {"mStat", "字数统计(&J)", "F6", true, false},   {"nEdit", "书写编辑(&E)", "F7", true, false},
        {"mInd", "自动缩进(&J)", "", true, true},       {"mOpt", "保存间隔(&K)", "", true, false},
        {"mSpek", "自动伴读(&M)", "", true, false},     {"mRead", "全文朗读", "F2", true, false},
        {"mSel", "阅读选中(&I)", "", true, false},      {"Help", "使用帮助(&H)", "F1", true, false},
        {"mUp", "更新词库(&U)", "", true, false},       {"mDon", "捐助支持(&D)", "", true, false},
        {"mBug", "提交建议(&Y)", "", true, false},      {"mAbt", "关于软件(&A)", "", true, false},
        {"nBook", "新建书籍", "", true, false},         {"nList", "新建目录", "", true, false},
        {"nChap", "新建章节", "", true, false},         {"nEdt", "修改条目", "", true, false},
        {"mDel", "删除条目", "", true, false},          {"mHist", "历史版本(&H)", "", true, false},
        {"nHist", "历史版本", "", true, false},         {"mStats", "写作统计(&Q)", "F9", true, false},
        {"mRoom", "小黑屋(&B)...", "", true, false},    {"mChapLen", "分章提醒(&Z)...", "", true, false},
        {"mManual", "使用说明(&M)", "", true, false},
    };
    // The object name doubles as the row's data tag, so a failing row reports which action it was.
    for (const auto& r : rows)
        QTest::newRow(r.n) << QString::fromUtf8(r.n) << QString::fromUtf8(r.c) << QString::fromUtf8(r.s) << r.e << r.k;
    // The switch to ordinary undo and redo: off until the author turns it on.
    QTest::newRow("mMultiUndo") << QStringLiteral("mMultiUndo") << QStringLiteral("多级撤消(&M)") << QString() << true
                                << false;
}

void TestMainWindow::menuItems()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(bool, enabled);
    QFETCH(bool, checked);
    WindowFixture f;
    f.make();
    MainWindow& w = *f.w;
    // Actions are looked up by object name. A null result fails here with the name printed, rather
    // than crashing on the dereference below.
    QAction* a = w.action(name);
    QVERIFY2(a, qPrintable(name));
    QCOMPARE(a->objectName(), name);
    QCOMPARE(a->text(), caption);
    // QKeySequence built from an empty string is the empty sequence, so rows with "" assert that
    // the item has no shortcut at all.
    QCOMPARE(a->shortcut(), QKeySequence(shortcut));
    QCOMPARE(a->isEnabled(), enabled);
    QCOMPARE(a->isChecked(), checked);
    // QAction::isVisible is the action's own visible property. It does not depend on whether a
    // menu is currently shown.
    QVERIFY(a->isVisible());
}

void TestMainWindow::menuOrder()
{
    WindowFixture f;
    f.make();
    MainWindow& w = *f.w;
    // Turns a menu's actions into their captions, with "-" for each separator. A whole menu then
    // compares as one QStringList, and a mismatch prints both lists in full.
    auto texts = [](const QList<QAction*>& actions) {
        QStringList out;
        for (QAction* a : actions) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    QCOMPARE(texts(w.menuBar()->actions()),
             QStringList({"文件(&F)", "编辑(&E)", "搜索(&S)", "查看(&V)", "插入(&I)", "工具(&T)", "帮助(&H)"}));
    QCOMPARE(texts(f.menu("mFile")->actions()), QStringList({"新建(&N)", "打开(&O)", "保存(&S)", "关闭(&C)",
                                                             "历史版本(&H)", "导出(&E)...", "-", "退出(&X)"}));
    // The submenu's captions match the mBook, mList and mChap rows of menuItems.
    QCOMPARE(texts(f.menu("mNew")->actions()), QStringList({"书籍(&B)", "目录(&D)", "章节(&C)"}));
    QCOMPARE(texts(f.menu("mEdit")->actions()),
             QStringList({"撤消(&U)", "重做(&R)", "多级撤消(&M)", "-", "剪切(&T)", "复制(&C)", "粘贴(&P)"}));
    QCOMPARE(texts(f.menu("mSec")->actions()), QStringList({"查找(&F)", "替换(&R)", "查找下一个(&N)", "全书查找(&B)"}));
    QCOMPARE(texts(f.menu("mView")->actions()),
             QStringList({"状态栏(&M)", "-", "字体颜色(&G)", "背景颜色(&H)", "-", "专注模式(&Z)", "页面外观(&Y)...",
                          "打字机滚动(&D)", "设定卡面板(&K)", "标出设定卡名字(&N)", "细纲(&X)"}));
    QCOMPARE(texts(f.menu("mIns")->actions()), QStringList({"日期时间(&T)", "特殊字符(&F)", "自动书写(&W)"}));
    // mWrit is checked by name and separator flag rather than through texts, because texts would
    // only yield "-" for its first entry.
    QCOMPARE(f.menu("mWrit")->actions().first()->objectName(), QStringLiteral("mAuto"));
    QVERIFY(f.menu("mWrit")->actions().first()->isSeparator());
    QCOMPARE(texts(f.menu("mTool")->actions()), QStringList({"字数统计(&J)",
                                                             "写作统计(&Q)",
                                                             "小黑屋(&B)...",
                                                             "分章提醒(&Z)...",
                                                             "全书大纲(&S)",
                                                             "书写编辑(&E)",
                                                             "自动缩进(&J)",
                                                             "保存间隔(&K)",
                                                             "一键排版(&P)",
                                                             "排版方式(&L)",
                                                             "检查全书(&C)",
                                                             "输入时检查(&D)",
                                                             "检查清单(&G)",
                                                             "新建设定卡(&N)",
                                                             "-",
                                                             "同步设置(&Y)...",
                                                             "同步记录(&O)",
                                                             "立即同步(&T)",
                                                             "-",
                                                             "自动伴读(&M)",
                                                             "全文朗读",
                                                             "阅读选中(&I)"}));
    QCOMPARE(texts(f.menu("mTypeOpt")->actions()), QStringList({"段首空四格", "段首空两个全角空格", "-", "段间空一行",
                                                                "段间不空行", "-", "保留另有缩进的行（诗句、落款）"}));
    QCOMPARE(texts(f.menu("mHelp")->actions()), QStringList({"使用帮助(&H)", "使用说明(&M)", "更新词库(&U)",
                                                             "捐助支持(&D)", "提交建议(&Y)", "-", "关于软件(&A)"}));
    // mNewc is the popup that popupOnlyOnRightRelease expects on a right click in the tree.
    // Besides the n-prefixed items it carries its own captions for delete, history, export and
    // one-click layout.
    QCOMPARE(f.menu("mNewc")->title(), QStringLiteral("新建"));
    QCOMPARE(texts(f.menu("mNewc")->actions()),
             QStringList({"新建书籍", "新建目录", "新建章节", "-", "修改条目", "改成 UTF-8 名称", "删除条目",
                          "历史版本", "导出...", "-", "一键排版"}));
}

void TestMainWindow::toolbar_data()
{
    // index is the action's position as passed to toolButton. command is the object name of the
    // menu item the button must run. Rows with an empty tooltip and command stand for separators.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("command");
    const struct {
        int i;
        const char *t, *c;
    } rows[] = {{1, "添加书籍", "mBook"},
                {2, "添加目录", "mList"},
                {3, "添加章节", "mChap"},
                {4, "删除作品", "mDel"},
                {5, "", ""},
                {6, "打开", "mOpen"},
                {7, "保存", "mSave"},
                {8, "关闭", "mClose"},
                {9, "", ""},
                {10, "撤消", "mRev"},
                {11, "重做", "mRed"},
                {12, "剪切", "mCut"},
                {13, "复制", "mCopy"},
                {14, "粘贴", "mPau"},
                {15, "", ""},
                {16, "查找", "mFind"},
                {17, "替换", "mRep"},
                {18, "", ""},
                {20, "帮助", "Help"}};
    // The index, as text, is the data tag.
    for (const auto& r : rows)
        QTest::newRow(QByteArray::number(r.i)) << r.i << QString::fromUtf8(r.t) << QString::fromUtf8(r.c);
}

void TestMainWindow::toolbar()
{
    QFETCH(int, index);
    QFETCH(QString, tooltip);
    QFETCH(QString, command);
    WindowFixture f;
    f.make();
    MainWindow& w = *f.w;
    // The toolbar holds 20 actions in all, separators included.
    QCOMPARE(f.toolbar()->actions().size(), 20);
    QAction* b = f.toolButton(index);
    QVERIFY(b);
    // An empty tooltip in the row means the action must be a separator, and a non-empty one means
    // it must not be.
    QCOMPARE(b->isSeparator(), tooltip.isEmpty());
    if (tooltip.isEmpty()) return; // separators are inert
    QCOMPARE(b->toolTip(), tooltip);
    // Only button 11 (redo) starts disabled, matching the disabled mRed row in menuItems.
    QCOMPARE(b->isEnabled(), index != 11);
    QVERIFY(!b->icon().isNull());
    // The button runs its menu item's command.
    QString ran;
    // Replaces the handler of the command mapped from the item name with one that records that
    // name. A button wired to another command leaves ran empty, so the comparison below fails.
    w.setCommand(commandOfItem(command), [&] { ran = command; });
    // A disabled QAction ignores trigger(), so the button is enabled first; this lets the redo
    // button be exercised as well.
    b->setEnabled(true);
    b->trigger();
    QCOMPARE(ran, command);
}

void TestMainWindow::everyCommandBound()
{
    // Every menu item and toolbar button runs a handler: the window names any without one as it is built.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^MainWindow: command .* has no handler$")));
    WindowFixture f;
    f.make();
    MainWindow& w = *f.w;
    // Every command is run by some menu item: one added to the type without a row shows here.
    for (int i = static_cast<int>(Command::None) + 1; i < static_cast<int>(Command::Count); ++i)
        QVERIFY2(!itemOfCommand(static_cast<Command>(i)).isEmpty(), qPrintable(QString::number(i)));
    QString ran;
    // Binding through the Command value, then triggering the menu item, proves the item reaches
    // that handler.
    w.setCommand(Command::Save, [&] { ran = QStringLiteral("save"); });
    w.action(QStringLiteral("mSave"))->trigger();
    QCOMPARE(ran, QStringLiteral("save"));
    // A popup item runs the command of the menu item it stands for, also when run by its name.
    w.setCommand(Command::NewBook, [&] { ran = QStringLiteral("new book"); });
    // Runs by object name: the popup item nBook resolves to the same NewBook command as its menu
    // counterpart.
    w.runCommand(QStringLiteral("nBook"));
    QCOMPARE(ran, QStringLiteral("new book"));

    // A name no item has is reported rather than doing nothing quietly.
    ran.clear();
    // ignoreMessage must come before the call and matches the text exactly. If the warning is not
    // emitted, the test fails.
    QTest::ignoreMessage(QtWarningMsg, "MainWindow: no command named mSavee");
    w.runCommand(QStringLiteral("mSavee"));
    QVERIFY(ran.isEmpty());
}

void TestMainWindow::controls()
{
    WindowFixture f;
    f.make();
    MainWindow& w = *f.w;
    // The checks below are made after load has filled the tree.
    w.load();
    QCOMPARE(w.windowTitle(), QStringLiteral("青禾写作辅助软件"));
    QCOMPARE(f.tabs()->count(), 3);
    QCOMPARE(f.tabs()->tabText(0), QStringLiteral("个人作品"));
    QCOMPARE(f.tabs()->tabText(1), QStringLiteral("写作资料"));
    QCOMPARE(f.tabs()->tabText(2), QStringLiteral("精彩故事"));
    QCOMPARE(f.tabs()->currentIndex(), 0);
    // The first tab maps to the shelf key "Book", the folder name the manuscript tests write
    // chapters under.
    QCOMPARE(w.shelfKey(), QStringLiteral("Book"));
    // The hourly timer is already running, at 60000 ms. The auto-save timer is set to 1000 ms but
    // stays stopped until an edit starts it, as test_manuscript_flow checks.
    QVERIFY(f.hourlyTimer()->isActive());
    QCOMPARE(f.hourlyTimer()->interval(), 60000);
    QVERIFY(!f.autoSaveTimer()->isActive());
    QCOMPARE(f.autoSaveTimer()->interval(), 1000);
    // Panels 1 to 4 all start with empty text.
    for (int i = 1; i <= 4; ++i) QVERIFY(f.panel(i).isEmpty());
    QVERIFY(f.text1()->toPlainText().isEmpty());
    QCOMPARE(f.text1()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(w.findChild<QPlainTextEdit*>("Text1"));
    QVERIFY(w.findChild<QTreeWidget*>("TV"));
    QVERIFY(w.findChild<QToolBar*>("Toolbar1"));
    QVERIFY(w.findChild<QStatusBar*>("SB"));
    // No shelf folder is made at start.
    QVERIFY(!f.folder.exists("Book"));
}

void TestMainWindow::resizeSnapsToMinimum()
{
    WindowFixture f;
    f.make();
    MainWindow& w = *f.w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Asks for a size far below the minimum. QTRY waits until the window has enforced at least
    // 8000 by 6000 twips, converted to pixels by twips().
    w.resize(100, 100);
    QTRY_VERIFY(w.width() >= twips(8000) && w.height() >= twips(6000));
    // Laid out again at a larger size: sizes follow the client area.
    w.resize(twips(13000), twips(9000));
    QTRY_COMPARE(w.width(), twips(13000));
    const int W = w.width();
    // H is the client height below the menu bar. Both layout formulas below are measured from it.
    const int H = w.height() - w.menuBar()->height();
    // The text box takes the client width minus a fixed band of 2940 twips.
    QCOMPARE(f.text1()->width(), W - twips(2940));
    // The laid-out gaps above the bottom edge, or the top of a status bar taller than those.
    const int S = w.statusBar()->height();
    // Example: if 255 twips comes to 17 px and the status bar is 22 px tall, qMax picks 22. The
    // text box then loses 360 twips plus 22 px.
    QCOMPARE(f.text1()->height(), H - twips(360) - qMax(twips(255), S));
    // The tree has its own gaps: 720 twips above, and 225 twips or the status bar height,
    // whichever is larger, below.
    QCOMPARE(f.tree()->height(), H - twips(720) - qMax(twips(225), S));
    // Minimizing and restoring keeps the layout.
    const QRect before = f.text1()->geometry();
    w.showMinimized();
    w.showNormal();
    // QTRY because minimizing and restoring are handled asynchronously by the window system.
    QTRY_COMPARE(f.text1()->geometry(), before);
}

void TestMainWindow::statusBarToggleKeepsTextHeight()
{
    WindowFixture f;
    f.make();
    MainWindow& w = *f.w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Height with the status bar showing, the case the toggle must not change.
    const int h = f.text1()->height();
    // mBar is checkable and starts checked, so a trigger turns it off and hides the bar.
    w.action("mBar")->trigger();
    QVERIFY(!w.action("mBar")->isChecked());
    QVERIFY(w.statusBar()->isHidden());
    // Lets any relayout caused by hiding the bar run before comparing. The text box must not grow
    // into the freed space.
    QCoreApplication::processEvents();
    QCOMPARE(f.text1()->height(), h);
    w.action("mBar")->trigger();
    QVERIFY(w.action("mBar")->isChecked());
    QVERIFY(!w.statusBar()->isHidden());
}

void TestMainWindow::popupOnlyOnRightRelease_data()
{
    // The button is stored as an int so the data column needs no registered Qt::MouseButton
    // metatype.
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("pops");
    QTest::newRow("right") << int(Qt::RightButton) << true;
    QTest::newRow("left") << int(Qt::LeftButton) << false;
    QTest::newRow("middle") << int(Qt::MiddleButton) << false;
}

void TestMainWindow::popupOnlyOnRightRelease()
{
    QFETCH(int, button);
    QFETCH(bool, pops);
    WindowFixture f;
    // Two books with one chapter each give the tree at least two top-level items.
    f.folder.write("Book/甲/一.txt", QByteArray());
    f.folder.write("Book/乙/二.txt", QByteArray());
    f.make();
    MainWindow& w = *f.w;
    w.load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTreeWidgetItem* first = f.tree()->topLevelItem(0);
    QTreeWidgetItem* second = f.tree()->topLevelItem(1);
    // The first item is current and the click lands on the second. A right click that moved the
    // selection would therefore show in the check below.
    f.tree()->setCurrentItem(first);
    const QPoint at = f.tree()->visualItemRect(second).center();
    QMenu* popup = f.menu("mNewc");
    // The press and release are sent as separate events, so the right-button row checks the popup
    // state after the full click.
    QTest::mousePress(f.tree()->viewport(), Qt::MouseButton(button), {}, at);
    QTest::mouseRelease(f.tree()->viewport(), Qt::MouseButton(button), {}, at);
    QCOMPARE(popup->isVisible(), pops);
    if (pops) QCOMPARE(f.tree()->currentItem(), first); // the right click leaves the selection alone
    // Hides the popup so it does not stay open into the fixture's teardown.
    popup->hide();
}

void TestMainWindow::exitEndsProgram()
{
    WindowFixture f;
    f.make();
    MainWindow& w = *f.w;
    w.show();
    // The spy must exist before the trigger to catch the signal.
    QSignalSpy ended(&w, &MainWindow::ended);
    w.action("mExit")->trigger();
    // Exit emits ended exactly once and hides the window.
    QCOMPARE(ended.count(), 1);
    QVERIFY(!w.isVisible());
}

void TestMainWindow::windowGoesWhileAnInputMethodComposes()
{
    WindowFixture f;
    f.start();
    QVERIFY(WindowDriver::showFocused(*f.w));
    QPlainTextEdit* edit = f.text1();
    QVERIFY(edit->hasFocus());
    // Preedit text with no attributes and no commit, which leaves a composition pending in the
    // text box.
    QInputMethodEvent composing(QStringLiteral("xie"), {});
    QCoreApplication::sendEvent(edit, &composing);
    // As fcitx5 does: when the focus leaves the text box, what was being composed is committed
    // into it. As the window goes, that is after its own parts are gone.
    QPointer<QObject> box = edit;
    // Mimics the input method by committing text into the box whenever the focus object changes
    // away from it.
    const QMetaObject::Connection commitOnLeave =
        connect(qApp, &QGuiApplication::focusObjectChanged, [box](QObject* now) {
            // Not into a text box that is itself being destroyed.
            auto* text = qobject_cast<QPlainTextEdit*>(box.data());
            // A change of focus into the box itself is not leaving it, so nothing is committed.
            if (!text || now == text) return;
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("写"));
            QCoreApplication::sendEvent(text, &commit);
        });
    // Destroying the window has to survive the commit arriving while it is being torn down.
    f.w.reset();
    // Disconnects before later focus changes could fire the lambda again.
    disconnect(commitOnLeave);
    // The text box must have been destroyed along with the window.
    QVERIFY(!box);
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
