#pragma once
// Keeps the shaped glyphs of the paragraph that holds the caret, of the paragraphs on either side
// of it, and of the paragraphs on screen. Qt drops a paragraph's glyphs after each layout and drawing, so every
// keystroke, repaint and caret blink shaped the paragraph being typed in anew, Chinese through font fallback each time;
// the repaint of a paragraph reaches a pixel into each neighbour, which then was shaped whole as well; a change that
// moves the lines below it repaints every paragraph on screen. Only these paragraphs keep their glyphs, and only while
// they are of ordinary length, so memory stays as it was however long the chapter is.
#include <QList>
#include <QObject>
#include <QTextCursor>

class QPlainTextEdit;

class CaretLayout : public QObject {
public:
    // Paragraphs longer than this keep Qt's own behaviour.
    static constexpr int kMaxKeptLength = 20000;

    // Paragraphs on screen kept at most (a screen of one-character paragraphs in a tiny font).
    static constexpr int kMaxShown = 400;

    explicit CaretLayout(QPlainTextEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs from the event loop: the signals come in the middle of document operations (emptying
    // the document among them), where a cursor must be neither made nor let go.
    void schedule();
    void follow();

    QPlainTextEdit* m_edit;
    bool m_scheduled = false;
    // At the start of each paragraph kept; they move with edits made before them.
    QList<QTextCursor> m_kept;
};
