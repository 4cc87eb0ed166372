#pragma once
// Who made the change the document is reporting: the author (a new step to undo, or any change of
// a document that keeps none), the undo or redo command, or the text box itself. The breaks between
// pieces are kept by it: a break the author types is a line break, one that undo brings back is as
// it was, and one the text box makes is its own.
class QPlainTextEdit;
class QTextDocument;

class EditOrigin {
public:
    // The text box's own edits, for as long as one lives.
    class Own {
    public:
        explicit Own(EditOrigin& origin) : m_origin(origin) { ++m_origin.m_own; }
        ~Own() { --m_origin.m_own; }
        Own(const Own&) = delete;
        Own& operator=(const Own&) = delete;

    private:
        EditOrigin& m_origin;
    };

    // Runs the editor's undo or redo: what it brings back is taken as it was.
    void undoOrRedo(QPlainTextEdit* edit, bool redo);
    // The document added a step to undo (QTextDocument::undoCommandAdded).
    void stepAdded() { m_stepAdded = true; }
    // Forgets the step added by an edit of the text box's own inside the author's.
    void forgetStep() { m_stepAdded = false; }
    // Whether the change being reported is a new edit (not an undo or redo), and forgets the step.
    bool takeNewEdit(const QTextDocument* doc);

    bool own() const { return m_own > 0; }
    bool undoing() const { return m_undoing; }

private:
    int m_own = 0;
    bool m_undoing = false;
    // A new undo step came since the last change: the change was made, not undone or redone.
    bool m_stepAdded = false;
};
