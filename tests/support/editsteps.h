#pragma once
// Edit steps a painting test applies to two editors alike, and the pixels each editor shows.
// A step is "type:写", "key:Backspace" (Return, Delete, CtrlHome, CtrlEnd), "preedit:xie",
// "commit:写", "at:30" (the caret to a position), "line:1" (to the start of a display line of the
// first paragraph), "undo", "redo", "font:16" (point size) or "width:300".
#include "toolkit/resolvedfont.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QtTest>

#include <functional>

// The viewport's pixels as the window's backing store holds them: what partial repaints left.
inline QImage painted(QAbstractScrollArea* e)
{
    QBackingStore* store = e->window()->backingStore();
    auto* image = store ? dynamic_cast<QImage*>(store->paintDevice()) : nullptr;
    if (!image) return {};
    const QPoint at = e->viewport()->mapTo(e->window(), QPoint(0, 0));
    return image->copy(QRect(at, e->viewport()->size()));
}

inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

inline void editStep(QPlainTextEdit* e, const QString& what)
{
    const QString op = what.section(QLatin1Char(':'), 0, 0);
    const QString arg = what.section(QLatin1Char(':'), 1);
    const auto key = [e](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, m, text);
        QCoreApplication::sendEvent(e, &press);
        QKeyEvent release(QEvent::KeyRelease, k, m, text);
        QCoreApplication::sendEvent(e, &release);
    };
    if (op == QLatin1String("type")) {
        key(Qt::Key_unknown, Qt::NoModifier, arg);
    } else if (op == QLatin1String("key")) {
        static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
            {QStringLiteral("Return"), {Qt::Key_Return, Qt::NoModifier}},
            {QStringLiteral("Backspace"), {Qt::Key_Backspace, Qt::NoModifier}},
            {QStringLiteral("Delete"), {Qt::Key_Delete, Qt::NoModifier}},
            {QStringLiteral("CtrlHome"), {Qt::Key_Home, Qt::ControlModifier}},
            {QStringLiteral("CtrlEnd"), {Qt::Key_End, Qt::ControlModifier}},
        };
        const auto [k, m] = keys.value(arg);
        key(k, m, k == Qt::Key_Return ? QStringLiteral("\r") : QString());
    } else if (op == QLatin1String("preedit") || op == QLatin1String("commit")) {
        QInputMethodEvent ime(op == QLatin1String("preedit") ? arg : QString(), {});
        if (op == QLatin1String("commit")) ime.setCommitString(arg);
        QCoreApplication::sendEvent(e, &ime);
    } else if (op == QLatin1String("at")) {
        QTextCursor c = e->textCursor();
        c.setPosition(arg.toInt());
        e->setTextCursor(c);
    } else if (op == QLatin1String("line")) {
        // The start of a display line of the first paragraph.
        const QTextBlock first = e->document()->firstBlock();
        QTextCursor c = e->textCursor();
        c.setPosition(first.layout()->lineAt(arg.toInt()).textStart());
        e->setTextCursor(c);
    } else if (op == QLatin1String("undo")) {
        e->undo();
    } else if (op == QLatin1String("redo")) {
        e->redo();
    } else if (op == QLatin1String("font")) {
        QFont f = e->font();
        f.setPointSize(arg.toInt());
        e->setFont(f);
    } else if (op == QLatin1String("width")) {
        e->resize(arg.toInt(), e->height());
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + what));
    }
}

// Shows both editors alike (12 pt, no caret, 420×260), fills them with text (ours through fillOurs,
// as its text box does it), then applies each step to both and compares their pixels after every
// one. The first difference is saved as <name>-ours.png and <name>-qt.png in the temporary folder.
inline void comparePaintedSteps(QPlainTextEdit& ours, const std::function<void(const QString&)>& fillOurs,
                                QPlainTextEdit& plain, const QString& text, const QStringList& steps,
                                const QString& name)
{
    for (QPlainTextEdit* e : {&ours, &plain}) {
        QFont font = e->font();
        font.setPointSize(12);
        e->setFont(font);
        keepDocumentFontResolved(e);
        e->setCursorWidth(0);
        e->resize(420, 260);
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e));
    }
    fillOurs(text);
    plain.setPlainText(text);
    settle();
    QCOMPARE(painted(&ours), painted(&plain));
    for (const QString& s : steps) {
        editStep(&ours, s);
        editStep(&plain, s);
        settle();
        QCOMPARE(ours.toPlainText(), plain.toPlainText());
        const QImage a = painted(&ours);
        const QImage b = painted(&plain);
        QVERIFY(!a.isNull());
        if (a != b) {
            a.save(QDir::temp().filePath(name + QStringLiteral("-ours.png")));
            b.save(QDir::temp().filePath(name + QStringLiteral("-qt.png")));
        }
        QVERIFY2(a == b, qPrintable(QStringLiteral("after ") + s));
    }
}
