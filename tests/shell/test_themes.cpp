// The window as desktops other than a plain light one show it: a dark palette, a larger interface
// font, and a screen reader's view of what is painted (the tree's figures, the status panels, the
// statistics charts).
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "stats/statistics.h"
#include "stats/statswindow.h"
#include "stats/treecounts.h"
#include "support/windowfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <map>
#include <optional>

namespace {
// The dark Fusion palette desktops and Qt's own examples use.
QPalette darkPalette()
{
    // Builds the palette the tests call dark: grey frames at 53, text boxes at 35 and text at 230.
    // By the contrast() below, light text on the box base measures about 12.6 to 1, well over the
    // 4.5 the editor tests ask of any partner they choose.
    QPalette p;
    const QColor window(53, 53, 53), base(35, 35, 35), light(230, 230, 230), disabled(127, 127, 127);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, light);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, light);
    p.setColor(QPalette::Text, light);
    p.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, light);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Midlight, QColor(66, 66, 66));
    p.setColor(QPalette::Mid, QColor(40, 40, 40));
    p.setColor(QPalette::Dark, QColor(25, 25, 25));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    // Only the three text roles get a disabled colour; every other role keeps its active colour
    // when a widget is disabled.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

// The application's palette for one test, given back afterwards.
struct Theme {
    // Default member initialisers run before the constructor body, so this holds the palette from
    // before the switch. The destructor puts that palette back when the test's scope ends.
    QPalette before = QApplication::palette();
    explicit Theme(bool dark)
    {
        // The light case uses the current style's own palette, which is Fusion's once initTestCase
        // has run, rather than whatever palette was there before.
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
    }
    ~Theme() { QApplication::setPalette(before); }
};

// The interface font at a size, for one test.
struct InterfaceFont {
    // Saved before the constructor body changes it, and put back by the destructor, so a
    // parametrised run leaves the next row at the original size.
    QFont before = QApplication::font();
    explicit InterfaceFont(qreal points)
    {
        // Only the point size changes; family and weight stay as they were.
        QFont f = before;
        f.setPointSizeF(points);
        QApplication::setFont(f);
    }
    ~InterfaceFont() { QApplication::setFont(before); }
};

// A widget as its window shows it, its parents' backgrounds included.
QImage shotOf(QWidget* widget)
{
    // Grabs the window's area under the widget rather than the widget itself, so backgrounds
    // painted by parents show in the image. mapTo(window, QPoint()) is the widget's top-left in
    // window coordinates.
    QWidget* window = widget->window();
    return window->grab(QRect(widget->mapTo(window, QPoint()), widget->size())).toImage();
}

// Contrast as the accessibility guidelines measure it.
double luminance(QRgb rgb)
{
    // Each 0–255 channel is linearised, and the weighted sum gives relative luminance from 0 for
    // black to 1 for white.
    auto c = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * c(qRed(rgb)) + 0.7152 * c(qGreen(rgb)) + 0.0722 * c(qBlue(rgb));
}
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for white against black: (1 + 0.05) / (0 +
    // 0.05). The order of the arguments does not matter.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The colour most of the area is painted in.
QRgb backgroundOf(const QImage& image, const QRect& area)
{
    // Counts every pixel of the area, inclusive of right and bottom. The area must hold at least
    // one pixel inside the image.
    std::map<QRgb, int> seen;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++seen[image.pixel(x, y) | 0xff000000];
    // On a tie, max_element keeps the first, so the smallest QRgb among the most frequent colours
    // wins.
    return std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// Pixels that stand out from the area's background clearly enough to be read.
QList<QPoint> inkIn(const QImage& image, const QRect& area, QRgb back)
{
    QList<QPoint> ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (contrast(image.pixel(x, y), back) >= 3) ink.append(QPoint(x, y));
    return ink;
}
QList<QPoint> inkIn(const QImage& image, const QRect& area) { return inkIn(image, area, backgroundOf(image, area)); }

// Where a picture's shape shows: the places where neighbouring pixels stand clearly apart, across
// and down, within the square and its edge with what surrounds it.
QSet<QPoint> edgesIn(const QImage& image, const QRect& square)
{
    QSet<QPoint> edges;
    // The square grows by one pixel each side so its border with the surroundings counts, clipped
    // to the image so pixel() never reads outside it.
    const QRect around = square.adjusted(-1, -1, 1, 1) & image.rect();
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x) {
            const QRgb here = image.pixel(x, y);
            if (x < around.right() && contrast(here, image.pixel(x + 1, y)) >= 2)
                edges.insert(QPoint(2 * x + 1, 2 * y));
            if (y < around.bottom() && contrast(here, image.pixel(x, y + 1)) >= 2)
                edges.insert(QPoint(2 * x, 2 * y + 1));
        }
    return edges;
}

// Adds the book, the statistics lookup and the statistics window to the shared window fixture. The
// tests here call book() before start().
struct Window : WindowFixture {
    void book()
    {
        // Chapters are written in GBK with CRLF line ends. 最后打开 names the first chapter so the
        // window opens on it.
        folder.write(QStringLiteral("Book/书一/第1章.txt"), gbk(QStringLiteral("林风走了。\r\n他说：“明天见。”\r\n")));
        folder.write(QStringLiteral("Book/书一/第2章.txt"), gbk(QStringLiteral("天地玄黄，宇宙洪荒。\r\n")));
        Config(folder.app()).WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书一\\第1章"));
    }
    Statistics* stats() const { return w->findChild<Statistics*>(); }
    // Waits up to ten seconds for the tree's background count to finish. Figures and charts read
    // before that would be incomplete.
    void filled() { QTRY_VERIFY_WITH_TIMEOUT(!stats()->treeCounts().isCounting(), 10000); }
    StatsWindow* openStatistics()
    {
        // F9 sent to the text box opens the statistics window.
        QTest::keyClick(text1(), Qt::Key_F9);
        StatsWindow* window = nullptr;
        // QTRY_VERIFY and QVERIFY return void from their function on failure, so they run inside
        // lambdas here. A failure is recorded and the lambda returns, leaving window null, and
        // callers then fail on QVERIFY(window).
        [&] { QTRY_VERIFY((window = w->findChild<StatsWindow*>()) && window->isVisible()); }();
        if (window) [&] { QVERIFY(QTest::qWaitForWindowExposed(window)); }();
        return window;
    }
};

// The accessible rows of the tree, by the name they are read with.
QList<QAccessibleInterface*> accessibleRows(QWidget* tree)
{
    QList<QAccessibleInterface*> rows;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(tree);
    // Only direct children of the tree's accessible view with the TreeItem role are kept; headers
    // and other children are skipped. A tree without an interface gives an empty list.
    for (int i = 0; view && i < view->childCount(); ++i)
        if (QAccessibleInterface* child = view->child(i); child && child->role() == QAccessible::TreeItem)
            rows.append(child);
    return rows;
}
} // namespace

class TestThemes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shelfTabsReadable_data();
    void shelfTabsReadable();
    void shelfTabsWholeAtTheInterfaceFont_data();
    void shelfTabsWholeAtTheInterfaceFont();
    void editorColoursReadable_data();
    void editorColoursReadable();
    void chosenBackgroundKeepsTextReadable_data();
    void chosenBackgroundKeepsTextReadable();
    void toolbarPicturesKeepTheirShape_data();
    void toolbarPicturesKeepTheirShape();
    void chartsFollowThePalette_data();
    void chartsFollowThePalette();
    void calendarNamesEveryMonth();
    void screenReaderHearsTheFigures();
    void darkWindowThroughout();
};

// Fusion draws from the application palette, so the palettes Theme sets reach every widget the
// tests grab.
void TestThemes::initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

void TestThemes::shelfTabsReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestThemes::shelfTabsReadable()
{
    QFETCH(bool, dark);
    Theme theme(dark);
    Window t;
    t.start();
    QTabBar* tabs = t.tabs();
    // The selected tab and the others each show their caption against their own background.
    for (int selected : {0, 2}) {
        tabs->setCurrentIndex(selected);
        const QImage shot = shotOf(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            // The inset skips the tab's frame lines, so only the caption can supply the 20 ink
            // pixels.
            const QRect area = tabs->tabRect(i).adjusted(3, 3, -3, -2);
            QVERIFY2(inkIn(shot, area).size() >= 20,
                     qPrintable(QStringLiteral("%1, %2 selected").arg(tabs->tabText(i)).arg(tabs->tabText(selected))));
        }
    }
}

void TestThemes::shelfTabsWholeAtTheInterfaceFont_data()
{
    QTest::addColumn<qreal>("points");
    QTest::newRow("9 points") << 9.0;
    QTest::newRow("11 points") << 11.0;
    QTest::newRow("12 points") << 12.0;
    QTest::newRow("16 points") << 16.0;
}

void TestThemes::shelfTabsWholeAtTheInterfaceFont()
{
    QFETCH(qreal, points);
    InterfaceFont font(points);
    Window t;
    t.start();
    QTabBar* tabs = t.tabs();
    const QFontMetrics fm(tabs->font());
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect r = tabs->tabRect(i);
        // Each tab must end inside the bar and leave at least 10 pixels beside its caption at this
        // font size.
        QVERIFY2(r.right() < tabs->width(), qPrintable(tabs->tabText(i)));
        QVERIFY2(r.width() >= fm.horizontalAdvance(tabs->tabText(i)) + 10, qPrintable(tabs->tabText(i)));
    }
    // The text box moves over rather than lying under the wider pane.
    const int paneRight = tabs->mapTo(t.w.get(), QPoint(tabs->width(), 0)).x();
    QVERIFY(t.text1()->mapTo(t.w.get(), QPoint()).x() >= paneRight);
    QVERIFY(t.tree()->mapTo(t.w.get(), QPoint(t.tree()->width(), 0)).x() <= t.text1()->mapTo(t.w.get(), QPoint()).x());
    // Even at 16 points the text box keeps more than half the window's width.
    QVERIFY(t.text1()->width() > t.w->width() / 2);
}

void TestThemes::editorColoursReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("textColor");
    QTest::addColumn<QString>("backColor");
    // Invalid where only a readable partner is asked for.
    QTest::addColumn<QColor>("expectText");
    QTest::addColumn<QColor>("expectBack");
    // Stored colours are decimal numbers with red in the low byte: 128 reads as QColor(128,0,0),
    // 65535 as yellow and 14745599 as QColor(0xff,0xff,0xe0).
    const QString song = QStringLiteral("宋体");
    QTest::newRow("white background alone, dark")
        << true << QString() << QString() << QStringLiteral("16777215") << QColor() << QColor(Qt::white);
    QTest::newRow("black background alone, light")
        << false << QString() << QString() << QStringLiteral("0") << QColor() << QColor(Qt::black);
    QTest::newRow("yellow background alone, dark")
        << true << QString() << QString() << QStringLiteral("65535") << QColor() << QColor(Qt::yellow);
    QTest::newRow("black text alone, dark")
        << true << song << QStringLiteral("0") << QString() << QColor(Qt::black) << QColor();
    QTest::newRow("white text alone, light")
        << false << song << QStringLiteral("16777215") << QString() << QColor(Qt::white) << QColor();
    // No face is stored here, so the white text colour is not applied. Only the background is
    // expected, and the text colour is left for the readability check.
    QTest::newRow("background with a text colour no face applies, dark")
        << true << QString() << QStringLiteral("16777215") << QStringLiteral("16777215") << QColor()
        << QColor(Qt::white);
    QTest::newRow("a pair as stored, dark") << true << song << QStringLiteral("128") << QStringLiteral("14745599")
                                            << QColor(128, 0, 0) << QColor(0xff, 0xff, 0xe0);
    QTest::newRow("a dim pair as stored, light")
        << false << song << QStringLiteral("4210752") << QStringLiteral("2105376") << QColor(0x40, 0x40, 0x40)
        << QColor(0x20, 0x20, 0x20);
    QTest::newRow("nothing stored, dark") << true << QString() << QString() << QString() << QColor() << QColor();
}

void TestThemes::editorColoursReadable()
{
    QFETCH(bool, dark);
    QFETCH(QString, face);
    QFETCH(QString, textColor);
    QFETCH(QString, backColor);
    QFETCH(QColor, expectText);
    QFETCH(QColor, expectBack);
    Theme theme(dark);
    Window t;
    Config config(t.folder.app());
    if (!face.isEmpty()) config.WriteConfig(QStringLiteral("字体"), face);
    if (!textColor.isEmpty()) config.WriteConfig(QStringLiteral("字体颜色"), textColor);
    if (!backColor.isEmpty()) config.WriteConfig(QStringLiteral("背景颜色"), backColor);
    t.book();
    t.start();
    QPlainTextEdit* text1 = t.text1();
    const QColor text = text1->palette().color(QPalette::Text);
    const QColor back = text1->palette().color(QPalette::Base);
    if (expectText.isValid()) QCOMPARE(text, expectText);
    if (expectBack.isValid()) QCOMPARE(back, expectBack);
    // Where either side was left unasserted, the window must have picked a partner reaching 4.5 to
    // 1.
    if (!expectText.isValid() || !expectBack.isValid())
        QVERIFY2(contrast(text.rgb(), back.rgb()) >= 4.5, qPrintable(text.name() + QLatin1Char('/') + back.name()));
    // What the author sees: the chapter's letters drawn clearly against the box.
    const QImage shot = shotOf(text1->viewport());
    // Two line heights from the top of the viewport cover the first line of the chapter.
    const QRect firstLine(0, 0, shot.width(), text1->fontMetrics().height() * 2);
    // The colour covering most of that strip must be the palette's Base, so the box is painted as
    // reported.
    QCOMPARE(QColor(backgroundOf(shot, firstLine)), back);
    // Ink is required unless the stored pair itself cannot show it. The dim pair 0x404040 on
    // 0x202020 measures about 1.6, so that row passes through the second clause.
    QVERIFY(!inkIn(shot, firstLine).isEmpty() || contrast(text.rgb(), back.rgb()) < 3);
    // Nothing the author did not choose is written.
    QCOMPARE(Config(t.folder.app()).ReadConfig(QStringLiteral("字体颜色")), textColor);
    QCOMPARE(Config(t.folder.app()).ReadConfig(QStringLiteral("背景颜色")), backColor);
}

void TestThemes::chosenBackgroundKeepsTextReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("chosen");
    QTest::newRow("white on a dark desktop") << true << QColor(Qt::white);
    QTest::newRow("pale green on a dark desktop") << true << QColor(0xc7, 0xed, 0xcc);
    QTest::newRow("black on a light desktop") << false << QColor(Qt::black);
}

void TestThemes::chosenBackgroundKeepsTextReadable()
{
    QFETCH(bool, dark);
    QFETCH(QColor, chosen);
    Theme theme(dark);
    Window t;
    // The queued answer is what the colour prompt returns when mBack asks for a background.
    t.prompts.colorAnswers.append(chosen);
    t.start();
    t.w->action(QStringLiteral("mBack"))->trigger();
    const QPalette p = t.text1()->palette();
    QCOMPARE(p.color(QPalette::Base), chosen);
    // The text colour is chosen against the chosen background, not the desktop's. For white on a
    // dark desktop the dark palette's light text would fail this.
    QVERIFY(contrast(p.color(QPalette::Text).rgb(), chosen.rgb()) >= 4.5);
    // The partner picked for the new background is not stored as a text colour.
    QVERIFY(Config(t.folder.app()).ReadConfig(QStringLiteral("字体颜色")).isEmpty());
}

void TestThemes::toolbarPicturesKeepTheirShape_data()
{
    QTest::addColumn<bool>("switched");
    QTest::newRow("dark from the start") << false;
    QTest::newRow("switched to dark while running") << true;
}

void TestThemes::toolbarPicturesKeepTheirShape()
{
    QFETCH(bool, switched);
    // Each picture's shape as a light toolbar shows it, then the same button on a dark toolbar.
    QMap<QString, QSet<QPoint>> outline;
    for (bool dark : {false, true}) {
        // In the switched row both passes start light; the dark pass switches only after start(),
        // to test a change while running.
        std::optional<Theme> theme(std::in_place, dark && !switched);
        Window t;
        t.start();
        if (dark && switched) {
            // emplace destroys the light Theme first, restoring the saved palette, then builds the
            // dark one, which saves that restored palette for its own destructor.
            theme.emplace(true);
            QCoreApplication::processEvents();
        }
        QToolBar* bar = t.toolbar();
        for (QAction* a : bar->actions()) {
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
            // Separators, actions without a tool button and disabled actions are skipped, since a
            // disabled picture is drawn greyed.
            if (a->isSeparator() || !button || !a->isEnabled()) continue;
            const QImage shot = shotOf(button);
            QRect icon(QPoint(), bar->iconSize());
            // An icon-sized square centred on the button stands for where the picture is drawn.
            icon.moveCenter(button->rect().center());
            const QSet<QPoint> edges = edgesIn(shot, icon);
            if (!dark) {
                QVERIFY2(edges.size() >= 12, qPrintable(a->toolTip()));
                outline.insert(a->toolTip(), edges);
                continue;
            }
            const QSet<QPoint>& light = outline.value(a->toolTip());
            // The copy is intersected because intersect() changes its set in place. A tooltip
            // unseen in the light pass gives an empty set, and 0 ≥ 0 passes.
            const qsizetype kept = QSet<QPoint>(light).intersect(edges).size();
            // Integer form of "at least 70% kept": 40 light edges need 28 in the dark shot.
            QVERIFY2(kept * 10 >= light.size() * 7,
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(a->toolTip()).arg(kept).arg(light.size())));
        }
    }
    // Proves the light pass really measured the toolbar, by one button known to be there.
    QVERIFY(outline.contains(QStringLiteral("查找")));
}

void TestThemes::chartsFollowThePalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("switched");
    QTest::newRow("light") << false << false;
    QTest::newRow("dark") << true << false;
    QTest::newRow("switched to dark while open") << true << true;
}

void TestThemes::chartsFollowThePalette()
{
    QFETCH(bool, dark);
    QFETCH(bool, switched);
    // Starts light in the switched row; the dark palette is applied only once the statistics
    // window is open.
    std::optional<Theme> theme(std::in_place, dark && !switched);
    Window t;
    t.book();
    t.start();
    t.filled();
    QVERIFY(WindowDriver::showFocused(*t.w));
    StatsWindow* window = t.openStatistics();
    QVERIFY(window);
    if (switched) {
        theme.emplace(dark);
        QCoreApplication::processEvents();
    }
    const QColor windowColour = window->palette().color(QPalette::Window);
    for (const char* name : {"dayChart", "bookChart", "bookTimeChart"}) {
        auto* view = window->findChild<QChartView*>(QLatin1String(name));
        QVERIFY(view);
        // Each chart sits on its own tab page; that page is made current so the view is shown
        // before it is grabbed.
        view->window()->findChild<QTabWidget*>()->setCurrentWidget(view->parentWidget());
        QTRY_VERIFY(view->isVisible());
        const QImage shot = shotOf(view);
        const QRectF plot = view->chart()->plotArea();
        // The plot area is in scene coordinates. It is mapped into the view and inset 4 pixels so
        // axis lines and the frame do not sway the background count.
        const QRect inView = view->mapFromScene(plot).boundingRect().adjusted(4, 4, -4, -4);
        const QRgb plotColour = backgroundOf(shot, inView);
        // A 6-pixel strip just inside the view's top edge samples the chart's outer background.
        const QRgb around = backgroundOf(shot, QRect(2, 2, shot.width() - 4, 6));
        // Both as dark, or as light, as the window around them.
        QVERIFY2(contrast(plotColour, windowColour.rgb()) < 2,
                 qPrintable(QStringLiteral("%1: plot %2").arg(QLatin1String(name), QColor(plotColour).name())));
        QVERIFY2(contrast(around, windowColour.rgb()) < 2,
                 qPrintable(QStringLiteral("%1: around %2").arg(QLatin1String(name), QColor(around).name())));
        // The title stays readable on it.
        QVERIFY(contrast(view->chart()->titleBrush().color().rgb(), around) >= 4.5);
    }
    // Closed here so the statistics window does not outlive the test's window.
    window->close();
}

void TestThemes::calendarNamesEveryMonth()
{
    // A year ending on a Sunday in December shows the last weeks of the December before, then
    // every month: thirteen names, each over its own weeks.
    for (bool dark : {false, true}) {
        Theme theme(dark);
        HeatMap map;
        // One day of 500 words, ending on 2026-12-13, the Sunday the test depends on. Thirteen
        // month names are expected: the previous December's last weeks, then the twelve months of
        // 2026.
        map.setDays({{QDate(2026, 3, 4), 500}}, QDate(2026, 12, 13), 0);
        map.resize(map.sizeHint());
        const QImage shot = map.grab().toImage();
        // The strip of names ends where the rows of day cells begin: the first line mostly not of
        // the window's colour.
        const QRgb window = map.palette().color(QPalette::Window).rgb() | 0xff000000;
        int top = 0;
        for (; top < shot.height(); ++top) {
            int other = 0;
            for (int x = 0; x < shot.width(); ++x) other += (shot.pixel(x, top) | 0xff000000) != window;
            // The first row where more than half the pixels differ from the window colour is taken
            // as the top of the day cells.
            if (other * 2 > shot.width()) break;
        }
        // Requiring more than four rows above the cells proves there is a strip of names at all.
        QVERIFY(top > 4 && top < shot.height());
        // Columns with ink in the strip, gathered into the names they belong to.
        const QRect strip(0, 0, shot.width(), top - 1);
        QList<QPoint> ink = inkIn(shot, strip);
        QList<bool> column(shot.width(), false);
        for (const QPoint& p : ink) column[p.x()] = true;
        // gap starts at 100 so the first inked column begins a name. A later name begins only
        // after at least 6 blank columns. Ink at 10–20, blanks at 21–23 and ink at 24–30 count as
        // one name.
        int names = 0, gap = 100;
        for (int x = 0; x < shot.width(); ++x) {
            if (column[x] && gap >= 6) ++names;
            gap = column[x] ? 0 : gap + 1;
        }
        QCOMPARE(names, 13);
    }
}

void TestThemes::screenReaderHearsTheFigures()
{
    Window t;
    t.book();
    t.start();
    t.filled();
    // Tips appear once counting has settled; both chapters are waited for before rows are read.
    for (const QString& path : {QStringLiteral("书一\\第1章"), QStringLiteral("书一\\第2章")})
        QTRY_VERIFY(!t.tree()->figureTipOf(WindowDriver::node(*t.w, path)).isEmpty());
    // Each node is read with its figure, in the words of its tooltip.
    int heard = 0;
    for (QAccessibleInterface* row : accessibleRows(t.tree())) {
        const QString name = row->text(QAccessible::Name);
        for (const QString& path :
             {QStringLiteral("书一"), QStringLiteral("书一\\第1章"), QStringLiteral("书一\\第2章")}) {
            QTreeWidgetItem* item = WindowDriver::node(*t.w, path);
            QVERIFY(item);
            // A row belongs to a node when its name starts with the node's text and a full-width
            // comma.
            if (!name.startsWith(item->text(0) + QStringLiteral("，"))) continue;
            const QString tip = t.tree()->figureTipOf(item);
            QVERIFY(tip.endsWith(QStringLiteral(" 字")));
            // The whole name is the node text, the comma and the tooltip, and the description
            // repeats the tooltip.
            QCOMPARE(name, item->text(0) + QStringLiteral("，") + tip);
            QCOMPARE(row->text(QAccessible::Description), tip);
            ++heard;
        }
    }
    // One row each for the book and its two chapters.
    QCOMPARE(heard, 3);
    // The status panels are read as they are shown.
    for (QLabel* panel : t.w->statusBar()->findChildren<QLabel*>()) {
        if (!panel->isVisible() || panel->text().isEmpty()) continue;
        // Only shown, non-empty panels are checked, and each must be read with exactly its visible
        // text.
        QCOMPARE(QAccessible::queryAccessibleInterface(panel)->text(QAccessible::Name), panel->text());
    }
    // The statistics window's charts say what their bars show.
    QVERIFY(WindowDriver::showFocused(*t.w));
    // Seven characters typed here give the 共 7 字 and 净写 7 字 the charts must report.
    WindowDriver::typeAtEnd(*t.w, QStringLiteral("今天写了这些字"));
    StatsWindow* window = t.openStatistics();
    QVERIFY(window);
    auto said = [&](const char* name) {
        QAccessibleInterface* chart =
            QAccessible::queryAccessibleInterface(window->findChild<QWidget*>(QLatin1String(name)));
        // Name and description are joined with | so one contains() can check both. A missing
        // widget or interface gives an empty string, which fails every check below.
        return chart ? chart->text(QAccessible::Name) + QLatin1Char('|') + chart->text(QAccessible::Description)
                     : QString();
    };
    QVERIFY2(said("dayChart").contains(QStringLiteral("共 7 字")), qPrintable(said("dayChart")));
    // The trailing | proves this phrase ends the chart's name.
    QVERIFY2(said("dayChart").contains(QStringLiteral("每天写下的字数|")), qPrintable(said("dayChart")));
    QVERIFY2(said("bookChart").contains(QStringLiteral("书一 ")), qPrintable(said("bookChart")));
    QVERIFY2(said("heatMap").contains(QStringLiteral("写作 1 天，净写 7 字")), qPrintable(said("heatMap")));
    window->close();
}

void TestThemes::darkWindowThroughout()
{
    Theme theme(true);
    Window t;
    t.book();
    t.start();
    t.filled();
    const QImage shot = t.w->grab().toImage();
    // Every part of the window in the dark theme, the chosen-nothing text box included.
    for (QWidget* part : {static_cast<QWidget*>(t.w->menuBar()), static_cast<QWidget*>(t.toolbar()),
                          t.tree()->viewport(), t.text1()->viewport(), static_cast<QWidget*>(t.w->statusBar())}) {
        const QRect r(part->mapTo(t.w.get(), QPoint()), part->size());
        // qGray runs from 0 to 255. Each part's most common colour must sit below 90, as the dark
        // palette's 53 and 35 do, and a part left light would not.
        QVERIFY2(qGray(backgroundOf(shot, r)) < 90, qPrintable(part->objectName()));
    }
    // The README's picture of it, when asked for.
    const QString to = qEnvironmentVariable("QH_SCREENSHOT_DARK");
    // Saved only when QH_SCREENSHOT_DARK names a path; otherwise no file is written.
    if (!to.isEmpty()) QVERIFY(shot.save(to));
}

QTEST_MAIN(TestThemes)
#include "test_themes.moc"
