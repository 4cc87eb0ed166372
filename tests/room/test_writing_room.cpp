// The writing room's controller on a window of plain widgets, without the main window: entering
// hides the chrome and lays the page out as a column, Esc and 小黑屋 decide the way out, the bottom
// edge calls up the foot bar, a page look is drawn over the editor's own font and colours and taken
// off again, typewriter scrolling is remembered in config.ini; and 分章提醒 asking and telling once.
#include "room/chapterreminder.h"
#include "room/focusmode.h"
#include "room/lockroom.h"
#include "room/pagecolumn.h"
#include "room/pagelayout.h"
#include "room/pagelook.h"
#include "room/writingroom.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "textbox/textboxedit.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QColor kNight(0x1E, 0x1F, 0x22);

// A window laid out as the main window is: a menu strip, the tree beside the page, a status strip.
struct Room {
    TestFolder folder;
    ScriptedPrompts prompts;
    QStringList facts{u"第 3 行"_s, u"今日 120 字"_s};
    int windowLayouts = 0;
    // The shelf tabs' colours last asked for: none (the application's), or the look's window.
    std::optional<QColor> tabColours;
    std::unique_ptr<QWidget> window;
    QWidget* menu = nullptr;
    QWidget* client = nullptr;
    QWidget* tree = nullptr;
    QWidget* status = nullptr;
    TextBoxEdit* text = nullptr;
    WritingRoom* room = nullptr;

    explicit Room(const QString& config = {})
    {
        if (!config.isEmpty()) folder.write(u"config.ini"_s, gbk(config));
        window = std::make_unique<QWidget>();
        window->resize(900, 640);
        menu = new QWidget(window.get());
        client = new QWidget(window.get());
        tree = new QWidget(client);
        text = new TextBoxEdit(client, [](QTextDocument* d) -> QPlainTextDocumentLayout* { return new PageLayout(d); });
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text->setPlainText(u"第一章开头。"_s);
        status = new QWidget(window.get());
        layOut();
        room = make();
        room->applyLook();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    WritingRoom* make()
    {
        WritingRoom::Parts parts;
        parts.window = window.get();
        parts.client = client;
        parts.text = text;
        parts.menuBar = menu;
        parts.tree = tree;
        parts.chrome = {menu, status, tree};
        WritingRoom::Hooks hooks;
        hooks.barFacts = [this] { return facts; };
        hooks.styleShelfTabs = [this](const QPalette* colours) {
            tabColours = colours ? std::optional(colours->color(QPalette::Window)) : std::nullopt;
        };
        hooks.layoutWindow = [this] {
            ++windowLayouts;
            layOut();
        };
        hooks.root = folder.root();
        hooks.openChapter = [this] { return folder.path(u"Book/书/一.txt"_s); };
        return new WritingRoom(parts, Config(folder.app()), prompts, std::move(hooks), window.get());
    }
    // The window's own layout: what the main window does outside the room.
    void layOut()
    {
        menu->setGeometry(0, 0, window->width(), 20);
        client->setGeometry(0, 20, window->width(), window->height() - 40);
        status->setGeometry(0, window->height() - 20, window->width(), 20);
        tree->setGeometry(0, 0, 200, client->height());
        text->setGeometry(200, 0, client->width() - 200, client->height());
    }
    void key(Qt::Key k) { QTest::keyClick(window->windowHandle(), k); }
    void activate()
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // The column's side margin for chars 汉字 a line with the least margin, in the box as it is now.
    int side(int chars, int least) const
    {
        const int inner = text->width() - 2 * text->frameWidth();
        return PageColumn::sideMargin(inner, chars, least, text->font(),
                                      2 * int(text->document()->documentMargin()) + text->cursorWidth() + 1);
    }
    QLabel* bar() const { return window->findChild<QLabel*>(u"RoomBar"_s); }
    QWidget* lockBar() const { return window->findChild<QWidget*>(u"roomBar"_s); }
};
} // namespace

class TestWritingRoom : public QObject {
    Q_OBJECT
private slots:
    void enteringHidesTheChromeAndEscLeaves();
    void bottomEdgeCallsUpTheBar();
    void lockRoomHoldsTheRoomUntilTheGoal();
    void lookWhereItApplies_data();
    void lookWhereItApplies();
    void ownFontChosenUnderALook();
    void typewriterRemembered();
    void windowGoesWhileInTheRoom();
    void chapterReminder_data();
    void chapterReminder();
};

void TestWritingRoom::enteringHidesTheChromeAndEscLeaves()
{
    Room r;
    const QFrame::Shape frame = r.text->frameShape();
    QCOMPARE(r.text->pageMargins(), QMargins());
    r.room->toggle();
    QVERIFY(r.room->isActive());
    QVERIFY(r.window->isFullScreen());
    QVERIFY(!r.menu->isVisible() && !r.tree->isVisible() && !r.status->isVisible());
    // Nothing but the page, over the whole client area, as a centred column of 40 汉字.
    QTRY_COMPARE(r.text->geometry(), r.client->rect());
    QCOMPARE(r.text->frameShape(), QFrame::NoFrame);
    QCOMPARE(r.text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const int side = r.side(WritingRoom::kColumn, WritingRoom::kMargin);
    QVERIFY(side > WritingRoom::kMargin);
    QCOMPARE(r.text->pageMargins(), QMargins(side, WritingRoom::kMargin / 2, side, 0));
    QVERIFY(r.window->findChild<QAction*>(u"roomEscape"_s)->isEnabled());

    r.activate();
    r.key(Qt::Key_Escape);
    QVERIFY(!r.room->isActive());
    QVERIFY(!r.window->isFullScreen());
    QVERIFY(r.menu->isVisible() && r.tree->isVisible() && r.status->isVisible());
    QCOMPARE(r.text->frameShape(), frame);
    QCOMPARE(r.text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(r.windowLayouts, 1);
    QCOMPARE(r.text->pageMargins(), QMargins());
    // Outside the room Esc is the text box's again.
    QVERIFY(!r.window->findChild<QAction*>(u"roomEscape"_s)->isEnabled());
    QVERIFY(!r.room->layout());
}

void TestWritingRoom::bottomEdgeCallsUpTheBar()
{
    Room r;
    r.facts = QStringList{QString(), u"今日 120 字"_s};
    r.room->toggle();
    QTRY_COMPARE(r.text->geometry(), r.client->rect());
    QWindow* handle = r.window->windowHandle();
    QTest::mouseMove(handle, QPoint(r.window->width() / 2, r.window->height() / 2));
    QTest::mouseMove(handle, QPoint(r.window->width() / 2, r.window->height() - 1));
    QTRY_VERIFY(r.bar()->isVisible());
    // An empty fact (no caret line yet) is left out; the clock ends the line.
    QVERIFY2(QRegularExpression(u"^今日 120 字　　\\d\\d:\\d\\d$"_s).match(r.bar()->text()).hasMatch(),
             qPrintable(r.bar()->text()));
    QCOMPARE(r.bar()->geometry().bottom(), r.client->height() - 1);
    // The pointer back on the page: the bar goes a moment later, the page stays where it was.
    const QMargins margins = r.text->pageMargins();
    QTest::mouseMove(handle, QPoint(r.window->width() / 2, r.window->height() / 2));
    QTRY_VERIFY(!r.bar()->isVisible());
    QCOMPARE(r.text->pageMargins(), margins);
    // The left edge calls up the tree over the page.
    QTest::mouseMove(handle, QPoint(1, r.window->height() / 2));
    QTRY_VERIFY(r.tree->isVisible());
    QCOMPARE(r.text->geometry(), r.client->rect());
}

void TestWritingRoom::lockRoomHoldsTheRoomUntilTheGoal()
{
    Room r;
    LockRoom* lock = r.room->lockRoom();
    lock->enter({RoomGoal::Kind::Words, 10, false});
    QVERIFY(r.room->isActive());
    QVERIFY(r.lockBar()->isVisible());
    QVERIFY(lock->book().folder().endsWith(u"/Book/书"_s));
    r.room->layout();
    // The page ends above the room's bar.
    QCOMPARE(r.text->pageMargins().bottom(), r.lockBar()->sizeHint().height());
    r.activate();
    r.key(Qt::Key_Escape);
    QVERIFY(r.room->isActive());
    r.room->toggle();
    QVERIFY(r.room->isActive());
    QVERIFY2(lock->bar()->text().contains(u"还差 10 字"_s), qPrintable(lock->bar()->text()));
    lock->written(10);
    r.key(Qt::Key_Escape);
    QVERIFY(!r.room->isActive());
    QVERIFY(!lock->isActive());
    QVERIFY(!r.lockBar()->isVisible());
    QCOMPARE(r.text->pageMargins(), QMargins());
}

void TestWritingRoom::lookWhereItApplies_data()
{
    QTest::addColumn<bool>("wholeWindow");
    QTest::newRow("in the room only") << false;
    QTest::newRow("the whole window") << true;
}

void TestWritingRoom::lookWhereItApplies()
{
    QFETCH(bool, wholeWindow);
    Room r(u"[页面外观]\r\n外观=夜间\r\n整个窗口=%1\r\n"_s.arg(wholeWindow ? 1 : 0));
    const QColor own = QApplication::palette().color(QPalette::Base);
    const QColor ownWindow = QApplication::palette().color(QPalette::Window);
    QVERIFY(own != kNight);
    const auto page = [&r] { return r.text->palette().color(QPalette::Base); };
    QCOMPARE(page(), wholeWindow ? kNight : own);
    QCOMPARE(r.room->lookApplied(), wholeWindow);
    QCOMPARE(r.tabColours.has_value(), wholeWindow);
    r.room->toggle();
    QCOMPARE(page(), kNight);
    QVERIFY(r.tabColours);
    QCOMPARE(r.window->palette().color(QPalette::Window), *r.tabColours);
    QCOMPARE(r.tree->palette().color(QPalette::Window), *r.tabColours);
    // The look's column and spacing: 40 汉字 with its margin, lines 1.5 apart.
    const std::optional<PageLook> look = PageLooks(Config(r.folder.app())).current();
    QVERIFY(look);
    QTRY_COMPARE(r.text->geometry(), r.client->rect());
    QCOMPARE(r.text->pageMargins().left(), r.side(look->columnChars, look->margin));
    QVERIFY(!qobject_cast<PageLayout*>(r.text->document()->documentLayout())->isPlain());
    r.room->toggle();
    QCOMPARE(page(), wholeWindow ? kNight : own);
    QCOMPARE(r.tabColours.has_value(), wholeWindow);
    if (!wholeWindow) {
        QCOMPARE(r.window->palette().color(QPalette::Window), ownWindow);
        QVERIFY(qobject_cast<PageLayout*>(r.text->document()->documentLayout())->isPlain());
        QCOMPARE(r.text->pageMargins(), QMargins());
    }
}

void TestWritingRoom::ownFontChosenUnderALook()
{
    Room r;
    const QFont own = r.text->font();
    // The author's own look, with a size of its own, on the whole window.
    const PageLooks looks{Config(r.folder.app())};
    PageLook mine = looks.own();
    mine.fontPoints = own.pointSizeF() + 11;
    mine.page = kNight;
    looks.setOwn(mine);
    looks.setCurrent(PageLooks::ownName());
    looks.setWholeWindow(true);
    r.room->applyLook();
    QVERIFY(r.room->lookApplied());
    QCOMPARE(r.text->font().pointSizeF(), mine.fontPoints);
    QFont chosen = own;
    chosen.setPointSizeF(own.pointSizeF() + 3);
    // The command works on the editor's own font, not the look's.
    r.room->withOwnLook([&] {
        QCOMPARE(r.text->font(), own);
        r.text->setFont(chosen);
    });
    QCOMPARE(r.text->font().pointSizeF(), mine.fontPoints);
    QCOMPARE(r.text->palette().color(QPalette::Base), kNight);
    QCOMPARE(r.room->ownFont(), chosen);
    // The look taken off: what was chosen under it is the editor's.
    looks.setCurrent(QString());
    r.room->applyLook();
    QVERIFY(!r.room->lookApplied());
    QCOMPARE(r.text->font(), chosen);
    QVERIFY(r.text->palette().color(QPalette::Base) != kNight);
    QVERIFY(!r.tabColours);
}

void TestWritingRoom::typewriterRemembered()
{
    Room r;
    QVERIFY(!r.room->typewriter());
    r.room->setTypewriter(true);
    QVERIFY(r.text->centerOnScroll());
    QVERIFY(PageLooks(Config(r.folder.app())).typewriter());
    // The next run starts with it on.
    std::unique_ptr<WritingRoom> next(r.make());
    QVERIFY(next->typewriter());
    next.reset();
    r.room->setTypewriter(false);
    QVERIFY(!PageLooks(Config(r.folder.app())).typewriter());
}

void TestWritingRoom::windowGoesWhileInTheRoom()
{
    Room r;
    r.room->toggle();
    QTRY_COMPARE(r.text->geometry(), r.client->rect());
    QPointer<WritingRoom> room = r.room;
    r.window.reset();
    QVERIFY(!room);
    // Pointer moves after it reach no part of the room.
    QWidget other;
    other.resize(200, 200);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QTest::mouseMove(other.windowHandle(), QPoint(1, 100));
    QTest::mouseMove(other.windowHandle(), QPoint(100, 199));
}

void TestWritingRoom::chapterReminder_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a length") << u"3000"_s << qint64(3000) << false;
    QTest::newRow("with a thousands comma") << u" 3,000 "_s << qint64(3000) << false;
    QTest::newRow("none") << u"0"_s << qint64(0) << false;
    QTest::newRow("cancelled") << QString() << qint64(100) << false;
    QTest::newRow("not a number") << u"三千"_s << qint64(100) << true;
    QTest::newRow("negative") << u"-5"_s << qint64(100) << true;
    QTest::newRow("too long") << u"1000001"_s << qint64(100) << true;
}

void TestWritingRoom::chapterReminder()
{
    QFETCH(QString, answer);
    QFETCH(qint64, stored);
    QFETCH(bool, refused);
    ScriptedPrompts prompts;
    qint64 length = 100;
    qint64 count = 10;
    QString chapter = u"/书/一.txt"_s;
    ChapterReminder::Hooks hooks;
    hooks.storedLength = [&] { return length; };
    hooks.storeLength = [&](qint64 l) { length = l; };
    hooks.openChapter = [&] { return chapter; };
    hooks.openCount = [&] { return count; };
    ChapterReminder reminder(nullptr, prompts, hooks);
    QSignalSpy passed(&reminder, &ChapterReminder::passed);
    prompts.inputAnswers = {answer};
    reminder.ask();
    QCOMPARE(prompts.asked.first().defaultText, u"100"_s);
    QCOMPARE(length, stored);
    QCOMPARE(reminder.length(), stored);
    QCOMPARE(prompts.messages().size(), refused ? 1 : 0);
    if (refused) QCOMPARE(prompts.messages().first().text, u"请输入 0 到 1000000 之间的整数。"_s);
    // The chapter as it stands is no news; passing the length is said once.
    reminder.measure();
    count = stored + 20;
    reminder.measure();
    reminder.measure();
    QCOMPARE(passed.size(), stored > 0 ? 1 : 0);
    if (stored == 3000) QCOMPARE(passed.first().first().toString(), u"本章已写到 3,020 字，到了分章长度 3,000 字"_s);
}

QTEST_MAIN(TestWritingRoom)
#include "test_writing_room.moc"
