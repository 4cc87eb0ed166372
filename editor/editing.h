#pragma once
// The editing commands on the manuscript text box: undo and redo with their menu states (the text
// box's single level, or, when switched on, as many steps as the editor keeps), clipboard, find, find next, replace,
// date and time, auto-indent, and the caret status the status bar shows. It watches the box's key, mouse and
// input-method events (as event filter) so that the editor's own keys run these same commands. Owns no widgets.
#include "editor/caretstatus.h"
#include "textbox/textbox.h"

#include <QFont>
#include <QObject>

#include <functional>

class Prompts;
class QDateTime;
class QInputMethodEvent;
class QKeyEvent;

class Editing : public QObject {
    Q_OBJECT
public:
    // autoIndent reads the check mark of the auto-indent menu item, where that flag lives.
    Editing(TextBox box, Prompts& prompts, std::function<bool()> autoIndent, QObject* parent = nullptr);

    // Single level: exactly one of undo and redo is enabled, undo at start, then whichever was not
    // used last. Multi-level: each is enabled while the editor has a step for it.
    bool undoEnabled() const { return m_undoEnabled; }
    bool redoEnabled() const { return m_redoEnabled; }
    void undo();
    void redo();
    // Ordinary undo and redo instead of the single level; switching either way starts the states
    // afresh.
    void setMultiLevel(bool on);
    bool multiLevel() const { return m_multiLevel; }
    void cut();
    void copy();
    void paste();
    void find();
    void findNext();
    void replace();
    void insertDateTime(const QDateTime& when);
    // The short date and long time as they are inserted.
    static QString dateTimeText(const QDateTime& when);

    // True while the editor reports a change that only shows an input method's composition; the
    // text itself is as it was.
    bool composingOnly() const { return m_composingOnly; }

    // Recomputes panels 1 and 3 (caretStatusChanged).
    void updateCaretStatus();
    // Panel 2 (selectionStatusChanged).
    void updateSelectionStatus();

signals:
    // The whole text is about to be replaced at once.
    void replacingAll();
    void undoStateChanged(bool undoEnabled, bool redoEnabled);
    void caretStatusChanged(const CaretStatus& status);
    void selectionStatusChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Routed { None, Undo, Redo, Cut, Copy, Paste };
    bool keyPressed(QKeyEvent* e);
    void keyReleased(QKeyEvent* e);
    bool inputMethod(QInputMethodEvent* e);
    static Routed routed(const QKeyEvent* e);
    // The key types a printable character, with no Ctrl, Alt or Meta held.
    static bool typesCharacter(const QKeyEvent* e);
    void runRouted(Routed r);
    // The text box's one undo request: it reverts the latest change, and reverts that revert when
    // asked again before anything else changes.
    void undoRequest();
    void setUndoEnabled(bool enabled);
    // Multi-level: the states follow the editor's steps.
    void followSteps();
    void setStates(bool undoEnabled, bool redoEnabled);
    void indentIfEmpty();
    // Modifier keys and keys held with Ctrl or Alt, which start commands rather than type.
    static bool startsCommand(const QKeyEvent* e);
    static bool isEnter(const QKeyEvent* e);
    QWidget* dialogParent() const;

    TextBox m_box;
    QWidget* m_viewport = nullptr;
    Prompts& m_prompts;
    std::function<bool()> m_autoIndent;
    bool m_multiLevel = false;
    bool m_undoEnabled = true;
    bool m_redoEnabled = false;
    bool m_lastRequestUndid = false;
    bool m_inUndoRequest = false;
    // The Enter key whose press the text box took and whose release is still to come; 0 when none.
    int m_enterDown = 0;
    // Steps the editor has added so far, and changes and steps when that Enter went down: its
    // release's indent joins the step of the break when nothing else came between.
    quint64 m_steps = 0;
    quint64 m_changesAtEnter = 0;
    quint64 m_stepsAtEnter = 0;
    bool m_composingOnly = false;
    // The last caret status had its line number.
    bool m_lineKnown = true;
    // What the last caret status was worked out from: a key's release after its change step finds
    // the same and shows nothing new.
    struct StatusFrom {
        quint64 changes = 0;
        int selEnd = -1; // in the editor's positions
        int width = -1;
        QFont font;
        bool operator==(const StatusFrom&) const = default;
    };
    StatusFrom statusFrom() const;
    // Changes of the text so far.
    quint64 m_changes = 0;
    StatusFrom m_statusFrom;
};
