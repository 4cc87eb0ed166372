/*
 * Sets m_undoing around the editor's undo or redo, and reads m_stepAdded to tell new edits from
 * replayed ones.
 */
#include "textbox/editorigin.h"

#include <QPlainTextEdit>
#include <QTextDocument>

void EditOrigin::undoOrRedo(QPlainTextEdit* edit, bool redo)
{
    m_undoing = true;
    m_stepAdded = false;
    if (redo) edit->redo();
    else edit->undo();
    m_undoing = false;
}

bool EditOrigin::takeNewEdit(const QTextDocument* doc)
{
    const bool made = m_stepAdded || !doc->isUndoRedoEnabled();
    m_stepAdded = false;
    return made;
}
