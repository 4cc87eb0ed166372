#pragma once
// Drives the real main window in tests as the author would: start it, find and click tree nodes,
// type at the end of the text, and let the auto-save tick once. The window's parts are found as
// accessibility tools find them, by the object names they carry. Header-only: only tests that link
// the whole program include it.
#include "phrases/phraselibrary.h"
#include "shell/loading.h"
#include "shell/mainwindow.h"
#include "textbox/textbox.h"
#include "works/node.h"
#include "works/treeview.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <memory>
#include <utility>

namespace WindowDriver {
// A part every window has: its absence is a broken window, not a finding of the test.
template <typename T> T* part(const QObject* parent, const QString& name)
{
    T* found = parent->findChild<T*>(name, Qt::FindDirectChildrenOnly);
    if (!found) qFatal("the main window has no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

// The text box, the works tree and the shelf tabs sit in the client area; the phrase editor has a
// Text1 of its own.
inline QPlainTextEdit* text1(const MainWindow& w)
{
    return part<QPlainTextEdit>(w.centralWidget(), QStringLiteral("Text1"));
}
inline TextBox textBox(const MainWindow& w) { return TextBox(text1(w)); }
inline TreeView* tree(const MainWindow& w) { return part<TreeView>(w.centralWidget(), QStringLiteral("TV")); }
inline QTabBar* tabs(const MainWindow& w) { return part<QTabBar>(w.centralWidget(), QStringLiteral("Tab1")); }
inline QToolBar* toolbar(const MainWindow& w) { return part<QToolBar>(&w, QStringLiteral("Toolbar1")); }
// Toolbar button 1.. as the toolbar's table counts them, separators included; null past the last.
inline QAction* toolButton(const MainWindow& w, int index)
{
    return toolbar(w)->findChild<QAction*>(QStringLiteral("Toolbar1_%1").arg(index), Qt::FindDirectChildrenOnly);
}
// Status panel 1..4.
inline QLabel* statusPanel(const MainWindow& w, int i)
{
    return part<QLabel>(part<QStatusBar>(&w, QStringLiteral("SB")), QStringLiteral("SB%1").arg(i));
}
inline QMenu* menu(const MainWindow& w, const QString& name) { return part<QMenu>(&w, name); }
// TimerS arms the auto-save after a change; Timer1 is the hourly check.
inline QTimer* autoSaveTimer(const MainWindow& w) { return part<QTimer>(&w, QStringLiteral("TimerS")); }
inline QTimer* hourlyTimer(const MainWindow& w) { return part<QTimer>(&w, QStringLiteral("Timer1")); }
// The network access of the notice page and the splash window's downloads.
inline QNetworkAccessManager* network(const MainWindow& w)
{
    return part<QNetworkAccessManager>(&w, QStringLiteral("Network"));
}
inline PhraseLibrary* phraseLibrary(const MainWindow& w)
{
    auto* found = w.findChild<PhraseLibrary*>(QString(), Qt::FindDirectChildrenOnly);
    if (!found) qFatal("the main window has no phrase library");
    return found;
}
// The splash windows (start, download, about box) that exist, shown or not: top-level windows of
// their own.
inline QList<Loading*> splashWindows()
{
    QList<Loading*> found;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<Loading*>(top); l && l->objectName() == QLatin1String("loading")) found << l;
    return found;
}

// Makes, loads and shows the main window with the tree expanded.
inline void start(std::unique_ptr<MainWindow>& w, const AppFolder& folder, Prompts& prompts)
{
    w = std::make_unique<MainWindow>(folder, prompts);
    w->load();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    tree(*w)->expandAll();
}

// Shows the window active with the focus in Text1, as keys typed by the author need it.
inline bool showFocused(MainWindow& w)
{
    w.show();
    w.activateWindow();
    text1(w)->setFocus();
    return QTest::qWaitForWindowActive(&w);
}

inline QTreeWidgetItem* node(const MainWindow& w, const QString& fullPath)
{
    for (QTreeWidgetItemIterator it(tree(w)); *it; ++it)
        if (Node::fullPath(*it) == fullPath) return *it;
    return nullptr;
}

// A left click on the node, as the author opens a chapter.
inline void click(MainWindow& w, const QString& fullPath)
{
    QTreeWidgetItem* item = node(w, fullPath);
    QVERIFY2(item, qPrintable(fullPath));
    TreeView* tv = tree(w);
    tv->scrollToItem(item);
    QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, tv->visualItemRect(item).center());
}

// What a drag carries: files as a file manager lists them (text/uri-list, alone or with the same
// addresses as text/plain beside it), or text alone, as another program drags it.
struct Dragged {
    QStringList files;
    bool textBeside = false;
    QString text;
};
// A drag entering target (a widget that takes drops: a viewport), moving to at and dropped there,
// as the platform delivers it: whether the drop was taken.
inline bool drop(QWidget* target, const QPoint& at, const Dragged& dragged)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : dragged.files) urls << QUrl::fromLocalFile(file);
    if (!urls.isEmpty()) data.setUrls(urls);
    if (dragged.textBeside) {
        QStringList lines;
        for (const QUrl& url : std::as_const(urls)) lines << url.toString();
        data.setText(lines.join(QLatin1Char('\n')));
    }
    if (!dragged.text.isEmpty()) data.setText(dragged.text);
    // What a file manager offers.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return false;
    QDropEvent dropped(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    // The drop's end reaches the program after the event, as it does after a real drag.
    QCoreApplication::processEvents();
    return dropped.isAccepted();
}

// Types text at the end, the way an input method delivers it.
inline void typeAtEnd(MainWindow& w, const QString& text)
{
    QPlainTextEdit* edit = text1(w);
    QTextCursor c = edit->textCursor();
    c.movePosition(QTextCursor::End);
    edit->setTextCursor(c);
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text, Qt::NoModifier);
}

// One tick of the auto-save, as the timer gives it, without waiting out its interval.
inline void tick(MainWindow& w)
{
    QTimer* t = autoSaveTimer(w);
    QVERIFY(t->isActive());
    const int interval = t->interval();
    QSignalSpy ticked(t, &QTimer::timeout);
    t->start(1);
    QTRY_VERIFY_WITH_TIMEOUT(!ticked.isEmpty(), 2000);
    const bool still = t->isActive();
    t->setInterval(interval);
    if (!still) t->stop();
}
} // namespace WindowDriver
