// 小黑屋 and 分章提醒 through the real window: the goal dialog answered with keys, every way out held
// back until the goal (net 字, deletions counted against it) and free after it, 提前离开 asking
// twice and written down, chapters of the same book open and other books held back, auto-save going
// on, the stays and chapter lengths in the statistics window, the reminder said once per crossing.
#include "book/searchpanel.h"
#include "cards/cardpanel.h"
#include "checks/checkpanel.h"
#include "outline/outlinewindow.h"
#include "room/focusmode.h"
#include "stats/statswindow.h"
#include "support/modal.h"
#include "support/windowfixture.h"
#include "toolkit/codec.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {
const QString kFirst = u"Book/书/一.txt"_s;
const QString kSecond = u"Book/书/二.txt"_s;
const QString kOther = u"Book/别的书/甲.txt"_s;
// A setting card of the other book, named by words its chapter 甲 holds.
const QString kOtherCard = u"Data/别的书/人物/另一本.txt"_s;

struct Stay {
    int reached = 0;
    int leftEarly = 0;
    qint64 words = 0;
};

struct Window : WindowFixture {
    Window()
    {
        write(kFirst, Codec::encodeGbk(u"第一章开头。\r\n"_s));
        write(kSecond, Codec::encodeGbk(u"第二章。\r\n"_s));
        write(kOther, Codec::encodeGbk(u"另一本书。\r\n"_s));
        lastOpened(u"书\\一"_s);
        start();
        show();
    }
    QPlainTextEdit* edit() const { return w->findChild<QPlainTextEdit*>(u"Text1"_s); }
    FocusMode* focus() const { return w->findChild<FocusMode*>(u"FocusMode"_s); }
    QString bar() const { return w->findChild<QLabel*>(u"roomProgress"_s)->text(); }
    bool barShown() const { return w->findChild<QWidget*>(u"roomBar"_s)->isVisible(); }
    bool inRoom() const { return focus()->isActive() && w->isFullScreen() && barShown(); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(w->windowHandle(), k, mods); }
    // Types as an input method delivers text, where the caret is.
    void typeHere(const QString& s) { QTest::sendKeyEvent(QTest::Click, edit(), Qt::Key_unknown, s, Qt::NoModifier); }

    // 工具 → 小黑屋, the goal typed over what the dialog shows and Enter.
    void enterRoom(int words, bool mayLeaveEarly = false)
    {
        whenModal([words, mayLeaveEarly](QWidget* dialog) {
            QCOMPARE(dialog->objectName(), u"LockRoomDialog"_s);
            auto* amount = dialog->findChild<QSpinBox*>(u"roomAmount"_s);
            QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(amount, QByteArray::number(words).constData());
            // The unit beside the number: 字, the first one.
            auto* unit = dialog->findChild<QComboBox*>(u"roomUnit"_s);
            unit->setFocus();
            QTest::keyClick(unit, Qt::Key_Down);
            QCOMPARE(unit->currentText(), u"字"_s);
            if (mayLeaveEarly) {
                auto* mayLeave = dialog->findChild<QCheckBox*>(u"roomMayLeave"_s);
                mayLeave->setFocus();
                QTest::keyClick(mayLeave, Qt::Key_Space);
            }
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        action(u"mRoom"_s)->trigger();
        QTRY_VERIFY(inRoom());
        // Back from the dialog: the window's keys reach it once it is active again.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        edit()->setFocus();
        QTextCursor c = edit()->textCursor();
        c.movePosition(QTextCursor::End);
        edit()->setTextCursor(c);
    }
    // Each way out the author has: Esc, F11, the menu's 专注模式, closing the window.
    void tryWayOut(const QString& way)
    {
        if (way == u"Esc"_s) key(Qt::Key_Escape);
        else if (way == u"F11"_s) key(Qt::Key_F11);
        else if (way == u"menu"_s) action(u"mFocus"_s)->trigger();
        else w->close();
    }
    QList<Stay> stays() const
    {
        QList<Stay> out;
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"probe"_s);
            d.setDatabaseName(path(u"stats.db"_s));
            d.open();
            QSqlQuery q(u"SELECT reached, left_early, words FROM room_stay ORDER BY id"_s, d);
            while (q.next()) out.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toLongLong()});
        }
        QSqlDatabase::removeDatabase(u"probe"_s);
        return out;
    }
    void revealTree()
    {
        // From the page to the left edge: a pointer already at the edge moves nowhere.
        QTest::mouseMove(w->windowHandle(), QPoint(w->width() / 2, w->height() / 2));
        QTest::mouseMove(w->windowHandle(), QPoint(1, w->height() / 2));
        QTRY_VERIFY(w->findChild<QWidget*>(u"TV"_s)->isVisible());
    }
    // The tree's popup by a right click on a node, and a click on one of its items.
    void treePopup(const QString& onNode, const QString& item)
    {
        TreeView* tv = tree();
        const QPoint at = tv->visualItemRect(node(onNode)).center();
        QTest::mouseClick(tv->viewport(), Qt::RightButton, {}, at);
        QTRY_VERIFY(QApplication::activePopupWidget());
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(popup);
        QAction* a = action(item);
        QVERIFY(popup->actions().contains(a));
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(a).center());
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    // The other book's card open in the text, as the author writes one: its shelf's tab, a click.
    void openOtherBooksCard()
    {
        write(kOtherCard, Codec::encodeGbk(u"另一本的来历。\r\n"_s));
        QTest::mouseClick(tabs(), Qt::LeftButton, {}, tabs()->tabRect(1).center());
        QTRY_COMPARE(tabs()->currentIndex(), 1);
        tree()->expandAll();
        click(u"别的书\\人物\\另一本"_s);
        QCOMPARE(text(), u"另一本的来历。"_s);
    }
    // A way of opening 别的书\甲 the author has in the room.
    void openOtherBy(const QString& way)
    {
        if (way == u"tree click"_s) {
            revealTree();
            click(u"别的书\\甲"_s);
        } else if (way == u"tree keys and Enter"_s || way == u"tree popup 历史版本"_s) {
            revealTree();
            TreeView* tv = tree();
            tv->setFocus();
            QTest::keyClick(tv, Qt::Key_Home);
            for (int i = 0; i < 10 && tv->currentItem() != node(u"别的书\\甲"_s); ++i)
                QTest::keyClick(tv, Qt::Key_Down);
            QCOMPARE(tv->currentItem(), node(u"别的书\\甲"_s));
            if (way == u"tree keys and Enter"_s) QTest::keyClick(tv, Qt::Key_Return);
            else treePopup(u"书\\一"_s, u"nHist"_s);
        } else if (way == u"book search result"_s || way == u"check result"_s) {
            // The other book chosen in the tree: a book, not a chapter, may be selected.
            revealTree();
            click(u"别的书"_s);
            QTreeWidget* results = nullptr;
            if (way == u"book search result"_s) {
                auto* panel = w->findChild<BookSearchPanel*>();
                QSignalSpy done(panel, &BookSearchPanel::searchFinished);
                action(u"mFindAll"_s)->trigger();
                QTRY_VERIFY(panel->isVisible());
                QLineEdit* find = panel->findChild<QLineEdit*>(u"findText"_s);
                find->setFocus();
                find->selectAll();
                QTest::sendKeyEvent(QTest::Click, find, Qt::Key_unknown, u"本书"_s, Qt::NoModifier);
                QTest::keyClick(find, Qt::Key_Return);
                QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
                results = panel->results();
            } else {
                auto* panel = w->findChild<CheckPanel*>(u"checkPanel"_s);
                QSignalSpy done(panel, &CheckPanel::finished);
                action(u"mCheckBook"_s)->trigger();
                QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
                results = w->findChild<QTreeWidget*>(u"checkResults"_s);
            }
            QCOMPARE(results->topLevelItemCount(), 1);
            QTreeWidgetItem* place = results->topLevelItem(0)->child(0);
            results->scrollToItem(place);
            QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, results->visualItemRect(place).center());
        } else if (way == u"card appearance"_s) {
            // The card panel lists the chapters of its book the card appears in; Enter on one shows it.
            auto* panel = w->findChild<CardPanel*>(u"CardPanel"_s);
            if (!panel->isVisible()) action(u"mCardPanel"_s)->trigger();
            QTRY_VERIFY(panel->isVisible());
            QTRY_VERIFY(panel->findChild<QLabel*>(u"CardProgress"_s)->text().startsWith(u"全书"_s));
            auto* mentions = panel->findChild<QListWidget*>(u"CardMentions"_s);
            QTRY_COMPARE(mentions->count(), 1);
            mentions->setFocus();
            mentions->setCurrentRow(0);
            auto* appearances = panel->findChild<QListWidget*>(u"CardAppearances"_s);
            QTRY_COMPARE(appearances->count(), 1);
            appearances->setFocus();
            appearances->setCurrentRow(0);
            QTest::keyClick(appearances, Qt::Key_Return);
        } else if (way == u"outline row"_s) {
            // 全书大纲 of the other book, chosen in the tree; a double click on its chapter's row.
            revealTree();
            click(u"别的书"_s);
            action(u"mBookOutline"_s)->trigger();
            OutlineWindow* outline = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* o = qobject_cast<OutlineWindow*>(top); o && o->isVisible()) outline = o;
            QVERIFY(outline);
            QTRY_VERIFY(!outline->outline()->isReading());
            QTreeWidget* rows = outline->chapters();
            const QList<QTreeWidgetItem*> found = rows->findItems(u"甲"_s, Qt::MatchExactly | Qt::MatchRecursive);
            QCOMPARE(found.size(), 1);
            rows->scrollToItem(found[0]);
            const QPoint at = rows->visualItemRect(found[0]).center();
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, at);
        } else if (way == u"打开"_s) {
            prompts.fileAnswers = {path(kOther)};
            key(Qt::Key_O, Qt::ControlModifier);
        } else if (way == u"drop"_s) {
            QWidget* viewport = edit()->viewport();
            QVERIFY(WindowDriver::drop(viewport, viewport->rect().center(), {{path(kOther)}, true, {}}));
        }
    }
};
} // namespace

class TestLockRoomFlow : public QObject {
    Q_OBJECT
private slots:
    void wayOutHeldBackUntilTheGoal_data();
    void wayOutHeldBackUntilTheGoal();
    void deletionsCountAgainstTheGoal();
    void leavingEarlyAsksTwice();
    void noEarlyWayWhenNotAllowed();
    void otherBooksHeldBackChaptersOfTheBookOpen();
    void searchResultInAnotherBookHeldBack();
    void barAndSearchSummaryApart();
    void everyWayToAnotherBookHeldBack_data();
    void everyWayToAnotherBookHeldBack();
    void renamedBookStaysTheRoomsBook_data();
    void renamedBookStaysTheRoomsBook();
    void autoSaveGoesOnInTheRoom();
    void statisticsWindowListsStaysAndChapters();
    void chapterLengthFromTheMenu_data();
    void chapterLengthFromTheMenu();
    void chapterLengthSaidOncePerCrossing();
};

void TestLockRoomFlow::wayOutHeldBackUntilTheGoal_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Esc") << u"Esc"_s;
    QTest::newRow("F11") << u"F11"_s;
    QTest::newRow("专注模式 in the menu") << u"menu"_s;
    QTest::newRow("closing the window") << u"close"_s;
}

void TestLockRoomFlow::wayOutHeldBackUntilTheGoal()
{
    QFETCH(QString, way);
    Window r;
    r.enterRoom(10);
    QVERIFY2(r.bar().startsWith(u"小黑屋 0 / 10 字"_s), qPrintable(r.bar()));
    r.tryWayOut(way);
    QVERIFY(r.inRoom());
    QVERIFY(r.w->isVisible());
    QVERIFY2(r.bar().contains(u"还差 10 字"_s), qPrintable(r.bar()));
    r.typeHere(u"一二三四五六七八九"_s);
    r.tryWayOut(way);
    QVERIFY(r.inRoom());
    QVERIFY2(r.bar().contains(u"还差 1 字"_s), qPrintable(r.bar()));
    r.typeHere(u"十"_s);
    QVERIFY2(r.bar().contains(u"已完成"_s), qPrintable(r.bar()));
    r.tryWayOut(way);
    QTRY_VERIFY(!r.w->isFullScreen());
    QVERIFY(!r.focus()->isActive());
    QVERIFY(!r.barShown());
    // Closing, once free, closes the program as ever: with the text saved.
    if (way == u"close"_s) {
        QVERIFY(!r.w->isVisible());
        QCOMPARE(Codec::decodeGbk(r.file(kFirst)), u"第一章开头。一二三四五六七八九十\r\n"_s);
    }
    const QList<Stay> stays = r.stays();
    QCOMPARE(stays.size(), 1);
    QCOMPARE(stays.at(0).reached, 1);
    QCOMPARE(stays.at(0).leftEarly, 0);
    QCOMPARE(stays.at(0).words, 10);
}

void TestLockRoomFlow::deletionsCountAgainstTheGoal()
{
    Window r;
    r.enterRoom(10);
    r.typeHere(u"一二三四五六七八"_s);
    for (int i = 0; i < 3; ++i) QTest::keyClick(r.edit(), Qt::Key_Backspace);
    r.key(Qt::Key_Escape);
    QVERIFY(r.inRoom());
    QVERIFY2(r.bar().startsWith(u"小黑屋 5 / 10 字"_s), qPrintable(r.bar()));
    // A chapter's text cut away counts against the goal too.
    QTest::keyClick(r.edit(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(r.edit(), Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(r.edit(), Qt::Key_Delete);
    r.typeHere(u"一二三四五六七八九十"_s);
    r.key(Qt::Key_Escape);
    QVERIFY(r.inRoom());
    r.typeHere(u"甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉亥"_s);
    r.key(Qt::Key_Escape);
    QTRY_VERIFY(!r.focus()->isActive());
}

void TestLockRoomFlow::leavingEarlyAsksTwice()
{
    Window r;
    r.enterRoom(3000, true);
    auto* leave = r.w->findChild<QPushButton*>(u"roomLeaveEarly"_s);
    QVERIFY(leave->isVisible());
    r.typeHere(u"写了几个字"_s);
    // Yes, then No on the second question: still inside.
    r.prompts.choiceAnswers = {1, 0};
    QTest::mouseClick(leave, Qt::LeftButton);
    QCOMPARE(r.prompts.asked.size(), 2);
    QVERIFY(r.inRoom());
    // Enter on the first question stays, asking no more.
    r.prompts.clear();
    QTest::mouseClick(leave, Qt::LeftButton);
    QCOMPARE(r.prompts.asked.size(), 1);
    QVERIFY(r.inRoom());
    // Esc alone is still held back.
    r.key(Qt::Key_Escape);
    QVERIFY(r.inRoom());
    r.prompts.clear();
    r.prompts.choiceAnswers = {1, 1};
    QTest::mouseClick(leave, Qt::LeftButton);
    QCOMPARE(r.prompts.asked.size(), 2);
    QTRY_VERIFY(!r.w->isFullScreen());
    QVERIFY(!r.focus()->isActive());
    const QList<Stay> stays = r.stays();
    QCOMPARE(stays.size(), 1);
    QCOMPARE(stays.at(0).reached, 0);
    QCOMPARE(stays.at(0).leftEarly, 1);
    QCOMPARE(stays.at(0).words, 5);
}

void TestLockRoomFlow::noEarlyWayWhenNotAllowed()
{
    Window r;
    r.enterRoom(3000);
    QVERIFY(!r.w->findChild<QPushButton*>(u"roomLeaveEarly"_s)->isVisible());
    // Another 小黑屋 is not offered from inside one.
    whenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    r.action(u"mRoom"_s)->trigger();
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(r.inRoom());
    // The watcher left waiting for a dialog that never came.
    for (QTimer* t : qApp->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        if (t->interval() == 5) t->deleteLater();
}

void TestLockRoomFlow::otherBooksHeldBackChaptersOfTheBookOpen()
{
    Window r;
    r.enterRoom(10);
    r.revealTree();
    r.click(u"别的书\\甲"_s);
    QCOMPARE(r.text(), u"第一章开头。"_s);
    QVERIFY2(r.bar().contains(u"只能写本书的章节"_s), qPrintable(r.bar()));
    // 关闭 would leave the book as well.
    r.key(Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(r.text(), u"第一章开头。"_s);
    // The next chapter of the same book: finishing one and starting the next is the day's work.
    r.revealTree();
    r.click(u"书\\二"_s);
    QCOMPARE(r.text(), u"第二章。"_s);
    QVERIFY(r.inRoom());
    r.edit()->setFocus();
    r.typeHere(u"一二三四五六七八九十"_s);
    r.revealTree();
    r.click(u"别的书\\甲"_s);
    QCOMPARE(r.text(), u"另一本书。"_s);
}

void TestLockRoomFlow::searchResultInAnotherBookHeldBack()
{
    Window r;
    r.enterRoom(10);
    // 全书查找 over the whole shelf finds the word in another book; a click on the place stays here.
    r.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    auto* panel = r.w->findChild<BookSearchPanel*>();
    QTRY_VERIFY(panel->isVisible());
    auto* scope = panel->findChild<QComboBox*>(u"scopeBox"_s);
    scope->setFocus();
    QTest::keyClick(scope, Qt::Key_Down);
    QCOMPARE(scope->currentText(), u"整个书架"_s);
    QLineEdit* find = panel->findChild<QLineEdit*>(u"findText"_s);
    find->setFocus();
    QTest::sendKeyEvent(QTest::Click, find, Qt::Key_unknown, u"本书"_s, Qt::NoModifier);
    QSignalSpy done(panel, &BookSearchPanel::searchFinished);
    QTest::keyClick(find, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
    QTreeWidget* results = panel->results();
    QCOMPARE(results->topLevelItemCount(), 1);
    QTreeWidgetItem* place = results->topLevelItem(0)->child(0);
    results->scrollToItem(place);
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, results->visualItemRect(place).center());
    QCOMPARE(r.text(), u"第一章开头。"_s);
    QVERIFY2(r.bar().contains(u"只能写本书的章节"_s), qPrintable(r.bar()));
    QVERIFY(r.inRoom());
}

void TestLockRoomFlow::barAndSearchSummaryApart()
{
    Window r;
    r.enterRoom(10);
    QWidget* bar = r.w->findChild<QWidget*>(u"roomBar"_s);
    const auto place = [&r](const QWidget* w) { return QRect(w->mapTo(r.w.get(), QPoint(0, 0)), w->size()); };
    QCOMPARE(place(bar).bottom(), r.w->height() - 1);
    r.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    auto* panel = r.w->findChild<BookSearchPanel*>();
    QTRY_VERIFY(panel->isVisible());
    QLineEdit* find = panel->findChild<QLineEdit*>(u"findText"_s);
    QTest::sendKeyEvent(QTest::Click, find, Qt::Key_unknown, u"章"_s, Qt::NoModifier);
    QSignalSpy done(panel, &BookSearchPanel::searchFinished);
    QTest::keyClick(find, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
    auto* summary = panel->findChild<QLabel*>(u"searchStatus"_s);
    QVERIFY(!summary->text().isEmpty());
    QTRY_VERIFY(bar->isVisible());
    // The bar stands above the panel, the summary whole below it.
    QTRY_VERIFY2(
        !place(bar).intersects(place(summary)) && !place(bar).intersects(place(panel)),
        qPrintable(
            u"bar %1..%2, panel from %3"_s.arg(place(bar).top()).arg(place(bar).bottom()).arg(place(panel).top())));
    QVERIFY(r.inRoom());
    // The panel closed with its Esc, the bar goes back to the foot of the screen.
    panel->close();
    QTRY_COMPARE(place(bar).bottom(), r.w->height() - 1);
}

void TestLockRoomFlow::everyWayToAnotherBookHeldBack_data()
{
    QTest::addColumn<QString>("way");
    // Whether the way opens the chapter once the room lets go.
    QTest::addColumn<bool>("opensWhenFree");
    // Whether the way opens what the tree selects: held back, the tree shows the chapter still open.
    QTest::addColumn<bool>("bySelection");
    QTest::newRow("tree click") << u"tree click"_s << true << true;
    QTest::newRow("tree keys and Enter") << u"tree keys and Enter"_s << true << true;
    QTest::newRow("tree popup 历史版本") << u"tree popup 历史版本"_s << true << true;
    QTest::newRow("book search result") << u"book search result"_s << true << false;
    QTest::newRow("check result") << u"check result"_s << true << false;
    QTest::newRow("打开") << u"打开"_s << true << false;
    QTest::newRow("全书大纲 row") << u"outline row"_s << true << false;
    QTest::newRow("file dropped on the text") << u"drop"_s << true << false;
    // Entered while writing a card of the other book: its chapters lie on another shelf.
    QTest::newRow("card appearance") << u"card appearance"_s << true << false;
}

void TestLockRoomFlow::everyWayToAnotherBookHeldBack()
{
    QFETCH(QString, way);
    QFETCH(bool, opensWhenFree);
    QFETCH(bool, bySelection);
    Window r;
    r.write(u"checks/错别字.txt"_s, Codec::encodeGbk(u"另一本\t另外一本\r\n"_s));
    if (way == u"card appearance"_s) r.openOtherBooksCard();
    const QString open = r.text();
    r.enterRoom(10);
    r.openOtherBy(way);
    QCOMPARE(r.text(), open);
    if (bySelection) QCOMPARE(r.tree()->currentItem(), r.node(u"书\\一"_s));
    QVERIFY2(r.bar().contains(u"只能写本书的章节"_s), qPrintable(r.bar()));
    QVERIFY(r.inRoom());
    // Nothing of the other book was written or counted.
    QCOMPARE(r.file(kOther), Codec::encodeGbk(u"另一本书。\r\n"_s));
    // The goal reached, the same way leads there: it is a real way out, not one that fails anyway.
    r.edit()->setFocus();
    r.typeHere(u"一二三四五六七八九十"_s);
    QVERIFY2(r.bar().contains(u"已完成"_s), qPrintable(r.bar()));
    r.openOtherBy(way);
    QCOMPARE(r.text(), opensWhenFree ? u"另一本书。"_s : open + u"一二三四五六七八九十"_s);
    // The history window the popup opens beside the chapter.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != r.w.get() && top->isWindow()) top->close();
}

void TestLockRoomFlow::renamedBookStaysTheRoomsBook_data()
{
    QTest::addColumn<bool>("renameTheBook");
    QTest::newRow("the room's book renamed") << true;
    QTest::newRow("another book renamed") << false;
}

void TestLockRoomFlow::renamedBookStaysTheRoomsBook()
{
    QFETCH(bool, renameTheBook);
    Window r;
    r.enterRoom(10);
    // 修改条目 on the book in the tree, the new name typed and Enter.
    r.revealTree();
    const QString book = renameTheBook ? u"书"_s : u"别的书"_s;
    r.click(book);
    r.treePopup(book, u"nEdt"_s);
    QTRY_VERIFY(r.labelEditor());
    r.typeLabel(book + u"改"_s);
    const QString renamed = renameTheBook ? u"书改"_s : u"书"_s;
    const QString other = renameTheBook ? u"别的书"_s : u"别的书改"_s;
    QTRY_VERIFY(r.node(renamed + u"\\二"_s));
    QVERIFY(QFileInfo::exists(r.path(u"Book/"_s + renamed + u"/二.txt"_s)));
    // The open chapter is still the room's, and so is the next one of its book.
    r.edit()->setFocus();
    r.typeHere(u"续"_s);
    r.tick();
    QCOMPARE(Codec::decodeGbk(r.file(u"Book/"_s + renamed + u"/一.txt"_s)), u"第一章开头。续\r\n"_s);
    r.revealTree();
    r.click(renamed + u"\\二"_s);
    QCOMPARE(r.text(), u"第二章。"_s);
    // The other book, under its name, is held back still.
    r.revealTree();
    r.click(other + u"\\甲"_s);
    QCOMPARE(r.text(), u"第二章。"_s);
    QVERIFY2(r.bar().contains(u"只能写本书的章节"_s), qPrintable(r.bar()));
}

void TestLockRoomFlow::autoSaveGoesOnInTheRoom()
{
    Window r;
    r.enterRoom(3000);
    r.typeHere(u"夜深了"_s);
    r.tick();
    QCOMPARE(Codec::decodeGbk(r.file(kFirst)), u"第一章开头。夜深了\r\n"_s);
    QVERIFY(r.inRoom());
}

void TestLockRoomFlow::statisticsWindowListsStaysAndChapters()
{
    Window r;
    r.enterRoom(2);
    r.typeHere(u"好的"_s);
    r.key(Qt::Key_Escape);
    QTRY_VERIFY(!r.focus()->isActive());
    r.prompts.inputAnswers = {u"7"_s};
    r.action(u"mChapLen"_s)->trigger();
    r.action(u"mStats"_s)->trigger();
    auto* window = r.w->findChild<StatsWindow*>();
    QVERIFY(window);
    auto* stays = window->findChild<QTreeWidget*>(u"roomStays"_s);
    QCOMPARE(stays->topLevelItemCount(), 1);
    QCOMPARE(stays->topLevelItem(0)->text(1), u"2 字"_s);
    QCOMPARE(stays->topLevelItem(0)->text(2), u"完成"_s);
    auto* chapters = window->findChild<QTreeWidget*>(u"chapterLengths"_s);
    QTRY_COMPARE(chapters->topLevelItemCount(), 3);
    // Those at the length first (一 has 8 字 now, though the tree may not show it yet), then the
    // rest in tree order.
    QCOMPARE(chapters->topLevelItem(0)->text(0), u"书\\一"_s);
    QVERIFY(chapters->topLevelItem(0)->text(2).startsWith(u"达到"_s));
    QVERIFY(chapters->topLevelItem(1)->text(2).startsWith(u"不到"_s));
    QVERIFY(chapters->topLevelItem(2)->text(2).startsWith(u"不到"_s));
}

void TestLockRoomFlow::chapterLengthFromTheMenu_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << u"3000"_s << qint64(3000) << false;
    QTest::newRow("with a group separator") << u"3,000"_s << qint64(3000) << false;
    QTest::newRow("zero turns it off") << u"0"_s << qint64(0) << false;
    QTest::newRow("cancelled") << u""_s << qint64(500) << false;
    QTest::newRow("not a number") << u"三千"_s << qint64(500) << true;
    QTest::newRow("negative") << u"-5"_s << qint64(500) << true;
}

void TestLockRoomFlow::chapterLengthFromTheMenu()
{
    QFETCH(QString, answer);
    QFETCH(qint64, length);
    QFETCH(bool, refused);
    Window r;
    r.prompts.inputAnswers = {u"500"_s};
    r.action(u"mChapLen"_s)->trigger();
    r.prompts.clear();
    r.prompts.inputAnswers = {answer};
    r.action(u"mChapLen"_s)->trigger();
    QCOMPARE(r.prompts.asked.at(0).defaultText, u"500"_s);
    QCOMPARE(r.prompts.messages().size(), refused ? 1 : 0);
    // What the next run finds.
    r.w.reset();
    r.start();
    r.prompts.clear();
    r.prompts.inputAnswers = {u""_s};
    r.action(u"mChapLen"_s)->trigger();
    QCOMPARE(r.prompts.asked.at(0).defaultText, QString::number(length));
}

void TestLockRoomFlow::chapterLengthSaidOncePerCrossing()
{
    Window r;
    // The chapter opens with 6 字.
    r.prompts.inputAnswers = {u"9"_s};
    r.action(u"mChapLen"_s)->trigger();
    QStatusBar* status = r.w->findChild<QStatusBar*>(u"SB"_s);
    auto saidSoon = [&] {
        // The figures follow a moment after typing.
        QTest::qWait(400);
        const QString m = status->currentMessage();
        status->clearMessage();
        return m;
    };
    QTest::keyClick(r.edit(), Qt::Key_End, Qt::ControlModifier);
    r.typeHere(u"二三"_s);
    QCOMPARE(saidSoon(), QString());
    r.typeHere(u"四"_s);
    QCOMPARE(saidSoon(), u"本章已写到 9 字，到了分章长度 9 字"_s);
    r.typeHere(u"五"_s);
    QCOMPARE(saidSoon(), QString());
    QTest::keyClick(r.edit(), Qt::Key_Backspace);
    QTest::keyClick(r.edit(), Qt::Key_Backspace);
    QCOMPARE(saidSoon(), QString());
    r.typeHere(u"六"_s);
    QCOMPARE(saidSoon(), u"本章已写到 9 字，到了分章长度 9 字"_s);
    // In the room the status bar is hidden: its bar says it.
    QTest::keyClick(r.edit(), Qt::Key_Backspace);
    saidSoon();
    r.enterRoom(3000);
    r.typeHere(u"七"_s);
    QTRY_VERIFY2(r.bar().contains(u"本章已写到 9 字"_s), qPrintable(r.bar()));
}

QTEST_MAIN(TestLockRoomFlow)
#include "test_lockroom_flow.moc"
