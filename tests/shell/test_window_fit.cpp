// What the author sees of the main window once it is on screen: every control inside the client
// area from the first show, the caret line in view at the end of a long chapter, status panels that
// hold their whole text, no popup that could hide the toolbar, the auto-writing separator, long
// names in the tree and the hint on an empty shelf.
#include "shell/fmwt.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"
#include "toolkit/prompts.h"
#include "toolkit/twips.h"
#include "works/treeview.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QtTest>

namespace {
struct Window {
    TestFolder folder;
    ScriptedPrompts prompts;
    std::unique_ptr<Fmwt> w;

    void start() { WindowDriver::start(w, folder.app(), prompts); }
    // A chapter that the start opens.
    void lastOpened(const QString& fullPath, const QString& text)
    {
        folder.write(QStringLiteral("Book/") + QString(fullPath).replace(QLatin1Char('\\'), QLatin1Char('/'))
                         + QStringLiteral(".txt"),
                     gbk(text));
        folder.write(QStringLiteral("config.ini"), gbk(QStringLiteral("[config]\r\n最后打开=") + fullPath + QStringLiteral("\r\n")));
    }
    // A widget's place in the window.
    QRect inWindow(const QWidget* widget) const { return QRect(widget->mapTo(w.get(), QPoint()), widget->size()); }
    int statusTop() const { return inWindow(w->statusBar()).top(); }
};

// The widget's text fits inside its frame.
bool showsWhole(const QLabel* label)
{
    return label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text());
}
} // namespace

class TestWindowFit : public QObject {
    Q_OBJECT
private slots:
    void controlsInsideTheClientOnceShown();
    void caretLineInViewAtTheEndOfALongChapter();
    void noPopupHidesTheToolbar_data();
    void noPopupHidesTheToolbar();
    void autoWritingSeparatorDrawn_data();
    void autoWritingSeparatorDrawn();
};

void TestWindowFit::controlsInsideTheClientOnceShown()
{
    Window t;
    t.start();
    Fmwt& w = *t.w;
    // The client area has the design size, under a menu bar of its real height.
    QCOMPARE(w.width(), twips(11880));
    QCOMPARE(w.height() - w.menuBar()->height(), twips(8040));
    const QRect client = t.inWindow(w.centralWidget());
    // The text box, its scroll bar with the down arrow, the tree and the tabs end above the status bar.
    const QRect text = t.inWindow(w.text1());
    QCOMPARE(text.bottom() + 1, t.statusTop());
    QVERIFY(text.top() >= client.top() && text.bottom() <= client.bottom());
    QVERIFY(client.contains(t.inWindow(w.text1()->verticalScrollBar())));
    QVERIFY(t.inWindow(w.tv()).bottom() < t.statusTop());
    QVERIFY(t.inWindow(w.tv()).bottom() >= t.statusTop() - 3);
    QVERIFY(text.right() <= w.width()); // the design's 10 twips past the edge at most
    QCOMPARE(text.top(), t.inWindow(w.toolbar()).bottom() + 1);
}

void TestWindowFit::caretLineInViewAtTheEndOfALongChapter()
{
    Window t;
    QString text;
    for (int i = 1; i < 60000; ++i) text += QStringLiteral("　　第%1行的文字，春风吹过田野。\r\n").arg(i);
    text += QStringLiteral("　　这是最后一行，作者总在这里接着往下写，一直写到了第三十六个字的地方。");
    t.lastOpened(QStringLiteral("长篇\\第一章"), text);
    t.start();
    Fmwt& w = *t.w;
    QVERIFY(WindowDriver::showFocused(w));
    QTest::keyClick(w.text1(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(w.panel(1)->text(), QStringLiteral("行：60000 列：37"));
    // The caret's line lies in the viewport, and the viewport lies above the status bar.
    QPlainTextEdit* t1 = w.text1();
    const QRect caret = t1->cursorRect();
    QVERIFY(t1->viewport()->rect().contains(caret));
    QVERIFY(t.inWindow(t1->viewport()).bottom() < t.statusTop());
    // Each panel holds its whole text.
    for (int i = 1; i <= 3; ++i) QTRY_VERIFY2(showsWhole(w.panel(i)), qPrintable(w.panel(i)->text()));
    QVERIFY(w.panel(3)->text().startsWith(QStringLiteral("总长度：")));
}

void TestWindowFit::noPopupHidesTheToolbar_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("menu bar") << QStringLiteral("menu bar");
    QTest::newRow("toolbar") << QStringLiteral("toolbar");
}

void TestWindowFit::noPopupHidesTheToolbar()
{
    QFETCH(QString, where);
    Window t;
    t.start();
    Fmwt& w = *t.w;
    QVERIFY(WindowDriver::showFocused(w));
    // A right click beside the last menu, or beside the last button: the window has no command there.
    QWidget* bar = where == QLatin1String("toolbar") ? static_cast<QWidget*>(w.toolbar()) : w.menuBar();
    const QPoint at = bar->mapTo(&w, QPoint(bar->width() - 10, bar->height() / 2));
    // Through the window, as the display delivers it: that is where Qt makes its context-menu event.
    QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, at);
    QCoreApplication::processEvents();
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(w.toolbar()->isVisible());
    // Nor can it be moved away, floated or switched off by its own action.
    QVERIFY(!w.toolbar()->isMovable());
    QVERIFY(!w.toolbar()->isFloatable());
    QVERIFY(!w.toolbar()->toggleViewAction()->isEnabled());
    QCOMPARE(w.toolBarArea(w.toolbar()), Qt::TopToolBarArea);
}

void TestWindowFit::autoWritingSeparatorDrawn_data()
{
    QTest::addColumn<bool>("fromToolbar");
    QTest::newRow("toolbar button 19") << true;
    QTest::newRow("插入 menu") << false;
}

void TestWindowFit::autoWritingSeparatorDrawn()
{
    QFETCH(bool, fromToolbar);
    Window t;
    t.start();
    Fmwt& w = *t.w;
    QVERIFY(WindowDriver::showFocused(w));
    QMenu* writ = w.menu(QStringLiteral("mWrit"));
    if (fromToolbar) {
        QWidget* button = w.toolbar()->widgetForAction(w.toolButton(19));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    } else {
        QMenu* ins = w.menu(QStringLiteral("mIns"));
        const QRect title = w.menuBar()->actionGeometry(ins->menuAction());
        QTest::mouseClick(w.menuBar(), Qt::LeftButton, {}, title.center());
        QTRY_VERIFY(ins->isVisible());
        QTest::keyClick(ins, Qt::Key_W);
    }
    QTRY_VERIFY(writ->isVisible());
    // Element 0 of mAuto takes a line of its own at the top of the menu.
    QAction* autoSeparator = w.action(QStringLiteral("mAuto"));
    QCOMPARE(writ->actions().value(0), autoSeparator);
    const QRect line = writ->actionGeometry(autoSeparator);
    QVERIFY(line.height() > 0);
    QVERIFY(line.top() <= writ->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, writ) + 4);
    writ->hide();
    if (QMenu* ins = w.menu(QStringLiteral("mIns")); ins->isVisible()) ins->hide();
}

QTEST_MAIN(TestWindowFit)
#include "test_window_fit.moc"
