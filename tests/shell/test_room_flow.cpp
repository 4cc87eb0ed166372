// The writing room through the real window: F11 and Esc in and out with the window put back as it
// was, the chrome the edges call up, and the window's commands by their keys inside the room.
#include "room/edges.h"
#include "room/focusmode.h"
#include "support/windowfixture.h"
#include "textbox/textboxedit.h"
#include "toolkit/codec.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {
const QString kChapter = u"Book/书/章.txt"_s;

struct Room : WindowFixture {
    Room()
    {
        write(kChapter, Codec::encodeGbk(u"第一行\r\n第二行"_s));
        lastOpened(u"书\\章"_s);
        start();
        show();
    }
    QPlainTextEdit* edit() const { return w->findChild<QPlainTextEdit*>(u"Text1"_s); }
    QWidget* named(const QString& name) const { return w->findChild<QWidget*>(name); }
    FocusMode* focus() const { return w->findChild<FocusMode*>(u"FocusMode"_s); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(w->windowHandle(), k, mods); }
    // The bars and panes the room hides, by whether each shows.
    QList<bool> chrome() const
    {
        return {w->menuBar()->isVisible(), w->findChild<QToolBar*>(u"Toolbar1"_s)->isVisible(),
                w->statusBar()->isVisible(), named(u"TV"_s)->isVisible(), named(u"Tab1"_s)->isVisible()};
    }
    void enter()
    {
        key(Qt::Key_F11);
        QTRY_VERIFY(w->isFullScreen());
        QVERIFY(focus()->isActive());
    }
    void moveTo(QPoint p) { QTest::mouseMove(w->windowHandle(), p); }
};
} // namespace

class TestRoomFlow : public QObject {
    Q_OBJECT
private slots:
    void focusModeRestoresTheWindow_data();
    void focusModeRestoresTheWindow();
    void edgesRevealAndHideTheChrome_data();
    void edgesRevealAndHideTheChrome();
    void commandsWorkInTheRoom();
    void guardHoldsTheRoom();
};

void TestRoomFlow::focusModeRestoresTheWindow_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("statusBar");
    QTest::addColumn<int>("leaveKey");
    QTest::newRow("placed, F11 out") << false << true << int(Qt::Key_F11);
    QTest::newRow("placed, Esc out") << false << true << int(Qt::Key_Escape);
    QTest::newRow("maximised") << true << true << int(Qt::Key_Escape);
    QTest::newRow("status bar hidden") << false << false << int(Qt::Key_F11);
}

void TestRoomFlow::focusModeRestoresTheWindow()
{
    QFETCH(bool, maximized);
    QFETCH(bool, statusBar);
    QFETCH(int, leaveKey);
    Room r;
    if (!statusBar) r.action(u"mBar"_s)->trigger();
    const QRect placed(130, 90, 900, 640);
    r.w->setGeometry(placed);
    QTRY_COMPARE(r.w->geometry(), placed);
    if (maximized) {
        r.w->showMaximized();
        QTRY_VERIFY(r.w->isMaximized());
        QTRY_VERIFY(r.w->geometry() != placed);
    }
    const QRect geometry = r.w->geometry();
    const Qt::WindowStates states = r.w->windowState();
    const QList<bool> chrome = r.chrome();
    const QRect textPlace = r.edit()->geometry();

    r.enter();
    QCOMPARE(r.chrome(), QList<bool>({false, false, false, false, false}));
    // The text is a column in the middle of the screen.
    const QMargins margins = static_cast<TextBoxEdit*>(r.edit())->pageMargins();
    QVERIFY(margins.left() > 0);
    QCOMPARE(margins.left(), margins.right());
    QCOMPARE(r.edit()->width(), r.w->width());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(r.edit()));

    r.key(Qt::Key(leaveKey));
    QTRY_VERIFY(!r.w->isFullScreen());
    QVERIFY(!r.focus()->isActive());
    QTRY_COMPARE(r.w->windowState(), states);
    QTRY_COMPARE(r.w->geometry(), geometry);
    QCOMPARE(r.chrome(), chrome);
    QCOMPARE(r.edit()->geometry(), textPlace);
    QCOMPARE(static_cast<TextBoxEdit*>(r.edit())->pageMargins(), QMargins());
    // A maximised window keeps the place it goes back to.
    if (maximized) {
        r.w->showNormal();
        QTRY_COMPARE(r.w->geometry(), placed);
    }
    // Esc outside the room is the text box's again, F11 the way back in.
    QVERIFY(!r.w->findChild<QAction*>(u"roomEscape"_s)->isEnabled());
    r.enter();
}

void TestRoomFlow::edgesRevealAndHideTheChrome_data()
{
    QTest::addColumn<int>("edge");
    QTest::addColumn<QString>("shows");
    QTest::newRow("top: menu bar") << int(Edge::Top) << u""_s;
    QTest::newRow("left: works tree") << int(Edge::Left) << u"TV"_s;
    QTest::newRow("bottom: room bar") << int(Edge::Bottom) << u"RoomBar"_s;
}

void TestRoomFlow::edgesRevealAndHideTheChrome()
{
    QFETCH(int, edge);
    QFETCH(QString, shows);
    Room r;
    r.enter();
    QWidget* chrome = shows.isEmpty() ? static_cast<QWidget*>(r.w->menuBar()) : r.named(shows);
    QVERIFY(chrome);
    const QSize s = r.w->size();
    const QPoint middle(s.width() / 2, s.height() / 2);
    r.moveTo(middle);
    QVERIFY(!chrome->isVisible());
    const QPoint at = edge == int(Edge::Top)    ? QPoint(s.width() / 2, 1)
                      : edge == int(Edge::Left) ? QPoint(1, s.height() / 2)
                                                : QPoint(s.width() / 2, s.height() - 2);
    r.moveTo(at);
    QVERIFY(chrome->isVisible());
    // The pointer on what came up keeps it past the delay.
    const QPoint onIt = chrome->mapTo(r.w.get(), chrome->rect().center());
    r.moveTo(onIt);
    QTest::qWait(EdgeReveal::kHideDelayMs + 200);
    QVERIFY(chrome->isVisible());
    if (edge == int(Edge::Bottom)) {
        // Line and column, today's 字数 and the time.
        const QString bar = static_cast<QLabel*>(chrome)->text();
        QVERIFY2(bar.contains(u"今日"_s), qPrintable(bar));
        QVERIFY2(bar.contains(QTime::currentTime().toString(u"HH"_s)), qPrintable(bar));
    }
    // Back on the page: gone a moment later. The tree and the bar lie over the text, which keeps
    // its place; the menu bar takes its strip of the window.
    const QRect textPlace = r.edit()->geometry();
    r.moveTo(middle);
    QVERIFY(chrome->isVisible());
    QTRY_VERIFY(!chrome->isVisible());
    if (edge != int(Edge::Top)) QCOMPARE(r.edit()->geometry(), textPlace);
    QVERIFY(r.w->isFullScreen());
}

void TestRoomFlow::commandsWorkInTheRoom()
{
    Room r;
    r.enter();
    // Find by Ctrl+F, replace what was found by Ctrl+R, type, save by Ctrl+S.
    r.prompts.inputAnswers = {u"第二"_s};
    r.key(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(r.edit()->textCursor().selectedText(), u"第二"_s);
    r.prompts.inputAnswers = {u"末"_s};
    r.key(Qt::Key_R, Qt::ControlModifier);
    QVERIFY2(r.text().endsWith(u"末行"_s), qPrintable(r.text()));
    QTest::sendKeyEvent(QTest::Click, r.edit(), Qt::Key_unknown, u"夜"_s, Qt::NoModifier);
    r.key(Qt::Key_S, Qt::ControlModifier);
    // The chapter ended without a break and keeps it so.
    QCOMPARE(Codec::decodeGbk(r.file(kChapter)), r.text());
    QVERIFY(r.text().contains(u"夜"_s));
    // The word count answers in a message box, the room stays.
    r.prompts.clear();
    r.key(Qt::Key_F6);
    QCOMPARE(r.prompts.messages().size(), 1);
    QVERIFY(r.w->isFullScreen());
    QVERIFY(r.focus()->isActive());
}

void TestRoomFlow::guardHoldsTheRoom()
{
    Room r;
    bool mayLeave = false;
    r.focus()->setLeaveGuard([&] { return mayLeave; });
    QSignalSpy left(r.focus(), &FocusMode::left);
    r.enter();
    r.key(Qt::Key_Escape);
    r.key(Qt::Key_F11);
    QVERIFY(r.focus()->isActive());
    QVERIFY(r.w->isFullScreen());
    QCOMPARE(left.size(), 0);
    mayLeave = true;
    r.key(Qt::Key_Escape);
    QTRY_VERIFY(!r.w->isFullScreen());
    QCOMPARE(left.size(), 1);
}

QTEST_MAIN(TestRoomFlow)
#include "test_room_flow.moc"
