#pragma once
// Drives the real main window in tests as the author would: start it, find and click tree nodes,
// type at the end of the text, and let the auto-save tick once. Header-only: only tests that link
// the whole program include it.
#include "shell/fmwt.h"
#include "works/node.h"
#include "works/treeview.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace WindowDriver {
// Makes, loads and shows the main window with the tree expanded.
inline void start(std::unique_ptr<Fmwt>& w, const AppFolder& folder, Prompts& prompts)
{
    w = std::make_unique<Fmwt>(folder, prompts);
    w->load();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->tv()->expandAll();
}

// Shows the window active with the focus in Text1, as keys typed by the author need it.
inline bool showFocused(Fmwt& w)
{
    w.show();
    w.activateWindow();
    w.text1()->setFocus();
    return QTest::qWaitForWindowActive(&w);
}

inline QTreeWidgetItem* node(const Fmwt& w, const QString& fullPath)
{
    for (QTreeWidgetItemIterator it(w.tv()); *it; ++it)
        if (Node::fullPath(*it) == fullPath) return *it;
    return nullptr;
}

// A left click on the node, as the author opens a chapter.
inline void click(Fmwt& w, const QString& fullPath)
{
    QTreeWidgetItem* item = node(w, fullPath);
    QVERIFY2(item, qPrintable(fullPath));
    w.tv()->scrollToItem(item);
    QTest::mouseClick(w.tv()->viewport(), Qt::LeftButton, {}, w.tv()->visualItemRect(item).center());
}

// Types text at the end, the way an input method delivers it.
inline void typeAtEnd(Fmwt& w, const QString& text)
{
    QTextCursor c = w.text1()->textCursor();
    c.movePosition(QTextCursor::End);
    w.text1()->setTextCursor(c);
    QTest::sendKeyEvent(QTest::Click, w.text1(), Qt::Key_unknown, text, Qt::NoModifier);
}

// One tick of the auto-save, as the timer gives it, without waiting out its interval.
inline void tick(Fmwt& w)
{
    QTimer* t = w.timerS();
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
