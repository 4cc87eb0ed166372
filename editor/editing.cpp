#include "editor/editing.h"

#include "toolkit/prompts.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {
const QString kIndent = QStringLiteral("    ");
}

Editing::Editing(TextBox box, Prompts& prompts, std::function<bool()> autoIndent, QObject* parent)
    : QObject(parent), m_box(box), m_prompts(prompts), m_autoIndent(std::move(autoIndent))
{
    QPlainTextEdit* edit = m_box.edit();
    edit->installEventFilter(this);
    m_viewport = edit->viewport();
    m_viewport->installEventFilter(this);
    // The editor's own menu would undo and paste past our commands; the main window gives it one
    // made of the menu's items instead.
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    // Any change that is not our own undo request makes the next request an undo again.
    connect(edit->document(), &QTextDocument::contentsChange, this, [this] {
        ++m_changes;
        if (!m_inUndoRequest && !m_composingOnly) m_lastRequestUndid = false;
    });
    // The document reports only when a state flips, not on every key.
    QTextDocument* doc = edit->document();
    connect(doc, &QTextDocument::undoAvailable, this, [this] {
        if (m_multiLevel) followSteps();
    });
    connect(doc, &QTextDocument::redoAvailable, this, [this] {
        if (m_multiLevel) followSteps();
    });
    connect(doc, &QTextDocument::undoCommandAdded, this, [this] { ++m_steps; });
    // A line number still being laid out is filled in as soon as the layout reaches it.
    m_box.onLaidOut(this, [this] {
        if (!m_lineKnown) updateCaretStatus();
    });
}

QWidget* Editing::dialogParent() const { return m_box.edit()->window(); }

void Editing::setUndoEnabled(bool enabled) { setStates(enabled, !enabled); }

void Editing::setStates(bool undoEnabled, bool redoEnabled)
{
    m_undoEnabled = undoEnabled;
    m_redoEnabled = redoEnabled;
    emit undoStateChanged(undoEnabled, redoEnabled);
}

void Editing::followSteps()
{
    const QTextDocument* doc = m_box.edit()->document();
    const bool undo = doc->isUndoAvailable(), redo = doc->isRedoAvailable();
    if (undo != m_undoEnabled || redo != m_redoEnabled) setStates(undo, redo);
}

void Editing::setMultiLevel(bool on)
{
    m_multiLevel = on;
    // Each of the program's changes a step of its own, not one the author's typing goes on.
    m_box.setStepsClosed(on);
    // The next single-level request undoes, whatever came before.
    m_lastRequestUndid = false;
    if (on) setStates(m_box.edit()->document()->isUndoAvailable(), m_box.edit()->document()->isRedoAvailable());
    else setUndoEnabled(true);
}

void Editing::undoRequest()
{
    const QTextDocument* doc = m_box.edit()->document();
    m_inUndoRequest = true;
    if (m_lastRequestUndid && doc->isRedoAvailable()) {
        m_box.redo();
        m_lastRequestUndid = false;
    } else if (doc->isUndoAvailable()) {
        m_box.undo();
        m_lastRequestUndid = true;
    }
    m_inUndoRequest = false;
}

void Editing::undo()
{
    if (m_multiLevel) {
        if (m_box.edit()->document()->isUndoAvailable()) m_box.undo();
        followSteps();
        return;
    }
    setUndoEnabled(false);
    undoRequest();
}

void Editing::redo()
{
    if (m_multiLevel) {
        if (m_box.edit()->document()->isRedoAvailable()) m_box.redo();
        followSteps();
        return;
    }
    setUndoEnabled(true);
    undoRequest();
}

void Editing::copy()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    QString text = m_box.selText();
    if (text.isEmpty()) return;
#ifndef Q_OS_WIN
    // Other programs here expect LF breaks on the clipboard; pasting gives CR LF back.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    clipboard->setText(text);
}

void Editing::cut()
{
    copy();
    m_box.setSelText(QString());
}

void Editing::paste() { m_box.setSelText(QGuiApplication::clipboard()->text()); }

void Editing::find()
{
    const QString answer =
        m_prompts.input(dialogParent(), QStringLiteral("请输入要查找的文字"), QStringLiteral("查找"), m_box.selText());
    if (answer.isEmpty() || m_box.length() == 0) return;
    const qint64 at = m_box.find(answer, 0);
    if (at < 0) {
        m_prompts.message(dialogParent(), QStringLiteral("未查找到结果"));
        return;
    }
    m_box.select(at, answer.size());
}

void Editing::findNext()
{
    const qint64 n = m_box.selLength();
    if (n == 0) return;
    const QString what = m_box.selText();
    qint64 at = m_box.find(what, m_box.selStart() + n);
    if (at < 0) {
        m_prompts.message(dialogParent(), QStringLiteral("已到文本末尾"));
        at = m_box.find(what, 0);
    }
    if (at >= 0) m_box.select(at, n);
}

void Editing::replace()
{
    const QString answer = m_prompts.input(dialogParent(), QStringLiteral("请输入要替换的文字\r\n替换前先选中替换内容"),
                                           QStringLiteral("替换"), QString());
    if (answer.isEmpty() || m_box.selLength() == 0) return;
    emit replacingAll();
    m_box.replaceAll(m_box.selText(), answer);
}

QString Editing::dateTimeText(const QDateTime& when)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // A date and time value carries no time zone, so its text shows none either.
    QString timeFormat = chinese.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return chinese.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + chinese.toString(when.time(), timeFormat.trimmed());
}

void Editing::insertDateTime(const QDateTime& when) { m_box.setSelText(dateTimeText(when)); }

Editing::StatusFrom Editing::statusFrom() const
{
    const QPlainTextEdit* edit = m_box.edit();
    // The line number follows the wrapping, which follows the width and the font.
    return {m_changes, edit->textCursor().selectionEnd(), m_viewport->width(), edit->font()};
}

void Editing::updateCaretStatus()
{
    m_statusFrom = statusFrom();
    const CaretStatus status = caretStatus(m_box);
    m_lineKnown = status.lineKnown;
    emit caretStatusChanged(status);
}

void Editing::updateSelectionStatus() { emit selectionStatusChanged(selectionStatus(m_box)); }

void Editing::indentIfEmpty()
{
    // The letters that follow belong with it.
    if (m_box.edit()->document()->isEmpty() && m_autoIndent && m_autoIndent()) m_box.setSelTextTypedOn(kIndent);
}

bool Editing::startsCommand(const QKeyEvent* e)
{
    // The first half of a shortcut (Ctrl+O, Alt+F) is no typing and must not leave spaces behind.
    switch (e->key()) {
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: break;
    }
    return e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
}

bool Editing::isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

bool Editing::typesCharacter(const QKeyEvent* e)
{
    // Such a key is bound to no standard command anywhere: they take Ctrl, Alt or Meta, or keys of
    // their own (Insert, Delete, F14 and the like) that type nothing.
    const QString text = e->text();
    return !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !text.isEmpty()
           && text.front().isPrint();
}

Editing::Routed Editing::routed(const QKeyEvent* e)
{
    const QKeyCombination k = e->keyCombination();
    const Qt::KeyboardModifiers mods = k.keyboardModifiers() & ~Qt::KeypadModifier;
    const int key = k.key();
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Z: return Routed::Undo;
        case Qt::Key_Y: return Routed::Redo;
        case Qt::Key_X: return Routed::Cut;
        case Qt::Key_C: return Routed::Copy;
        case Qt::Key_V: return Routed::Paste;
        case Qt::Key_Insert: return Routed::Copy;
        default: break;
        }
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Z) return Routed::Redo;
    if (mods == Qt::ShiftModifier && key == Qt::Key_Delete) return Routed::Cut;
    if (mods == Qt::ShiftModifier && key == Qt::Key_Insert) return Routed::Paste;
    // Asking the platform's bindings for each of these would cost every typed letter five lookups.
    if (typesCharacter(e)) return Routed::None;
    if (e->matches(QKeySequence::Undo)) return Routed::Undo;
    if (e->matches(QKeySequence::Redo)) return Routed::Redo;
    if (e->matches(QKeySequence::Cut)) return Routed::Cut;
    if (e->matches(QKeySequence::Copy)) return Routed::Copy;
    if (e->matches(QKeySequence::Paste)) return Routed::Paste;
    return Routed::None;
}

void Editing::runRouted(Routed r)
{
    // As from the menu: a disabled item does nothing.
    switch (r) {
    case Routed::Undo:
        if (m_undoEnabled) undo();
        break;
    case Routed::Redo:
        if (m_redoEnabled) redo();
        break;
    case Routed::Cut: cut(); break;
    case Routed::Copy: copy(); break;
    case Routed::Paste: paste(); break;
    case Routed::None: break;
    }
}

bool Editing::eventFilter(QObject* watched, QEvent* event)
{
    QPlainTextEdit* edit = m_box.edit();
    if (watched == edit) {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // Keep the editor's clipboard and undo keys for ourselves, whatever the menu's state.
            auto* e = static_cast<QKeyEvent*>(event);
            if (routed(e) != Routed::None) {
                e->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress:
            if (keyPressed(static_cast<QKeyEvent*>(event))) return true;
            break;
        case QEvent::KeyRelease: keyReleased(static_cast<QKeyEvent*>(event)); break;
        case QEvent::FocusOut:
            // The release of a press made here now goes elsewhere; a later lone release must not indent.
            m_enterDown = 0;
            break;
        case QEvent::InputMethod:
            if (inputMethod(static_cast<QInputMethodEvent*>(event))) return true;
            break;
        default: break;
        }
    } else if (watched == m_viewport) {
        // Compared by the pointer kept at start: while the editor is being destroyed its viewport
        // still sends events, and the editor is no scroll area any more.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // After the editor has placed the caret.
            QTimer::singleShot(0, this, &Editing::updateCaretStatus);
            break;
        case QEvent::MouseButtonRelease: updateSelectionStatus(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// True when the press was handled here and must not reach the editor.
bool Editing::keyPressed(QKeyEvent* e)
{
    const Routed r = routed(e);
    if (r != Routed::None) {
        runRouted(r);
        return true;
    }
    // Before the key has its effect, so the first character lands after the indent.
    if (!startsCommand(e)) indentIfEmpty();
    // Only the release of an Enter whose press the text took indents: a dialog closed by
    // the press, or an input method that kept the press to commit its letters, leaves
    // just the release here.
    if (isEnter(e)) {
        m_enterDown = e->key();
        m_changesAtEnter = m_changes;
        m_stepsAtEnter = m_steps;
    }
    // Shift+Enter would be a soft line separator, which the text cannot hold as a break.
    if ((!typesCharacter(e) && e->matches(QKeySequence::InsertLineSeparator))
        || ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers().testFlag(Qt::ShiftModifier))) {
        m_box.setSelText(QStringLiteral("\n"));
        return true;
    }
    return false;
}

void Editing::keyReleased(QKeyEvent* e)
{
    // A held key repeats presses and releases; only the real release counts.
    if (e->isAutoRepeat()) return;
    // A typed key's change step has already shown where the caret is.
    if (!m_lineKnown || statusFrom() != m_statusFrom) updateCaretStatus();
    if (isEnter(e)) {
        const bool pressedHere = m_enterDown == e->key();
        m_enterDown = 0;
        if (pressedHere && m_autoIndent && m_autoIndent()) {
            // One Enter, one step: the new line with its indent, when only the break came between.
            if (m_multiLevel && m_changes == m_changesAtEnter + 1 && m_steps == m_stepsAtEnter + 1)
                m_box.setSelTextInLastStep(kIndent);
            else m_box.setSelText(kIndent);
        }
    }
}

// True when the event was handled here and must not reach the editor again.
bool Editing::inputMethod(QInputMethodEvent* e)
{
    QPlainTextEdit* edit = m_box.edit();
    // Chinese arrives committed by the input method, not as key presses.
    if (!e->commitString().isEmpty()) {
        // With many levels the indent and the word it opens are one step, as with typed letters.
        if (m_multiLevel && edit->document()->isEmpty() && m_autoIndent && m_autoIndent()) {
            QTextCursor step(edit->document());
            step.beginEditBlock();
            indentIfEmpty();
            static_cast<QObject*>(edit)->event(e);
            step.endEditBlock();
            return true;
        }
        indentIfEmpty();
    }
    // The underlined letters of a composition are shown, yet the editor reports them as a
    // change of the text; let it show them, and tell the change steps it was no change.
    // Composing over a selection removes the selection, which is a change.
    if (e->commitString().isEmpty() && e->replacementLength() == 0 && !edit->textCursor().hasSelection()) {
        const QScopedValueRollback<bool> composing(m_composingOnly, true);
        static_cast<QObject*>(edit)->event(e);
        return true;
    }
    return false;
}
