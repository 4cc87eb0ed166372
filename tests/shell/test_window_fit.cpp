// What the author sees of the main window once it is on screen: every control inside the client
// area from the first show, the caret line in view at the end of a long chapter, status panels that
// hold their whole text, no popup that could hide the toolbar, the auto-writing separator, long
// names in the tree (shortened, whole in their tooltip) and the hint on an empty shelf.
#include "phrases/phraseeditor.h"
#include "shell/mainwindow.h"
#include "support/windowfixture.h"
#include "toolkit/twips.h"
#include "works/treeview.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QtTest>

namespace {
struct Window : WindowFixture {

    // A chapter that the start opens.
    void lastOpened(const QString& fullPath, const QString& text)
    {
        folder.write(QStringLiteral("Book/") + QString(fullPath).replace(QLatin1Char('\\'), QLatin1Char('/'))
                         + QStringLiteral(".txt"),
                     gbk(text));
        folder.write(QStringLiteral("config.ini"),
                     gbk(QStringLiteral("[config]\r\n最后打开=") + fullPath + QStringLiteral("\r\n")));
    }
    // A widget's place in the window.
    QRect inWindow(const QWidget* widget) const { return QRect(widget->mapTo(w.get(), QPoint()), widget->size()); }
    int statusTop() const { return inWindow(w->statusBar()).top(); }
};

// Pixels of the tree's viewport clearly darker than its background: drawn text or pictures.
int inkIn(QWidget* viewport)
{
    const QImage shot = viewport->grab().toImage();
    const int base = qGray(viewport->palette().color(QPalette::Base).rgb());
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ink += qGray(shot.pixel(x, y)) < base - 80;
    return ink;
}

// The pointer comes to rest over a point of the widget: the help event Qt sends once it has rested
// (the offscreen platform moves no pointer that would start Qt's own timer).
void rest(QWidget* widget, const QPoint& at)
{
    QHelpEvent rested(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &rested);
}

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
    void longNamesShortenedWithTheirTipWhole();
    void emptyShelfShowsAHint();
    void phraseEditorClickOnNoItemKeepsSelection_data();
    void phraseEditorClickOnNoItemKeepsSelection();
};

void TestWindowFit::controlsInsideTheClientOnceShown()
{
    Window t;
    t.start();
    MainWindow& w = *t.w;
    // The client area has its laid-out size, under a menu bar of its real height.
    QCOMPARE(w.width(), twips(11880));
    QCOMPARE(w.height() - w.menuBar()->height(), twips(8040));
    const QRect client = t.inWindow(w.centralWidget());
    // The text box, its scroll bar with the down arrow, the tree and the tabs end above the status bar.
    const QRect text = t.inWindow(t.text1());
    QCOMPARE(text.bottom() + 1, t.statusTop());
    QVERIFY(text.top() >= client.top() && text.bottom() <= client.bottom());
    QVERIFY(client.contains(t.inWindow(t.text1()->verticalScrollBar())));
    QVERIFY(t.inWindow(t.tree()).bottom() < t.statusTop());
    QVERIFY(t.inWindow(t.tree()).bottom() >= t.statusTop() - 3);
    QVERIFY(text.right() <= w.width()); // the laid-out 10 twips past the edge at most
    QCOMPARE(text.top(), t.inWindow(t.toolbar()).bottom() + 1);
}

void TestWindowFit::caretLineInViewAtTheEndOfALongChapter()
{
    Window t;
    QString text;
    for (int i = 1; i < 60000; ++i) text += QStringLiteral("　　第%1行的文字，春风吹过田野。\r\n").arg(i);
    text += QStringLiteral("　　这是最后一行，作者总在这里接着往下写，一直写到了第三十六个字的地方。");
    t.lastOpened(QStringLiteral("长篇\\第一章"), text);
    t.start();
    MainWindow& w = *t.w;
    QVERIFY(WindowDriver::showFocused(w));
    QTest::keyClick(t.text1(), Qt::Key_End, Qt::ControlModifier);
    // The line number may follow once the lines above are laid out; the column is there at once.
    QVERIFY(t.panel(1).endsWith(QStringLiteral(" 列：37")));
    QTRY_COMPARE_WITH_TIMEOUT(t.panel(1), QStringLiteral("行：60000 列：37"), 60000);
    // The caret's line lies in the viewport, and the viewport lies above the status bar.
    QPlainTextEdit* t1 = t.text1();
    const QRect caret = t1->cursorRect();
    QVERIFY(t1->viewport()->rect().contains(caret));
    QVERIFY(t.inWindow(t1->viewport()).bottom() < t.statusTop());
    // Each panel holds its whole text.
    for (int i = 1; i <= 3; ++i) QTRY_VERIFY2(showsWhole(t.statusPanel(i)), qPrintable(t.panel(i)));
    QVERIFY(t.panel(3).startsWith(QStringLiteral("总长度：")));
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
    MainWindow& w = *t.w;
    QVERIFY(WindowDriver::showFocused(w));
    // A right click beside the last menu, or beside the last button: the window has no command there.
    QWidget* bar = where == QLatin1String("toolbar") ? static_cast<QWidget*>(t.toolbar()) : w.menuBar();
    const QPoint at = bar->mapTo(&w, QPoint(bar->width() - 10, bar->height() / 2));
    // Through the window, as the display delivers it: that is where Qt makes its context-menu event.
    QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, at);
    QCoreApplication::processEvents();
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(t.toolbar()->isVisible());
    // Nor can it be moved away, floated or switched off by its own action.
    QVERIFY(!t.toolbar()->isMovable());
    QVERIFY(!t.toolbar()->isFloatable());
    QVERIFY(!t.toolbar()->toggleViewAction()->isEnabled());
    QCOMPARE(w.toolBarArea(t.toolbar()), Qt::TopToolBarArea);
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
    MainWindow& w = *t.w;
    QVERIFY(WindowDriver::showFocused(w));
    QMenu* writ = t.menu(QStringLiteral("mWrit"));
    if (fromToolbar) {
        QWidget* button = t.toolbar()->widgetForAction(t.toolButton(19));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    } else {
        QMenu* ins = t.menu(QStringLiteral("mIns"));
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
    if (QMenu* ins = t.menu(QStringLiteral("mIns")); ins->isVisible()) ins->hide();
}

void TestWindowFit::longNamesShortenedWithTheirTipWhole()
{
    Window t;
    const QString book = QStringLiteral("一部书名很长很长的长篇小说，长到树的宽度放不下它的全名");
    const QString chapter = QStringLiteral("第一章");
    t.folder.write(QStringLiteral("Book/") + book + QStringLiteral("/") + chapter + QStringLiteral(".txt"),
                   QByteArray());
    t.start();
    MainWindow& w = *t.w;
    QVERIFY(WindowDriver::showFocused(w));
    TreeView* tv = t.tree();
    QTreeWidgetItem* item = WindowDriver::node(w, book);
    QVERIFY(item);
    // The row ends at the tree's right edge, where its 字数 is written: the name is shortened with
    // "…" and the tree does not scroll sideways.
    auto endsAtTheEdge = [tv](QTreeWidgetItem* node) {
        return tv->visualItemRect(node).right() == tv->viewport()->width() - 1;
    };
    QTRY_VERIFY(endsAtTheEdge(item));
    QCOMPARE(tv->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!tv->horizontalScrollBar()->isVisible());
    // Resting the pointer on a node shows its whole name (its 字数 on the line below).
    rest(tv->viewport(), tv->visualItemRect(item).center());
    QTRY_COMPARE(QToolTip::text().section(QLatin1Char('\n'), 0, 0), book);
    QTreeWidgetItem* chap = WindowDriver::node(w, book + QStringLiteral("\\") + chapter);
    QVERIFY(chap);
    rest(tv->viewport(), tv->visualItemRect(chap).center());
    QTRY_COMPARE(QToolTip::text().section(QLatin1Char('\n'), 0, 0), chapter);
    QToolTip::hideText();
    // A name made longer in place is written to disk whole; its row still ends at the edge.
    const QString longer = QStringLiteral("第一章　一个作者起得比书名还要长得多的章节名字，好让树再往右边滚动一段");
    tv->setCurrentItem(chap);
    w.action(QStringLiteral("nEdt"))->trigger();
    QLineEdit* editor = nullptr;
    QTRY_VERIFY((editor = tv->findChild<QLineEdit*>()) && editor->isVisible());
    editor->selectAll();
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, longer, Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(chap->text(0), longer);
    QVERIFY(endsAtTheEdge(chap));
    QCOMPARE(tv->horizontalScrollBar()->maximum(), 0);
    QVERIFY(t.folder.exists(QStringLiteral("Book/") + book + QStringLiteral("/") + longer + QStringLiteral(".txt")));
}

void TestWindowFit::emptyShelfShowsAHint()
{
    Window t;
    t.start();
    MainWindow& w = *t.w;
    QVERIFY(WindowDriver::showFocused(w));
    TreeView* tv = t.tree();
    // Drawn in the tree, not a node, and nothing on disk for it.
    QCOMPARE(tv->topLevelItemCount(), 0);
    QCOMPARE(tv->hint(), QStringLiteral("右键单击此处新建书籍"));
    QVERIFY(inkIn(tv->viewport()) > 0);
    for (const char* shelf : {"Book", "Data", "Story"}) QVERIFY(!t.folder.exists(QLatin1String(shelf)));
    // The first book takes its place.
    QWidget* button = t.toolbar()->widgetForAction(t.toolButton(1));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QLineEdit* editor = nullptr;
    QTRY_VERIFY((editor = tv->findChild<QLineEdit*>()) && editor->isVisible());
    QVERIFY(tv->hint().isEmpty());
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(t.folder.exists(QStringLiteral("Book/新的作品")));
    QVERIFY(tv->hint().isEmpty());
    // Another shelf that is empty shows it again.
    QTest::mouseClick(t.tabs(), Qt::LeftButton, {}, t.tabs()->tabRect(1).center());
    QCOMPARE(w.shelfKey(), QStringLiteral("Data"));
    QCOMPARE(tv->topLevelItemCount(), 0);
    QCOMPARE(tv->hint(), QStringLiteral("右键单击此处新建书籍"));
    QVERIFY(inkIn(tv->viewport()) > 0);
    QVERIFY(!t.folder.exists(QStringLiteral("Data")));
}

void TestWindowFit::phraseEditorClickOnNoItemKeepsSelection_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("File1") << QStringLiteral("File1");
    QTest::newRow("List1") << QStringLiteral("List1");
}

void TestWindowFit::phraseEditorClickOnNoItemKeepsSelection()
{
    QFETCH(QString, list);
    Window t;
    t.folder.write(QStringLiteral("late/比喻.txt"), gbk(QStringLiteral("月光像水一样\r\n笑声像山泉\r\n")));
    t.folder.write(QStringLiteral("late/景物.txt"), gbk(QStringLiteral("远山如黛\r\n")));
    t.start();
    MainWindow& w = *t.w;
    QVERIFY(WindowDriver::showFocused(w));
    bool acted = false;
    auto act = [&](PhraseEditor* e) {
        QVERIFY(QTest::qWaitForWindowExposed(e));
        acted = true;
        auto click = [](QAbstractItemView* l, const QPoint& at) {
            QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at);
        };
        auto rowAt = [](QAbstractItemView* l, int row) { return l->visualRect(l->model()->index(row, 0)).center(); };
        QCOMPARE(e->file1()->item(0)->text(), QStringLiteral("比喻.txt"));
        click(e->file1(), rowAt(e->file1(), 0));
        QCOMPARE(e->entryCount(), 2);
        click(e->list1(), rowAt(e->list1(), 1));
        QCOMPARE(e->text1()->toPlainText(), QStringLiteral("笑声像山泉"));
        // A click below the last item: on no item.
        QAbstractItemView* l =
            list == QLatin1String("File1") ? static_cast<QAbstractItemView*>(e->file1()) : e->list1();
        const QPoint empty(l->viewport()->width() / 2, l->viewport()->height() - 4);
        QVERIFY(!l->indexAt(empty).isValid());
        click(l, empty);
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, empty);
        QCOMPARE(e->file1()->selectedItems().value(0), e->file1()->item(0));
        QCOMPARE(e->list1()->selectionModel()->selectedIndexes().value(0).row(), 1);
        QCOMPARE(e->entryCount(), 2);
        QCOMPARE(e->text1()->toPlainText(), QStringLiteral("笑声像山泉"));
        // The commands still act on what is selected: Enter writes the edited entry into its file.
        e->text1()->setFocus();
        e->text1()->moveCursor(QTextCursor::End);
        QTest::sendKeyEvent(QTest::Click, e->text1(), Qt::Key_unknown, QStringLiteral("叮咚"), Qt::NoModifier);
        QTest::keyClick(e->text1(), Qt::Key_Return);
    };
    QTimer::singleShot(0, &w, [&] {
        auto* e = qobject_cast<PhraseEditor*>(QApplication::activeModalWidget());
        QVERIFY(e);
        act(e);
        e->close(); // whatever happened, the modal run ends for the test to go on
    });
    QTest::keyClick(t.text1(), Qt::Key_F7);
    QVERIFY(acted);
    QCOMPARE(t.folder.read(QStringLiteral("late/比喻.txt")), gbk(QStringLiteral("月光像水一样\r\n笑声像山泉叮咚\r\n")));
    QVERIFY(t.prompts.messages().isEmpty());
}

QTEST_MAIN(TestWindowFit)
#include "test_window_fit.moc"
