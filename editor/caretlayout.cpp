#include "editor/caretlayout.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

CaretLayout::CaretLayout(QPlainTextEdit* edit) : QObject(edit), m_edit(edit)
{
    connect(edit, &QPlainTextEdit::cursorPositionChanged, this, &CaretLayout::follow);
    // Typing changes the paragraph's length, and joining paragraphs its layout, without always
    // moving the caret.
    connect(edit->document(), &QTextDocument::contentsChanged, this, &CaretLayout::follow);
    follow();
}

void CaretLayout::follow()
{
    const QTextBlock block = m_edit->textCursor().block();
    const bool keep = block.isValid() && block.length() <= kMaxKeptLength;
    const QTextBlock kept = m_kept.isNull() ? QTextBlock() : m_kept.block();
    if (keep && kept == block && block.layout()->cacheEnabled()) return;
    // The paragraph kept before may since have been joined to another; that one only goes back to
    // Qt's default. Its glyphs go at its next drawing.
    if (kept.isValid()) kept.layout()->setCacheEnabled(false);
    m_kept = QTextCursor();
    if (!keep) return;
    m_kept = QTextCursor(block);
    block.layout()->setCacheEnabled(true);
}
