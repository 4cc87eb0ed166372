#pragma once
// Keeps the shaped glyphs of the paragraph that holds the caret. Qt drops a paragraph's glyphs after
// each layout and drawing, so every keystroke, repaint and caret blink shaped the paragraph being
// typed in anew, Chinese through font fallback each time. Only that one paragraph keeps them, and
// only while it is of ordinary length, so memory stays as it was however long the chapter is.
#include <QObject>
#include <QTextCursor>

class QPlainTextEdit;

class CaretLayout : public QObject {
public:
    // Paragraphs longer than this keep Qt's own behaviour.
    static constexpr int kMaxKeptLength = 20000;

    explicit CaretLayout(QPlainTextEdit* edit);

private:
    void follow();

    QPlainTextEdit* m_edit;
    // At the start of the paragraph kept; it moves with edits made before it.
    QTextCursor m_kept;
};
