// The room's logic without a window: page looks in their own section of config.ini, the edge rules,
// focus mode's guard, and the book 小黑屋 keeps the author in as its folders are renamed.
#include "room/edges.h"
#include "room/focusmode.h"
#include "room/pagelook.h"
#include "room/roombook.h"
#include "support/testfolder.h"
#include "toolkit/codec.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

// Qt Test runs each private slot as a test; a slot ending in _data fills a table of rows, and the
// slot of the same name without the suffix runs once per row, reading its columns with QFETCH.
class TestRoomLogic : public QObject {
    Q_OBJECT
private slots:
    void looksKeepTheFileAroundThem();
    void ownLookRoundTrip();
    void handEditedValuesAreBounded_data();
    void handEditedValuesAreBounded();
    void edgeAt_data();
    void edgeAt();
    void revealedStaysWhilePointedAtAndGoesAfterDelay();
    void guardedLeave();
    void roomBookHoldsItsChapters_data();
    void roomBookHoldsItsChapters();
};

void TestRoomLogic::looksKeepTheFileAroundThem()
{
    TestFolder folder;
    // The program's own section and somebody else's, with a comment: all stay byte for byte.
    const QByteArray before =
        Codec::encodeGbk(u"[config]\r\n字体=宋体\r\n最后打开=书\\章\r\n\r\n; 注\r\n[其他]\r\n外观=别的\r\n"_s);
    // The file is written GBK-encoded, so the checks below compare the bytes as they lie on disk
    // and not decoded text.
    folder.write(u"config.ini"_s, before);
    const Config config(folder.app());
    const PageLooks looks(config);
    // With no page look section in the file there is no current look, so the name starts empty.
    QVERIFY(looks.currentName().isEmpty());
    looks.setCurrent(u"夜间"_s);
    looks.setWholeWindow(true);
    looks.setTypewriter(true);
    const QByteArray after = folder.read(u"config.ini"_s);
    // startsWith(before) shows the three setters only appended: the config section, the comment
    // and the other program's section stay unchanged at the front of the file.
    QVERIFY2(after.startsWith(before), after.constData());
    QVERIFY(after.contains(Codec::encodeGbk(u"[页面外观]\r\n外观=夜间\r\n"_s)));
    QCOMPARE(config.ReadConfig(u"最后打开"_s), u"书\\章"_s);
    QCOMPARE(looks.currentName(), u"夜间"_s);
    // The night look's page colour is checked by value here, which also proves current() finds a
    // built-in look by its name.
    QCOMPARE(looks.current()->page, QColor(0x1E, 0x1F, 0x22));
    QVERIFY(looks.wholeWindow());
    QVERIFY(looks.typewriter());
    // A name no look has is no choice at all.
    looks.setCurrent(u"不存在"_s);
    QVERIFY(!looks.current());
}

void TestRoomLogic::ownLookRoundTrip()
{
    TestFolder folder;
    // Reading back through a fresh PageLooks on a new Config later in this test shows the values
    // reached config.ini, not just this object.
    const PageLooks looks{Config(folder.app())};
    PageLook own = looks.own();
    QCOMPARE(own.name, PageLooks::ownName());
    own.columnChars = 32;
    own.lineSpacing = 2.5;
    own.paragraphSpacing = 1;
    own.indentChars = 2;
    own.margin = 80;
    own.fontFamily = u"文泉驿正黑"_s;
    own.fontPoints = 15;
    own.page = QColor(0x10, 0x20, 0x30);
    own.text = QColor(0xF0, 0xE0, 0xD0);
    looks.setOwn(own);
    QCOMPARE(PageLooks(Config(folder.app())).own(), own);
    // The own look comes after the built-in ones, five looks in all, and it is the one setOwn
    // changed.
    QCOMPARE(looks.all().size(), 5);
    QCOMPARE(looks.all().last(), own);
}

// Each row writes one raw value under a key of the 页面外观 section and expects the bounded value
// own() reads back. For example, a column of 3 is raised to 10, while 0 stays 0 for full width and
// 99999999999 is held at 120.
void TestRoomLogic::handEditedValuesAreBounded_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("expected");
    QTest::newRow("column too narrow") << u"栏宽"_s << u"3"_s << u"column"_s << 10.0;
    QTest::newRow("column full width") << u"栏宽"_s << u"0"_s << u"column"_s << 0.0;
    QTest::newRow("column huge") << u"栏宽"_s << u"99999999999"_s << u"column"_s << 120.0;
    // Spacing below one rises to 1.0 and above the top falls to 3.0, but nan gives 1.5 rather than
    // a bound; an out-of-range point size and a negative margin both read as 0.
    QTest::newRow("spacing below one") << u"行距"_s << u"0.2"_s << u"spacing"_s << 1.0;
    QTest::newRow("spacing not a number") << u"行距"_s << u"nan"_s << u"spacing"_s << 1.5;
    QTest::newRow("spacing too large") << u"行距"_s << u"30"_s << u"spacing"_s << 3.0;
    QTest::newRow("points out of range") << u"字号"_s << u"500"_s << u"points"_s << 0.0;
    QTest::newRow("margin negative") << u"边距"_s << u"-40"_s << u"margin"_s << 0.0;
}

void TestRoomLogic::handEditedValuesAreBounded()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, field);
    QFETCH(double, expected);
    TestFolder folder;
    const Config config(folder.app());
    config.writeIn(u"页面外观"_s, key, value);
    const PageLook own = PageLooks(config).own();
    // The field name picks which member of own to compare, and any other name falls through to
    // margin; every member converts to double so one expected column serves both int and double
    // fields.
    const double got = field == u"column"_s    ? own.columnChars
                       : field == u"spacing"_s ? own.lineSpacing
                       : field == u"points"_s  ? own.fontPoints
                                               : own.margin;
    QCOMPARE(got, expected);
}

// All rows are judged on an 800 by 600 area. The corner (1,1) counts as Top, so Top wins over Left
// there; x equal to kMargin is already outside the edge band, the right edge calls up nothing, and
// a point left of the area gives None.
void TestRoomLogic::edgeAt_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("edge");
    QTest::newRow("top") << QPoint(400, 0) << int(Edge::Top);
    QTest::newRow("top left corner") << QPoint(1, 1) << int(Edge::Top);
    QTest::newRow("left") << QPoint(2, 300) << int(Edge::Left);
    QTest::newRow("bottom") << QPoint(400, 599) << int(Edge::Bottom);
    QTest::newRow("just inside") << QPoint(EdgeReveal::kMargin, 300) << int(Edge::None);
    QTest::newRow("right edge calls nothing") << QPoint(799, 300) << int(Edge::None);
    QTest::newRow("outside") << QPoint(-5, 300) << int(Edge::None);
}

void TestRoomLogic::edgeAt()
{
    QFETCH(QPoint, at);
    QFETCH(int, edge);
    QCOMPARE(int(EdgeReveal::edgeAt(at, QSize(800, 600))), edge);
}

void TestRoomLogic::revealedStaysWhilePointedAtAndGoesAfterDelay()
{
    EdgeReveal edges;
    const QRect tree(0, 0, 200, 600);
    // Only the left edge gets a place, the tree's 200 pixel strip, so only there can the pointer
    // keep a revealed edge shown; every other edge's place is an empty rectangle.
    edges.setPlaceOf([&](Edge e) { return e == Edge::Left ? tree : QRect(); });
    QSignalSpy revealed(&edges, &EdgeReveal::reveal);
    QSignalSpy concealed(&edges, &EdgeReveal::conceal);
    const QSize area(800, 600);
    edges.pointerAt(QPoint(400, 300), area);
    QCOMPARE(revealed.size(), 0);
    // x of 0 lies on the left edge, so the first reveal fires at once, with no delay.
    edges.pointerAt(QPoint(0, 300), area);
    QCOMPARE(revealed.size(), 1);
    // Onto the tree: it stays past the delay.
    edges.pointerAt(QPoint(150, 300), area);
    QTest::qWait(edges.hideDelay() + 100);
    QCOMPARE(concealed.size(), 0);
    // Another edge takes over at once.
    edges.pointerAt(QPoint(400, 0), area);
    QCOMPARE(concealed.size(), 1);
    QCOMPARE(revealed.size(), 2);
    QCOMPARE(edges.shown(), Edge::Top);
    // Off it: gone after the delay, not before.
    edges.pointerAt(QPoint(400, 300), area);
    // Right after leaving, nothing is concealed yet; QTRY_COMPARE then polls until the hide delay
    // has run out.
    QCOMPARE(concealed.size(), 1);
    QTRY_COMPARE(concealed.size(), 2);
    QCOMPARE(edges.shown(), Edge::None);
}

void TestRoomLogic::guardedLeave()
{
    QWidget window;
    QWidget bar(&window);
    window.show();
    FocusMode focus(&window);
    focus.setChrome({&bar});
    bool allow = false;
    // The guard is asked on every leave; while it returns false, leave() reports failure and the
    // room stays active with its chrome hidden.
    focus.setLeaveGuard([&] { return allow; });
    focus.enter();
    QVERIFY(!bar.isVisible());
    QVERIFY(!focus.leave());
    QVERIFY(focus.isActive());
    allow = true;
    QVERIFY(focus.leave());
    QVERIFY(bar.isVisible());
    // Entering twice keeps the first state: leaving once brings it back.
    focus.enter();
    focus.enter();
    QVERIFY(focus.leave());
    QVERIFY(bar.isVisible());
    QVERIFY(!window.isFullScreen());
}

void TestRoomLogic::roomBookHoldsItsChapters_data()
{
    QTest::addColumn<QString>("entered");
    // Each step "rename old|new" (a tree rename) or "move old|new" (the open chapter moved).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<bool>("held");
    // The book entered with is 长河 on the Book shelf under /app. The rows check that a held path
    // lies strictly inside that folder: a sibling whose name starts alike, another shelf, the
    // folder itself and a path climbing out with .. are all refused.
    const QString a = u"/app/Book/长河/卷一/第一章.txt"_s;
    QTest::newRow("the same book") << a << QStringList{} << u"/app/Book/长河/第九章.txt"_s << true;
    QTest::newRow("a book whose name starts alike") << a << QStringList{} << u"/app/Book/长河二/第一章.txt"_s << false;
    QTest::newRow("another shelf") << a << QStringList{} << u"/app/Story/长河/第一章.txt"_s << false;
    QTest::newRow("the book's folder itself") << a << QStringList{} << u"/app/Book/长河"_s << false;
    QTest::newRow("outside the shelves") << a << QStringList{} << u"/home/a/长河/第一章.txt"_s << false;
    QTest::newRow("up and out by ..") << a << QStringList{} << u"/app/Book/长河/../别的/第一章.txt"_s << false;
    QTest::newRow("untitled text enters with no book")
        << QString() << QStringList{} << u"/app/Book/长河/一.txt"_s << false;
    QTest::newRow("the book renamed") << a << QStringList{u"rename /app/Book/长河|/app/Book/大河"_s}
                                      << u"/app/Book/大河/第九章.txt"_s << true;
    QTest::newRow("renamed: the old name is no longer it")
        << a << QStringList{u"rename /app/Book/长河|/app/Book/大河"_s} << u"/app/Book/长河/第九章.txt"_s << false;
    QTest::newRow("a volume renamed") << a << QStringList{u"rename /app/Book/长河/卷一|/app/Book/长河/上卷"_s}
                                      << u"/app/Book/长河/上卷/第一章.txt"_s << true;
    QTest::newRow("another book renamed to a name like it")
        << a << QStringList{u"rename /app/Book/长河二|/app/Book/长河三"_s} << u"/app/Book/长河三/一.txt"_s << false;
    QTest::newRow("the chapter moved with its book")
        << a << QStringList{u"move /app/Book/长河/卷一/第一章.txt|/app/Book/大河/卷一/第一章.txt"_s}
        << u"/app/Book/大河/第二章.txt"_s << true;
    // Moving the chapter alone out of its book takes the room's book away from it, unlike the move
    // where the chapter went along with its renamed book.
    QTest::newRow("the chapter alone moved to another book")
        << a << QStringList{u"move /app/Book/长河/卷一/第一章.txt|/app/Book/别的/第一章.txt"_s}
        << u"/app/Book/别的/第二章.txt"_s << false;
}

void TestRoomLogic::roomBookHoldsItsChapters()
{
    QFETCH(QString, entered);
    QFETCH(QStringList, steps);
    QFETCH(QString, chapter);
    QFETCH(bool, held);
    RoomBook book(u"/app"_s);
    book.enterWith(entered);
    for (const QString& step : steps) {
        // section(' ', 1) keeps everything after the first space, so a path holding spaces stays
        // whole before it is split at '|' into old and new.
        const QStringList paths = step.section(QLatin1Char(' '), 1).split(QLatin1Char('|'));
        // Any step not starting with rename is taken as a chapter move.
        if (step.startsWith(u"rename"_s)) book.entryRenamed(paths.at(0), paths.at(1));
        else book.chapterMoved(paths.at(0), paths.at(1));
    }
    QCOMPARE(book.holds(chapter), held);
}

QTEST_MAIN(TestRoomLogic)
#include "test_room_logic.moc"
