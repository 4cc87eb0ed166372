// Writing statistics in the real main window: 字数 beside every node of the tree, filled from the
// files and kept right through typing, new, rename, delete and changes made elsewhere; today's
// panel across midnight and restarts; a database that is corrupt, locked or read-only never stops
// writing or saving; the statistics window opens with real data.
#include "book/searchpanel.h"
#include "editor/manuscript.h"
#include "editor/wordcount.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "stats/daysfile.h"
#include "stats/statistics.h"
#include "stats/statswindow.h"
#include "support/editsteps.h"
#include "support/eventcounter.h"
#include "support/scratchmount.h"
#include "support/scriptedprompts.h"
#include "support/sqlitedamage.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"
#include "works/node.h"
#include "works/treeview.h"

#include <QAction>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {
bool g_privateMounts = false;

const QString kFirst = QStringLiteral("第一章　开端\r\n他说：“走吧。”");
const QString kLong = QStringLiteral("天地玄黄宇宙洪荒").repeated(1600);

struct Window : WindowFixture {
    QDateTime now;

    void shelf()
    {
        folder.write(QStringLiteral("Book/长篇/第一卷/第一章.txt"), gbk(kFirst + QStringLiteral("\r\n")));
        folder.write(QStringLiteral("Book/长篇/第一卷/第二章.txt"), gbk(kLong + QStringLiteral("\r\n")));
        folder.write(QStringLiteral("Book/短篇/一.txt"), gbk(QStringLiteral("abc 123\r\n")));
        folder.write(QStringLiteral("Book/草稿箱/稿件1.txt"), gbk(QStringLiteral("草稿\r\n")));
    }
    void start()
    {
        WindowDriver::start(w, folder.app(), prompts);
        if (now.isValid()) stats()->log().setClock([this] { return now; });
    }
    void stop() { w.reset(); }
    Statistics* stats() const { return w->findChild<Statistics*>(); }
    QString figure(const QString& fullPath) const
    {
        QTreeWidgetItem* item = node(fullPath);
        return item ? tree()->figureTextOf(item) : QStringLiteral("(no node)");
    }
    QString tip(const QString& fullPath) const { return tree()->figureTipOf(node(fullPath)); }
    QString panel() const { return w->findChild<QLabel*>(QStringLiteral("SBToday"))->text(); }
    void key(Qt::Key k) { QTest::keyClick(text1(), k); }
    // Another program moves a file or folder within the application folder.
    void moveElsewhere(const QString& from, const QString& to) const
    {
        QVERIFY(QDir().mkpath(QFileInfo(folder.path(to)).path()));
        QVERIFY2(QFile::rename(folder.path(from), folder.path(to)), qPrintable(from));
    }
    // Ctrl+Shift+F with the text typed into the find field and Enter, then the replacement and
    // Enter (the preview), then 全部替换: a replace across the book as the author does it.
    void replaceInBook(const QString& what, const QString& with)
    {
        QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        auto* panel = w->findChild<BookSearchPanel*>();
        QVERIFY(panel && panel->isVisible());
        auto* find = panel->findChild<QLineEdit*>(QStringLiteral("findText"));
        QTRY_VERIFY(find->hasFocus());
        QTest::sendKeyEvent(QTest::Click, find, Qt::Key_unknown, what, Qt::NoModifier);
        QSignalSpy found(panel, &BookSearchPanel::searchFinished);
        QTest::keyClick(find, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, 20000);
        auto* field = panel->findChild<QLineEdit*>(QStringLiteral("replaceText"));
        field->setFocus();
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, with, Qt::NoModifier);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(found.count(), 2, 20000);
        auto* apply = panel->findChild<QPushButton*>(QStringLiteral("applyButton"));
        QVERIFY(apply->isEnabled());
        QSignalSpy applied(panel, &BookSearchPanel::applied);
        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(applied.count(), 1);
    }
    // Today's panel up to the speed.
    QString today() const { return panel().section(QStringLiteral(" · "), 0, 0); }
    void filled() { QTRY_VERIFY_WITH_TIMEOUT(!stats()->treeCounts().isCounting(), 10000); }
};
} // namespace

class TestStatsFlow : public QObject {
    Q_OBJECT
private slots:
    void treeFiguresFillAndSum();
    void figuresArePaintedBesideTheNames();
    void restartTakesFiguresFromTheCache_data();
    void restartTakesFiguresFromTheCache();
    void typingFollowsInTreeAndPanel();
    void typingRedrawsOnlyFiguresThatChange();
    void newRenameDeleteKeepFiguresRight();
    void outsideChangeIsCountedAgain_data();
    void outsideChangeIsCountedAgain();
    void chapterMovedElsewhereLeavesAndJoinsTheTree_data();
    void chapterMovedElsewhereLeavesAndJoinsTheTree();
    void bookReplaceIsNoWriting();
    void dayTurnsAtMidnightAndSurvivesRestart();
    void failingDatabaseNeverStopsWriting_data();
    void failingDatabaseNeverStopsWriting();
    void fullDiskPausesOnceAndStatisticsComeBack();
    void statisticsWindowOpensWithRealData();
    void bookNameInChartsAsWritten();
    void otherComputersSummedOnRequest();
};

void TestStatsFlow::treeFiguresFillAndSum()
{
    Window t;
    t.shelf();
    t.start();
    const qint64 first = countZi(kFirst);
    QCOMPARE(first, 13);
    QTRY_COMPARE(t.figure(QStringLiteral("长篇\\第一卷\\第一章")), QStringLiteral("13"));
    QTRY_COMPARE(t.figure(QStringLiteral("长篇\\第一卷\\第二章")), QStringLiteral("1.2万"));
    QCOMPARE(t.tip(QStringLiteral("长篇\\第一卷\\第二章")), QStringLiteral("12,800 字"));
    QTRY_COMPARE(t.figure(QStringLiteral("长篇\\第一卷")), QStringLiteral("1.2万"));
    QCOMPARE(t.tip(QStringLiteral("长篇")), QStringLiteral("12,813 字"));
    QCOMPARE(t.figure(QStringLiteral("短篇\\一")), QStringLiteral("6"));
    QCOMPARE(t.figure(QStringLiteral("短篇")), QStringLiteral("6"));
    // The draft box counts like a book.
    QCOMPARE(t.figure(QStringLiteral("草稿箱")), QStringLiteral("2"));
    // Nothing was written by the author yet.
    QCOMPARE(t.panel(), QStringLiteral("今日 0 字"));
    QVERIFY(t.folder.exists(QStringLiteral("stats.db")));
    QVERIFY(t.prompts.messages().isEmpty());
}

void TestStatsFlow::figuresArePaintedBesideTheNames()
{
    Window t;
    t.shelf();
    t.start();
    t.filled();
    TreeView* tree = t.tree();
    QTRY_COMPARE(t.figure(QStringLiteral("长篇")), QStringLiteral("1.2万"));
    const QStringList books = {QStringLiteral("长篇"), QStringLiteral("短篇"), QStringLiteral("草稿箱")};
    // As wide as the window makes it, then so narrow that the name has to be shortened for its figure.
    for (const int width : {0, 100}) {
        if (width) tree->setFixedWidth(width);
        tree->setCurrentItem(nullptr);
        QCoreApplication::processEvents();
        const QImage with = tree->viewport()->grab().toImage();
        const int text = qGray(tree->palette().color(QPalette::Text).rgb());
        const int base = qGray(tree->palette().color(QPalette::Base).rgb());
        const QFontMetrics fm(tree->font());
        const int gap = fm.horizontalAdvance(QLatin1Char(' '));
        for (const QString& book : books) {
            const QRect row = tree->visualItemRect(t.node(book)) & with.rect();
            QVERIFY2(!row.isEmpty(), qPrintable(book));
            // The figure is right-aligned at the tree's edge, quieter than the name.
            const int figureRight = tree->viewport()->width() - gap;
            const int figureLeft = figureRight - fm.horizontalAdvance(t.figure(book));
            // The darkest grey drawn in the columns from..to of the row.
            auto darkest = [&](int from, int to) {
                int d = 255;
                for (int y = row.top(); y <= row.bottom(); ++y)
                    for (int x = qMax(from, 0); x <= qMin(to, with.width() - 1); ++x)
                        d = qMin(d, qGray(with.pixel(x, y)));
                return d;
            };
            const int figureInk = darkest(figureLeft, figureRight);
            const QString where = QStringLiteral("%1 at %2: figure %3-%4, its ink %5")
                                      .arg(book)
                                      .arg(width)
                                      .arg(figureLeft)
                                      .arg(figureRight)
                                      .arg(figureInk);
            QVERIFY2(figureInk < base - 40, qPrintable(where));
            // No stroke of the name in the figure's place: the name, whole or shortened, ends before it.
            QVERIFY2(figureInk > text + 60, qPrintable(where));
            // Where the row leaves room, the name is drawn left of it (at 100 pixels only its icon may be).
            if (!width) QVERIFY2(darkest(row.left(), figureLeft - 1) < text + 40, qPrintable(where));
        }
    }
}

void TestStatsFlow::restartTakesFiguresFromTheCache_data()
{
    QTest::addColumn<QString>("emptyVolume"); // made while the program is closed
    QTest::addColumn<QString>("lastOpened");  // the chapter open at the restart
    QTest::addColumn<QString>("changed");     // a chapter rewritten while the program is closed
    QTest::addColumn<QString>("longTip");     // 长篇's figure after the restart
    QTest::addColumn<QString>("shortFigure"); // 短篇's
    QTest::addColumn<bool>("countsAgain");    // a chapter has to be read again
    QTest::newRow("as it was") << QString() << QString() << QString() << "12,813 字"
                               << "6" << false;
    QTest::newRow("empty volume") << "Book/长篇/第二卷" << QString() << QString() << "12,813 字"
                                  << "6" << false;
    QTest::newRow("open chapter") << QString() << "长篇\\第一卷\\第一章" << QString() << "12,813 字"
                                  << "6" << false;
    QTest::newRow("changed elsewhere") << QString() << QString() << "Book/短篇/一.txt"
                                       << "12,813 字"
                                       << "8" << true;
}

void TestStatsFlow::restartTakesFiguresFromTheCache()
{
    QFETCH(QString, emptyVolume);
    QFETCH(QString, lastOpened);
    QFETCH(QString, changed);
    QFETCH(QString, longTip);
    QFETCH(QString, shortFigure);
    QFETCH(bool, countsAgain);
    Window t;
    t.shelf();
    t.start();
    t.filled();
    QTRY_COMPARE(t.tip(QStringLiteral("长篇")), QStringLiteral("12,813 字"));
    t.stop();

    if (!emptyVolume.isEmpty()) t.folder.mkdir(emptyVolume);
    if (!lastOpened.isEmpty()) t.lastOpened(lastOpened);
    if (!changed.isEmpty()) t.folder.write(changed, gbk(QStringLiteral("abcd 1234\r\n")));
    t.start();
    // Every figure the cache knows is in as soon as the tree is.
    QCOMPARE(t.figure(QStringLiteral("长篇\\第一卷\\第二章")), QStringLiteral("1.2万"));
    QCOMPARE(t.figure(QStringLiteral("长篇\\第一卷")), QStringLiteral("1.2万"));
    QCOMPARE(t.figure(QStringLiteral("草稿箱")), QStringLiteral("2"));
    if (!countsAgain) {
        QCOMPARE(t.tip(QStringLiteral("长篇")), longTip);
        QCOMPARE(t.figure(QStringLiteral("短篇")), shortFigure);
    }
    if (!emptyVolume.isEmpty()) QCOMPARE(t.figure(QStringLiteral("长篇\\第二卷")), QStringLiteral("0"));
    t.filled();
    QTRY_COMPARE(t.tip(QStringLiteral("长篇")), longTip);
    QTRY_COMPARE(t.figure(QStringLiteral("短篇")), shortFigure);
    QCOMPARE(t.figure(QStringLiteral("长篇\\第一卷\\第一章")), QStringLiteral("13"));
    QVERIFY(t.prompts.messages().isEmpty());
}

void TestStatsFlow::typingFollowsInTreeAndPanel()
{
    Window t;
    t.shelf();
    t.start();
    t.filled();
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.click(QStringLiteral("短篇\\一"));
    t.type(QStringLiteral("你好，"));
    QTRY_COMPARE(t.figure(QStringLiteral("短篇\\一")), QStringLiteral("9"));
    QCOMPARE(t.figure(QStringLiteral("短篇")), QStringLiteral("9"));
    QTRY_COMPARE(t.panel(), QStringLiteral("今日 3 字"));
    t.key(Qt::Key_Backspace);
    t.key(Qt::Key_Space); // a blank is no 字
    QTRY_COMPARE(t.figure(QStringLiteral("短篇\\一")), QStringLiteral("8"));
    QTRY_COMPARE(t.panel(), QStringLiteral("今日 2 字"));
    // Opening another chapter is no writing.
    t.click(QStringLiteral("长篇\\第一卷\\第一章"));
    QCOMPARE(t.text1()->toPlainText(), QString(kFirst).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QTRY_COMPARE(t.panel(), QStringLiteral("今日 2 字"));
    QCOMPARE(t.figure(QStringLiteral("短篇\\一")), QStringLiteral("8"));
    QCOMPARE(t.folder.read(QStringLiteral("Book/短篇/一.txt")), gbk(QStringLiteral("abc 123你好 \r\n")));
}

void TestStatsFlow::typingRedrawsOnlyFiguresThatChange()
{
    Window t;
    t.shelf();
    t.start();
    t.filled();
    QVERIFY(WindowDriver::showFocused(*t.w));
    TreeView* tree = t.tree();
    EventCounter paints(QEvent::Paint);
    tree->viewport()->installEventFilter(&paints);
    // A short chapter: its figure, its book's and the shelf's change with every 字, and what the
    // window shows is what the tree would draw now.
    t.click(QStringLiteral("短篇\\一"));
    t.type(QStringLiteral("你好"));
    QTRY_COMPARE(t.figure(QStringLiteral("短篇")), QStringLiteral("8"));
    settle();
    QCOMPARE(painted(tree), tree->viewport()->grab().toImage().convertToFormat(painted(tree).format()));
    // A long one: 1.2万 before and after, and nothing in the tree is drawn again.
    t.click(QStringLiteral("长篇\\第一卷\\第二章"));
    settle();
    paints.count = 0;
    t.type(QStringLiteral("天"));
    QTRY_COMPARE(t.tip(QStringLiteral("长篇\\第一卷\\第二章")), QStringLiteral("12,801 字"));
    settle();
    QCOMPARE(t.figure(QStringLiteral("长篇")), QStringLiteral("1.2万"));
    QCOMPARE(paints.count, 0);
}

void TestStatsFlow::newRenameDeleteKeepFiguresRight()
{
    Window t;
    t.shelf();
    t.start();
    t.filled();
    QTRY_COMPARE(t.tip(QStringLiteral("长篇")), QStringLiteral("12,813 字"));

    t.select(QStringLiteral("长篇\\第一卷"));
    t.popup(QStringLiteral("nChap"));
    t.typeLabel(QStringLiteral("第三章"));
    QTRY_COMPARE(t.figure(QStringLiteral("长篇\\第一卷\\第三章")), QStringLiteral("0"));

    t.select(QStringLiteral("长篇\\第一卷\\第一章"));
    t.popup(QStringLiteral("nEdt"));
    t.typeLabel(QStringLiteral("序章"));
    QVERIFY(t.folder.exists(QStringLiteral("Book/长篇/第一卷/序章.txt")));
    QTRY_COMPARE(t.figure(QStringLiteral("长篇\\第一卷\\序章")), QStringLiteral("13"));

    t.select(QStringLiteral("长篇\\第一卷\\第二章"));
    t.popup(QStringLiteral("mDel"));
    QVERIFY(!t.node(QStringLiteral("长篇\\第一卷\\第二章")));
    QTRY_COMPARE(t.figure(QStringLiteral("长篇\\第一卷")), QStringLiteral("13"));
    QCOMPARE(t.figure(QStringLiteral("长篇")), QStringLiteral("13"));

    // A renamed book keeps its figure; after a restart the cache still knows the renamed chapter.
    t.select(QStringLiteral("长篇"));
    t.popup(QStringLiteral("nEdt"));
    t.typeLabel(QStringLiteral("大长篇"));
    QTRY_COMPARE(t.figure(QStringLiteral("大长篇")), QStringLiteral("13"));
    t.stop();
    t.start();
    QTRY_COMPARE(t.figure(QStringLiteral("大长篇\\第一卷\\序章")), QStringLiteral("13"));
    QCOMPARE(t.figure(QStringLiteral("大长篇")), QStringLiteral("13"));
    QVERIFY(t.prompts.messages().isEmpty());
}

void TestStatsFlow::outsideChangeIsCountedAgain_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("next start") << true;
    QTest::newRow("shelf scanned again") << false;
}

void TestStatsFlow::outsideChangeIsCountedAgain()
{
    QFETCH(bool, restart);
    Window t;
    t.shelf();
    t.start();
    t.filled();
    QTRY_COMPARE(t.figure(QStringLiteral("短篇\\一")), QStringLiteral("6"));
    // Another program writes the chapter: same time stamp second, another size.
    t.folder.write(QStringLiteral("Book/短篇/一.txt"), gbk(QStringLiteral("改过的一段文字，\r\n多了一行。\r\n")));
    if (restart) {
        t.stop();
        t.start();
    } else {
        t.tabs()->setCurrentIndex(1);
        t.tabs()->setCurrentIndex(0);
    }
    QTRY_COMPARE(t.figure(QStringLiteral("短篇\\一")), QStringLiteral("13"));
    QCOMPARE(t.figure(QStringLiteral("短篇")), QStringLiteral("13"));
    QTRY_COMPARE(t.figure(QStringLiteral("长篇\\第一卷\\第二章")), QStringLiteral("1.2万"));
}

void TestStatsFlow::chapterMovedElsewhereLeavesAndJoinsTheTree_data()
{
    QTest::addColumn<QString>("from"); // moved by another program while the window is elsewhere
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("gone");    // the node that goes
    QTest::addColumn<QString>("come");    // the node that comes, with the chapter's figure
    QTest::addColumn<QString>("longTip"); // the books' sums afterwards (长篇 holds the open chapter)
    QTest::addColumn<QString>("shortTip");
    QTest::newRow("out of the open book") << "Book/长篇/第一卷/第二章.txt"
                                          << "Book/短篇/第二章.txt"
                                          << "长篇\\第一卷\\第二章"
                                          << "短篇\\第二章"
                                          << "15 字"
                                          << "12,806 字";
    QTest::newRow("into the open book") << "Book/短篇/一.txt"
                                        << "Book/长篇/第一卷/第一章半.txt"
                                        << "短篇\\一"
                                        << "长篇\\第一卷\\第一章半"
                                        << "12,821 字"
                                        << "0 字";
    QTest::newRow("a volume into another book") << "Book/长篇/第一卷"
                                                << "Book/短篇/第一卷"
                                                << "长篇\\第一卷"
                                                << "短篇\\第一卷\\第二章"
                                                << "2 字"
                                                << "12,819 字";
}

void TestStatsFlow::chapterMovedElsewhereLeavesAndJoinsTheTree()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, gone);
    QFETCH(QString, come);
    QFETCH(QString, longTip);
    QFETCH(QString, shortTip);
    Window t;
    t.shelf();
    // The open chapter, where the author writes, is not moved.
    t.folder.write(QStringLiteral("Book/长篇/楔子.txt"), gbk(QStringLiteral("\r\n")));
    t.lastOpened(QStringLiteral("长篇\\楔子"));
    t.start();
    t.filled();
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("开篇"));
    WindowDriver::tick(*t.w);
    QTRY_COMPARE(t.tip(QStringLiteral("长篇")), QStringLiteral("12,815 字"));
    QCOMPARE(t.tip(QStringLiteral("短篇")), QStringLiteral("6 字"));
    const QString figure = t.figure(gone.endsWith(QStringLiteral("卷")) ? gone + QStringLiteral("\\第二章") : gone);

    t.moveElsewhere(from, to);
    t.leaveAndReturn();
    QTRY_VERIFY(!t.node(gone));
    QVERIFY(t.node(come));
    t.filled();
    QTRY_COMPARE(t.figure(come), figure);
    QTRY_COMPARE(t.tip(QStringLiteral("长篇")), longTip);
    QCOMPARE(t.tip(QStringLiteral("短篇")), shortTip);
    // The open chapter stays open where it is, and the other nodes with it.
    QVERIFY(t.node(QStringLiteral("长篇\\楔子")));
    QCOMPARE(t.w->findChild<Manuscript*>()->path(), t.folder.path(QStringLiteral("Book/长篇/楔子.txt")));
    QCOMPARE(t.figure(QStringLiteral("草稿箱")), QStringLiteral("2"));
    QVERIFY(t.prompts.messages().isEmpty());
}

void TestStatsFlow::bookReplaceIsNoWriting()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/第1章.txt"), gbk(QStringLiteral("林风走了。\r\n林风回来了。\r\n")));
    t.folder.write(QStringLiteral("Book/书/第2章.txt"), gbk(QStringLiteral("林风在别处。\r\n")));
    t.lastOpened(QStringLiteral("书\\第1章"));
    t.start();
    t.filled();
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("今天"));
    QTRY_COMPARE(t.today(), QStringLiteral("今日 2 字"));
    QTRY_COMPARE(t.figure(QStringLiteral("书\\第1章")), QStringLiteral("13"));

    // Each place grows by one 字, in the open chapter (in the box) and in the other (on disk).
    t.replaceInBook(QStringLiteral("林风"), QStringLiteral("林大风"));
    QCOMPARE(t.box().text(), QStringLiteral("林大风走了。\r\n林大风回来了。今天"));
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/第2章.txt")), gbk(QStringLiteral("林大风在别处。\r\n")));
    QTRY_COMPARE(t.figure(QStringLiteral("书\\第1章")), QStringLiteral("15"));
    QTRY_COMPARE(t.figure(QStringLiteral("书\\第2章")), QStringLiteral("7"));
    QCOMPARE(t.figure(QStringLiteral("书")), QStringLiteral("22"));
    // Neither chapter's change is writing; nor is taking it back in the box, or doing it again.
    QCOMPARE(t.today(), QStringLiteral("今日 2 字"));
    QTest::keyClick(t.text1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.box().text(), QStringLiteral("林风走了。\r\n林风回来了。今天"));
    QTRY_COMPARE(t.figure(QStringLiteral("书\\第1章")), QStringLiteral("13"));
    QCOMPARE(t.today(), QStringLiteral("今日 2 字"));
    QTest::keyClick(t.text1(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(t.box().text(), QStringLiteral("林大风走了。\r\n林大风回来了。今天"));
    QTRY_COMPARE(t.figure(QStringLiteral("书\\第1章")), QStringLiteral("15"));
    QCOMPARE(t.today(), QStringLiteral("今日 2 字"));
    // What the author types still is writing.
    t.type(QStringLiteral("又"));
    QTRY_COMPARE(t.today(), QStringLiteral("今日 3 字"));
    // The auto-save armed by the replace may already be on its way.
    QTRY_VERIFY(t.folder.read(QStringLiteral("Book/书/第1章.txt")).endsWith(gbk(QStringLiteral("又\r\n"))));
    t.stop();
    t.start();
    QCOMPARE(t.today(), QStringLiteral("今日 3 字"));
}

void TestStatsFlow::dayTurnsAtMidnightAndSurvivesRestart()
{
    Window t;
    t.shelf();
    t.lastOpened(QStringLiteral("短篇\\一"));
    t.now = QDateTime(QDate(2026, 5, 4), QTime(23, 59, 0));
    t.start();
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("夜深了"));
    QTRY_COMPARE(t.today(), QStringLiteral("今日 3 字"));
    t.now = QDateTime(QDate(2026, 5, 5), QTime(0, 0, 40));
    t.type(QStringLiteral("天亮"));
    QTRY_COMPARE(t.today(), QStringLiteral("今日 2 字"));
    WindowDriver::tick(*t.w);
    t.stop();

    t.now = QDateTime(QDate(2026, 5, 5), QTime(8, 0));
    t.start();
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("早"));
    QTRY_COMPARE(t.today(), QStringLiteral("今日 3 字"));
    t.stop();

    // The day before kept its own figure.
    t.now = QDateTime(QDate(2026, 5, 4), QTime(12, 0));
    t.start();
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("x"));
    QTRY_COMPARE(t.today(), QStringLiteral("今日 4 字"));
}

void TestStatsFlow::failingDatabaseNeverStopsWriting_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("told");
    // A damaged file is set aside and a fresh one kept from then on; one that cannot be used pauses.
    QTest::addColumn<bool>("paused");
    QTest::newRow("corrupt") << "corrupt"
                             << "损坏" << false;
    QTest::newRow("locked by another connection") << "locked"
                                                  << "占用" << true;
    QTest::newRow("read-only") << "read-only"
                               << "只读" << true;
    QTest::newRow("damaged inside") << "damaged"
                                    << "损坏" << false;
    // The cache's table is sound; the first query of the days meets the damage.
    QTest::newRow("days' table damaged") << "daily"
                                         << "损坏" << false;
}

void TestStatsFlow::failingDatabaseNeverStopsWriting()
{
    QFETCH(QString, how);
    QFETCH(QString, told);
    QFETCH(bool, paused);
    Window t;
    t.shelf();
    t.lastOpened(QStringLiteral("短篇\\一"));
    const QString file = t.folder.path(QStringLiteral("stats.db"));
    std::optional<ScratchMount> readOnly;
    QSqlDatabase holder;
    if (how == QLatin1String("corrupt")) {
        t.folder.write(QStringLiteral("stats.db"), QByteArray(4096, '\x5a'));
    } else if (how == QLatin1String("locked")) {
        holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(file);
        QVERIFY(holder.open());
        QSqlQuery q(holder);
        QVERIFY(q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE other (x)")));
        QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    } else if (how == QLatin1String("damaged")) {
        // A database made by an earlier run whose table of counts was damaged since: it opens,
        // only a look through it finds the damage.
        t.start();
        t.filled();
        t.stop();
        QFile db(file);
        QVERIFY(db.open(QIODevice::ReadWrite));
        QVERIFY(db.size() >= 3 * 4096);
        QVERIFY(db.seek(4096));
        QVERIFY(db.write(QByteArray(64, '\xff')) == 64);
        db.close();
    } else if (how == QLatin1String("daily")) {
        // An earlier run wrote its days.
        t.start();
        QVERIFY(WindowDriver::showFocused(*t.w));
        t.type(QStringLiteral("昨天"));
        WindowDriver::tick(*t.w);
        t.filled();
        t.stop();
        damageTable(file, QStringLiteral("daily"));
        if (QTest::currentTestFailed()) return;
    } else {
        if (!g_privateMounts) QSKIP("mounts are not allowed here");
        // A database made by an earlier run, now on a file that cannot be written.
        t.start();
        t.filled();
        t.stop();
        readOnly.emplace(ScratchMount::readOnlyBind(file));
        if (!readOnly->ok()) QSKIP(qPrintable(readOnly->why()));
        t.folder.write(QStringLiteral("Book/短篇/一.txt"), gbk(QStringLiteral("abc 1234\r\n")));
    }
    t.start();
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("照写不误"));
    WindowDriver::tick(*t.w);
    QVERIFY(t.folder.read(QStringLiteral("Book/短篇/一.txt")).endsWith(gbk(QStringLiteral("照写不误\r\n"))));
    t.type(QStringLiteral("再写"));
    WindowDriver::tick(*t.w);
    QVERIFY(t.folder.read(QStringLiteral("Book/短篇/一.txt")).endsWith(gbk(QStringLiteral("照写不误再写\r\n"))));
    t.stats()->flush();
    // Told once, in the status bar; no box stands in the way.
    QCOMPARE(t.stats()->notices().size(), 1);
    QVERIFY2(t.stats()->notices().at(0).contains(told), qPrintable(t.stats()->notices().at(0)));
    QVERIFY(t.prompts.messages().isEmpty());
    // The figures still come, from the files.
    QTRY_VERIFY(t.figure(QStringLiteral("长篇\\第一卷\\第二章")) == QStringLiteral("1.2万"));
    QTRY_VERIFY(t.panel().startsWith(QStringLiteral("今日 6")));
    QCOMPARE(t.stats()->isPaused(), paused);
    if (!paused && how != QLatin1String("corrupt")) {
        // Set aside, and from now on the fresh file keeps the day: a restart finds it.
        QVERIFY(QFile::exists(t.stats()->db().setAside()));
        t.stop();
        t.start();
        QVERIFY(t.stats()->notices().isEmpty());
        QVERIFY2(t.panel().startsWith(QStringLiteral("今日 6")), qPrintable(t.panel()));
    }
    t.stop();
    if (holder.isValid()) {
        holder.close();
        holder = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    }
}

void TestStatsFlow::fullDiskPausesOnceAndStatisticsComeBack()
{
    if (!g_privateMounts) QSKIP("mounts are not allowed here");
    Window t;
    t.shelf();
    t.lastOpened(QStringLiteral("短篇\\一"));
    // The database lives on a small disk of its own (the application folder links to it); the
    // chapters stay where they are.
    ScratchMount disk(t.folder.path(QStringLiteral("stats-disk")), 512 * 1024);
    if (!disk.ok()) QSKIP(qPrintable(disk.why()));
    const auto stopFirst = qScopeGuard([&] { t.stop(); }); // the program lets go of the disk before it goes
    QVERIFY(QFile::link(disk.path() + QStringLiteral("/stats.db"), t.folder.path(QStringLiteral("stats.db"))));
    t.start();
    t.filled();
    QVERIFY(QFile::exists(disk.path() + QStringLiteral("/stats.db")));
    QVERIFY(!t.stats()->isPaused());
    QVERIFY(WindowDriver::showFocused(*t.w));

    const QString ballast = disk.path() + QStringLiteral("/ballast");
    QVERIFY(fillUp(ballast) > 0);
    // Writing goes on until the database cannot grow, and after.
    QString typed;
    for (int i = 0; i < 20 && !t.stats()->isPaused(); ++i) {
        const QString piece = QStringLiteral("满了也写%1").arg(i);
        t.type(piece);
        typed += piece;
        WindowDriver::tick(*t.w);
        t.stats()->flush();
    }
    QVERIFY(t.stats()->isPaused());
    for (const QString& piece : {QStringLiteral("照写"), QStringLiteral("不误")}) {
        t.type(piece);
        typed += piece;
        WindowDriver::tick(*t.w);
        t.stats()->flush();
    }
    QCOMPARE(t.folder.read(QStringLiteral("Book/短篇/一.txt")),
             gbk(QStringLiteral("abc 123") + typed + QStringLiteral("\r\n")));
    // Told once, in the status bar; no box stands in the way.
    QCOMPARE(t.stats()->notices().size(), 1);
    QVERIFY2(t.stats()->notices().at(0).contains(QStringLiteral("磁盘已满")), qPrintable(t.stats()->notices().at(0)));
    QVERIFY(t.prompts.messages().isEmpty());
    const QString figure = QString::number(countZi(QStringLiteral("abc 123") + typed, false));
    QTRY_COMPARE(t.figure(QStringLiteral("短篇\\一")), figure);
    t.stop();

    // Space comes back: the next run keeps statistics again, the cache made right from the files.
    QVERIFY(QFile::remove(ballast));
    t.start();
    t.filled();
    QVERIFY(!t.stats()->isPaused());
    QVERIFY(t.stats()->notices().isEmpty());
    QTRY_COMPARE(t.figure(QStringLiteral("短篇\\一")), figure);
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("又能记了"));
    WindowDriver::tick(*t.w);
    t.stats()->flush();
    QVERIFY(!t.stats()->isPaused());
    QCOMPARE(t.stats()->db().cachedCounts().value(t.folder.path(QStringLiteral("Book/短篇/一.txt"))).zi,
             countZi(QStringLiteral("abc 123") + typed + QStringLiteral("又能记了"), false));
}

void TestStatsFlow::statisticsWindowOpensWithRealData()
{
    Window t;
    t.shelf();
    t.lastOpened(QStringLiteral("短篇\\一"));
    t.start();
    t.filled();
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("今天写了这些字"));
    QTRY_COMPARE(t.panel(), QStringLiteral("今日 7 字"));

    QTest::keyClick(t.text1(), Qt::Key_F9);
    StatsWindow* window = nullptr;
    QTRY_VERIFY((window = t.w->findChild<StatsWindow*>()) && window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* bars = qobject_cast<QBarSeries*>(window->dayChart()->chart()->series().value(0));
    QVERIFY(bars);
    QBarSet* set = bars->barSets().value(0);
    QCOMPARE(set->count(), 30);
    QCOMPARE(set->at(29), 7.0);
    // The days under the bars can be read whole at the window's own size: today among them.
    auto* days = qobject_cast<QCategoryAxis*>(window->dayChart()->chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(days);
    const QStringList labels = days->categoriesLabels();
    QVERIFY2(labels.size() >= 5 && labels.size() <= 8, qPrintable(labels.join(u' ')));
    QCOMPARE(labels.last(), t.now.isValid() ? t.now.date().toString(QStringLiteral("M/d"))
                                            : QDate::currentDate().toString(QStringLiteral("M/d")));
    const qreal room = window->dayChart()->chart()->plotArea().width() / labels.size();
    for (const QString& label : labels)
        QVERIFY2(QFontMetricsF(days->labelsFont()).horizontalAdvance(label) < room, qPrintable(label));
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("definition"))->text().contains(QStringLiteral("空白")));

    // The goal, typed into the window, shows in the panel at once.
    QSpinBox* goal = window->findChild<QSpinBox*>(QStringLiteral("dailyGoal"));
    goal->setFocus();
    goal->selectAll();
    QTest::keyClicks(goal, "4000");
    QTest::keyClick(goal, Qt::Key_Tab);
    QTRY_COMPARE(t.panel(), QStringLiteral("今日 7/4,000"));

    // Only 汉字: the Latin chapter counts nothing.
    QCheckBox* hanzi = window->findChild<QCheckBox*>(QStringLiteral("hanziOnly"));
    QTest::mouseClick(hanzi, Qt::LeftButton, {}, QPoint(8, hanzi->height() / 2));
    QVERIFY(hanzi->isChecked());
    QTRY_COMPARE(t.figure(QStringLiteral("短篇\\一")), QStringLiteral("7"));

    // The panel opens the same window.
    window->close();
    QTRY_VERIFY(!t.w->findChild<StatsWindow*>());
    auto* panel = t.w->findChild<QLabel*>(QStringLiteral("SBToday"));
    QTest::mouseClick(panel, Qt::LeftButton);
    QTRY_VERIFY((window = t.w->findChild<StatsWindow*>()) && window->isVisible());
    window->close();

    // Both settings are kept for the next run.
    WindowDriver::tick(*t.w);
    t.stop();
    t.start();
    QTRY_COMPARE(t.figure(QStringLiteral("短篇\\一")), QStringLiteral("7"));
    QCOMPARE(t.panel(), QStringLiteral("今日 7/4,000"));
}

void TestStatsFlow::bookNameInChartsAsWritten()
{
    Window t;
    const QString name = QStringLiteral("<b>粗&体");
    t.folder.write(QStringLiteral("Book/%1/一.txt").arg(name), gbk(QStringLiteral("字字\r\n")));
    t.start();
    // The book's sum, not just a count that is not running yet: the chart shows summed books only.
    QTRY_COMPARE(t.figure(name), QStringLiteral("2"));
    QVERIFY(WindowDriver::showFocused(*t.w));
    QTest::keyClick(t.text1(), Qt::Key_F9);
    StatsWindow* window = nullptr;
    QTRY_VERIFY((window = t.w->findChild<StatsWindow*>()) && window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->findChild<QTabWidget*>()->setCurrentIndex(2);
    auto* view = window->findChild<QChartView*>(QStringLiteral("bookChart"));
    QVERIFY(view);
    // The name beside its bar as the chart draws it, markup characters and all.
    QStringList shown;
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            shown.clear();
            for (const QGraphicsItem* item : view->scene()->items())
                if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item)) shown << text->toPlainText();
            return shown.contains(name);
        }(),
        qPrintable(shown.join(u'|')), 5000);
    window->close();
}

void TestStatsFlow::otherComputersSummedOnRequest()
{
    Window t;
    t.shelf();
    t.lastOpened(QStringLiteral("短篇\\一"));
    t.start();
    t.filled();
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("今天写了这些字"));
    QTRY_COMPARE(t.panel(), QStringLiteral("今日 7 字"));

    // What a sync brings from the target: the laptop's days file, and this computer's own.
    const QDate today = QDate::currentDate();
    const QByteArray laptop = writeDaysFile(QStringLiteral("笔记本"),
                                            {DayRow{today.addDays(-1), QStringLiteral("Book/长篇"), 100, 0, 600, -1},
                                             DayRow{today, QStringLiteral("Book/长篇"), 30, 5, 300, -1},
                                             DayRow{today, QStringLiteral("Book/短篇"), 2, 0, 60, -1}});
    const QString laptopId = QStringLiteral("5f0c2d4e9a8b4c1d8e7f6a5b4c3d2e1f");
    Statistics& stats = *t.stats();
    stats.setOtherComputers({{laptopId, laptop}, {stats.computerId(), stats.ownDaysFile(QStringLiteral("书房"))}});
    QTRY_COMPARE(t.panel(), QStringLiteral("今日 34 字"));
    QVERIFY2(stats.todayTip().contains(QStringLiteral("本机 7 字，笔记本 27 字")), qPrintable(stats.todayTip()));

    QTest::keyClick(t.text1(), Qt::Key_F9);
    StatsWindow* window = nullptr;
    QTRY_VERIFY((window = t.w->findChild<StatsWindow*>()) && window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto bar = [&](int i) {
        auto* bars = qobject_cast<QBarSeries*>(window->dayChart()->chart()->series().value(0));
        return bars ? bars->barSets().value(0)->at(i) : -1.0;
    };
    auto* each = window->findChild<QLabel*>(QStringLiteral("statsComputers"));
    QVERIFY(each->isVisible());
    QCOMPARE(each->text(), QStringLiteral("今日各电脑：本机 7 字，笔记本 27 字"));
    QCOMPARE(bar(29), 34.0);
    QCOMPARE(bar(28), 100.0);

    // 各电脑合计 off: this computer's writing alone, in the window and the panel.
    auto* all = window->findChild<QCheckBox*>(QStringLiteral("allComputers"));
    QVERIFY(all->isChecked());
    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(8, all->height() / 2));
    QVERIFY(!all->isChecked());
    QCOMPARE(bar(29), 7.0);
    QCOMPARE(bar(28), 0.0);
    QTRY_COMPARE(t.panel(), QStringLiteral("今日 7 字"));
    window->close();

    // Kept for the next run; a file cut short on the way keeps what was known of its computer.
    WindowDriver::tick(*t.w);
    t.stop();
    t.start();
    QCOMPARE(t.panel(), QStringLiteral("今日 7 字"));
    t.stats()->setAllComputers(true);
    t.stats()->setOtherComputers({{laptopId, laptop.left(laptop.size() - 4)}});
    QTRY_COMPARE(t.panel(), QStringLiteral("今日 34 字"));
    // A computer whose file is gone from the target is no longer counted.
    t.stats()->setOtherComputers({});
    QTRY_COMPARE(t.panel(), QStringLiteral("今日 7 字"));
}

int main(int argc, char** argv)
{
    // Before Qt starts any thread: a mount namespace of our own.
    g_privateMounts = enterPrivateMounts();
    QApplication app(argc, argv);
    TestStatsFlow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_stats_flow.moc"
