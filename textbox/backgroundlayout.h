#pragma once
// Lays out the blocks whose layout went stale (StaleLayout), so that the line counts the document
// sums in its block tree are those the editor shows: at once up to a block someone asks about, and,
// on the window's editor, a few at a time from the event loop up to a block whose line someone
// asked for and could not have at once. Laying out a whole long chapter on opening would cost most
// of a second for line numbers nobody looks at; what is shown lays itself out as it is painted.
#include "textbox/stalelayout.h"
#include "textbox/textbox.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QAbstractTextDocumentLayout;
class QPlainTextEdit;
class QTextBlock;
class QTextDocument;

class BackgroundLayout : public QObject {
    Q_OBJECT
public:
    // document: the editor's document, brought up to date by its owner. background: whether to lay
    // out in the background (which waits while the editor is hidden and goes on once it shows).
    BackgroundLayout(QPlainTextEdit* edit, std::function<QTextDocument*()> document, bool background);

    // A document of count blocks, none laid out as far as anyone knows.
    void reset(int count);
    // From the document's report of a change that added diff blocks.
    void changed(QTextDocument* doc, int pos, int removed, int added, int diff);

    // Lays out every block up to and including target that may be stale, so that the document's
    // line counts above target, and target's own lines, are those the editor shows.
    void ensureLaidOut(const QTextBlock& target);
    // Lays out target, and the blocks above it as ensureLaidOut does when they hold no more than
    // kStepBudget characters still to lay out. Otherwise, on a shown editor whose background
    // layout gets there soon (laidOutSome tells), those are left to it and the answer is false.
    bool ensureLaidOutSoon(const QTextBlock& target);

    // Characters a single step lays out above the caret at most: about 25 ms of Chinese here, so
    // that an ordinary chapter has its line number at once even right after it opens.
    static constexpr qint64 kStepBudget = 16 * TextBox::kPieceLength;

signals:
    // The background layout laid out another stretch.
    void laidOutSome();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lays out target with the document's present look and width; a change of either makes every
    // block stale.
    void layOutTarget(QTextDocument* doc, QAbstractTextDocumentLayout* layout, const QTextBlock& target);
    static bool layOut(QAbstractTextDocumentLayout* layout, const QTextBlock& b);
    void markAll(int count);
    void schedule();
    bool wantedStale() const { return m_stale.staleUpTo(m_wanted); }
    // One slice: blocks from the first stale one on, up to the wanted one, for a few milliseconds.
    void layOutSome();

    static constexpr int kSliceMs = 8;

    QPlainTextEdit* m_edit;
    std::function<QTextDocument*()> m_document;
    bool m_background;
    StaleLayout m_stale;
    QTimer m_timer;
    // The last block the background layout works up to; -1 when nobody waits for one.
    int m_wanted = -1;
};
