// The windows the author meets, at the interface fonts people set (9, 12 and 16 pt) and at twice
// the scale: each shown control inside the one that holds it and over no shown neighbour, labels
// and buttons wide and tall enough for their whole text, the status bar in the interface font, the
// docked panels beside each other and above the status bar, the phrase editor's category names
// whole, and a node's 字数 in view beside a name too long for the tree. The works pane is widened by
// dragging its edge, and keeps that width.
#include "phrases/phraseeditor.h"
#include "shell/mainwindow.h"
#include "support/layoutcheck.h"
#include "support/modal.h"
#include "support/windowfixture.h"
#include "toolkit/prompts.h"
#include "toolkit/twips.h"
#include "works/treeview.h"

#include <QApplication>
#include <QDockWidget>
#include <QHelpEvent>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QToolTip>
#include <QtTest>

namespace {
const QString kLongBook = QStringLiteral("一部书名很长很长的长篇小说长到作品栏放不下它的全名");
const QString kChapter = QStringLiteral("第一章　风起");

// A book with a long name whose chapter the start opens, and phrase categories with a long name.
template <typename PromptsType> struct WindowOf : WindowFixtureOf<PromptsType> {
    WindowOf()
    {
        this->write(QStringLiteral("Book/") + kLongBook + QStringLiteral("/") + kChapter + QStringLiteral(".txt"),
                    gbk(QStringLiteral("　　春风吹过田野，麦苗一天天长高了。大家再接再励。\r\n")));
        this->write(QStringLiteral("checks/错别字.txt"), gbk(QStringLiteral("再接再励\t再接再厉\r\n")));
        for (const QString& name : {QStringLiteral("比喻"), QStringLiteral("景物"), QStringLiteral("人物外貌描写")})
            this->write(QStringLiteral("late/") + name + QStringLiteral(".txt"),
                        gbk(QStringLiteral("月光像水一样\r\n")));
        this->lastOpened(kLongBook + QStringLiteral("\\") + kChapter);
    }
    QDockWidget* dock(const QString& name) const { return this->w->template findChild<QDockWidget*>(name); }
};
using Window = WindowOf<ScriptedPrompts>;
// Real boxes: the test looks at them as the author sees them.
using WindowWithBoxes = WindowOf<QtPrompts>;

// The interface font at pt for one test, the application's own font again afterwards.
struct InterfaceFont {
    QFont saved = QApplication::font();
    explicit InterfaceFont(qreal pt)
    {
        QFont f = saved;
        f.setPointSizeF(pt);
        QApplication::setFont(f);
    }
    ~InterfaceFont() { QApplication::setFont(saved); }
};

// What the main window has by design: the works tree lies over the body of the shelf tabs (its
// frame is the body's inner edge), and the text box reaches 10 twips past the client's right edge.
LayoutCheck::Allowed designed()
{
    LayoutCheck::Allowed a;
    a.overlap = [](const QWidget* x, const QWidget* y) {
        return x->objectName() == QLatin1String("Tab1Body") && y->objectName() == QLatin1String("TV");
    };
    a.rightOverhang = [](const QWidget* c) { return c->objectName() == QLatin1String("Text1") ? twips(10) + 1 : 0; };
    return a;
}

QString joined(const QStringList& faults) { return faults.join(QLatin1Char('\n')); }

// The boxes and windows, each with the menu item that opens it as the author chooses it.
QList<std::pair<const char*, const char*>> boxes()
{
    return {
        {"phrase editor", "nEdit"},
        {"font", "mFont"},
        {"colour", "mBack"},
        {"find", "mFind"},
        {"replace", "mRep"},
        {"save interval", "mOpt"},
        {"special characters", "mSign"},
        {"page look", "mPage"},
        {"lock room", "mRoom"},
        {"chapter length", "mChapLen"},
        {"history", "mHist"},
        {"manual", "mManual"},
        {"sync settings", "mSyncSet"},
        {"sync log", "mSyncLog"},
        {"statistics", "mStats"},
    };
}

// A window opened by a command: a dialog that runs modally while the command runs, or a window of
// its own that the command leaves open.
bool opensModally(const QString& item)
{
    return !QStringList{QStringLiteral("mHist"), QStringLiteral("mStats"), QStringLiteral("mManual"),
                        QStringLiteral("mSyncLog")}
                .contains(item);
}

QWidget* newTopLevel(const QWidgetList& before)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && !before.contains(top) && !qobject_cast<QMenu*>(top)) return top;
    return nullptr;
}

// Each shown name of the phrase editor's category list fits its list.
QStringList cutNames(const PhraseEditor* e)
{
    QStringList cut;
    const QListWidget* list = e->file1();
    for (int i = 0; i < list->count(); ++i) {
        const QRect row = list->visualItemRect(list->item(i));
        if (row.right() >= list->viewport()->width()
            || list->sizeHintForIndex(list->model()->index(i, 0)).width() > list->viewport()->width())
            cut << list->item(i)->text();
    }
    return cut;
}

// The pointer takes hold of the edge and moves dx sideways in two steps, then lets go. Positions
// are the pointer's on the screen, so the edge moving under it does not change them.
void drag(QWidget* edge, int dx)
{
    const QPoint hold(edge->width() / 2, edge->height() / 2);
    const QPoint start = edge->mapToGlobal(hold);
    QTest::mousePress(edge, Qt::LeftButton, {}, hold);
    QTest::mouseMove(edge, edge->mapFromGlobal(start + QPoint(dx / 2, 0)));
    QTest::mouseMove(edge, edge->mapFromGlobal(start + QPoint(dx, 2)));
    QTest::mouseRelease(edge, Qt::LeftButton, {}, edge->mapFromGlobal(start + QPoint(dx, 2)));
}

// The darkest grey drawn in a strip of an image: the name is drawn in the text colour, the figure
// quieter.
int darkestIn(const QImage& image, const QRect& strip)
{
    int darkest = 255;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x) darkest = qMin(darkest, qGray(image.pixel(x, y)));
    return darkest;
}
} // namespace

class TestLayoutFonts : public QObject {
    Q_OBJECT
private slots:
    void mainWindowShowsWhole_data();
    void mainWindowShowsWhole();
    void boxesShowWhole_data();
    void boxesShowWhole();
    void figureBesideALongName_data();
    void figureBesideALongName();
    void treePaneWidensByDraggingItsEdge();
    void atTwiceTheScale();
};

void TestLayoutFonts::mainWindowShowsWhole_data()
{
    QTest::addColumn<qreal>("pt");
    for (const qreal pt : {9.0, 12.0, 16.0}) QTest::addRow("%g pt", pt) << pt;
}

void TestLayoutFonts::mainWindowShowsWhole()
{
    QFETCH(qreal, pt);
    InterfaceFont font(pt);
    Window t;
    t.start();
    MainWindow& w = *t.w;
    QVERIFY(t.show());
    t.type(QStringLiteral("雨"));
    // The panels open together: 全书查找, 检查全书 on the selected book, the card panel and the 细纲.
    QTest::keyClick(t.text1(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    t.select(kLongBook);
    t.action(QStringLiteral("mCheckBook"))->trigger();
    t.action(QStringLiteral("mCardPanel"))->trigger();
    t.action(QStringLiteral("mOutlinePanel"))->trigger();
    for (const char* name : {"BookSearchPanel", "checkPanel", "CardPanel", "OutlinePanel"}) {
        QDockWidget* d = t.dock(QLatin1String(name));
        QTRY_VERIFY2(d && d->isVisible() && !d->isFloating(), name);
    }
    QTRY_VERIFY2(LayoutCheck::faults(&w, designed()).isEmpty(),
                 qPrintable(joined(LayoutCheck::faults(&w, designed()))));
    // The status bar speaks in the interface font, and the text box and tree end above it.
    QCOMPARE(t.statusPanel(1)->font().pointSizeF(), pt);
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("SBToday"))->font().pointSizeF(), pt);
    const int statusTop = w.statusBar()->geometry().top();
    for (QWidget* part : {static_cast<QWidget*>(t.text1()), static_cast<QWidget*>(t.tree())})
        QVERIFY(part->mapTo(&w, QPoint(0, part->height())).y() <= statusTop);
    // Back to the window without panels: the client keeps its layout inside the window.
    for (const char* name : {"BookSearchPanel", "checkPanel", "CardPanel", "OutlinePanel"})
        t.dock(QLatin1String(name))->close();
    QTRY_VERIFY2(LayoutCheck::faults(&w, designed()).isEmpty(),
                 qPrintable(joined(LayoutCheck::faults(&w, designed()))));
}

void TestLayoutFonts::boxesShowWhole_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<qreal>("pt");
    for (const auto& [what, item] : boxes())
        for (const qreal pt : {9.0, 12.0, 16.0})
            QTest::addRow("%s, %g pt", what, pt) << QString::fromLatin1(item) << pt;
}

void TestLayoutFonts::boxesShowWhole()
{
    QFETCH(QString, item);
    QFETCH(qreal, pt);
    InterfaceFont font(pt);
    WindowWithBoxes t;
    t.start();
    QVERIFY(t.show());
    auto look = [&](QWidget* box) {
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QTRY_VERIFY2(LayoutCheck::faults(box).isEmpty(), qPrintable(joined(LayoutCheck::faults(box))));
        if (auto* e = qobject_cast<PhraseEditor*>(box)) {
            QCOMPARE(e->file1()->count(), 3);
            QVERIFY2(cutNames(e).isEmpty(), qPrintable(cutNames(e).join(QLatin1Char(' '))));
        }
    };
    bool looked = false;
    if (opensModally(item)) {
        whenModal([&](QDialog* box) {
            look(box);
            looked = true;
            QTest::keyClick(box, Qt::Key_Escape);
        });
        t.action(item)->trigger();
    } else {
        const QWidgetList before = QApplication::topLevelWidgets();
        t.action(item)->trigger();
        QWidget* box = nullptr;
        QTRY_VERIFY((box = newTopLevel(before)));
        look(box);
        looked = true;
        box->close();
    }
    QVERIFY(looked);
}

void TestLayoutFonts::figureBesideALongName_data()
{
    QTest::addColumn<qreal>("pt");
    for (const qreal pt : {9.0, 12.0, 16.0}) QTest::addRow("%g pt", pt) << pt;
}

void TestLayoutFonts::figureBesideALongName()
{
    QFETCH(qreal, pt);
    InterfaceFont font(pt);
    Window t;
    t.start();
    QVERIFY(t.show());
    TreeView* tv = t.tree();
    QTreeWidgetItem* book = t.node(kLongBook);
    QVERIFY(book);
    QTRY_VERIFY(!tv->figureTextOf(book).isEmpty());
    QVERIFY(!book->isSelected()); // the chapter is
    // The tree never scrolls sideways: the row ends at the tree's right edge.
    QVERIFY(!tv->horizontalScrollBar()->isVisible());
    const QRect row = tv->visualItemRect(book);
    QVERIFY(row.right() < tv->viewport()->width());
    // The figure's strip at the right end of the row holds its quieter writing and none of the
    // name's; the name, shortened, is drawn left of it.
    const QFontMetrics fm(tv->font());
    const int figureWidth = fm.horizontalAdvance(tv->figureTextOf(book));
    const int gap = fm.horizontalAdvance(QLatin1Char(' '));
    QImage shot;
    QTRY_VERIFY((shot = tv->viewport()->grab().toImage()).width() > 0);
    const qreal ratio = shot.devicePixelRatio();
    auto inShot = [ratio](const QRect& r) {
        return QRect(qRound(r.x() * ratio), qRound(r.y() * ratio), qRound(r.width() * ratio),
                     qRound(r.height() * ratio));
    };
    const int figureLeft = tv->viewport()->width() - gap - figureWidth;
    const QRect figure = inShot(QRect(figureLeft, row.top(), figureWidth, row.height()));
    const QRect name = inShot(QRect(row.left(), row.top(), figureLeft - gap - row.left(), row.height()));
    const int text = qGray(tv->palette().color(QPalette::Text).rgb());
    const int base = qGray(tv->palette().color(QPalette::Base).rgb());
    const int figureInk = darkestIn(shot, figure);
    QVERIFY2(figureInk < base - 40, qPrintable(QString::number(figureInk)));
    QVERIFY2(figureInk > text + 60, qPrintable(QString::number(figureInk)));
    QVERIFY(darkestIn(shot, name) < text + 40);
    // The whole name and the figure are in the node's tooltip.
    QHelpEvent rested(QEvent::ToolTip, row.center(), tv->viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(tv->viewport(), &rested);
    QTRY_COMPARE(QToolTip::text().section(QLatin1Char('\n'), 0, 0), kLongBook);
    QToolTip::hideText();
}

void TestLayoutFonts::treePaneWidensByDraggingItsEdge()
{
    Window t;
    t.start();
    MainWindow& w = *t.w;
    QVERIFY(t.show());
    // At first the designed width (wider only where the shelf captions need it).
    QCOMPARE(t.tabs()->width(), qMax(twips(2895), t.tabs()->sizeHint().width()));
    auto* edge = w.centralWidget()->findChild<QWidget*>(QStringLiteral("TVEdge"));
    QVERIFY(edge && edge->isVisible());
    QCOMPARE(edge->cursor().shape(), Qt::SplitHCursor);
    const int treeWidth = t.tree()->width();
    const int textLeft = t.text1()->x();
    drag(edge, 90);
    QCOMPARE(t.tree()->width(), treeWidth + 90);
    QCOMPARE(t.text1()->x(), textLeft + 90);
    QVERIFY(t.text1()->geometry().right() <= w.centralWidget()->width() + twips(10));
    QCOMPARE(edge->x(), t.tabs()->width());
    // Kept in config.ini in twips, and the next start opens with it.
    const QString kept = Config(t.app()).readIn(QStringLiteral("窗口"), QStringLiteral("作品栏宽度"));
    QCOMPARE(twips(kept.toInt()), twips(2895) + 90);
    t.w.reset();
    t.start();
    QVERIFY(t.show());
    QCOMPARE(t.tree()->width(), treeWidth + 90);
    // Far to the right or the left: the text keeps room, the shelf captions stay whole.
    edge = t.w->centralWidget()->findChild<QWidget*>(QStringLiteral("TVEdge"));
    drag(edge, 2000);
    QVERIFY(t.text1()->width() >= twips(2895));
    QVERIFY(t.text1()->geometry().right() <= t.w->centralWidget()->width() + twips(10));
    drag(edge, -2000);
    QCOMPARE(t.tabs()->width(), t.tabs()->sizeHint().width());
    QVERIFY2(LayoutCheck::faults(t.w.get(), designed()).isEmpty(),
             qPrintable(joined(LayoutCheck::faults(t.w.get(), designed()))));
}

void TestLayoutFonts::atTwiceTheScale()
{
    // The same windows in a program started at twice the scale.
    if (qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2) QSKIP("this run is the one at twice the scale");
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Every font for the main window and the tree, the largest for the boxes.
    QStringList functions = {QStringLiteral("mainWindowShowsWhole"), QStringLiteral("figureBesideALongName")};
    for (const auto& box : boxes())
        functions << QStringLiteral("boxesShowWhole:%1, 16 pt").arg(QLatin1String(box.first));
    run.start(QCoreApplication::applicationFilePath(), functions);
    QVERIFY(run.waitForFinished(240000));
    const QByteArray out = run.readAll();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, out.right(6000).constData());
}

QTEST_MAIN(TestLayoutFonts)
#include "test_layout_fonts.moc"
