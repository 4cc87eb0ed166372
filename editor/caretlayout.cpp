#include "editor/caretlayout.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

// A child of the document, so that its cursors go before the document does.
CaretLayout::CaretLayout(QPlainTextEdit* edit) : QObject(edit->document()), m_edit(edit)
{
    connect(edit, &QPlainTextEdit::cursorPositionChanged, this, &CaretLayout::schedule);
    // Typing changes a paragraph's length, and joining paragraphs their layouts, without always
    // moving the caret.
    connect(edit->document(), &QTextDocument::contentsChanged, this, &CaretLayout::schedule);
    // Scrolling and resizing change the paragraphs on screen.
    connect(edit->verticalScrollBar(), &QScrollBar::valueChanged, this, &CaretLayout::schedule);
    edit->viewport()->installEventFilter(this);
    schedule();
}

bool CaretLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) schedule();
    return QObject::eventFilter(watched, event);
}

void CaretLayout::schedule()
{
    if (m_scheduled) return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scheduled = false;
            follow();
        },
        Qt::QueuedConnection);
}

void CaretLayout::follow()
{
    const QTextBlock caret = m_edit->textCursor().block();
    QList<QTextBlock> wanted;
    const auto want = [&wanted](const QTextBlock& b) {
        if (b.isValid() && b.length() <= kMaxKeptLength && !wanted.contains(b)) wanted.append(b);
    };
    for (const QTextBlock& b : {caret.previous(), caret, caret.next()}) want(b);
    // The paragraphs on screen, which a change above them or a scroll repaints.
    if (m_edit->isVisible()) {
        const QRect shown = m_edit->viewport()->rect();
        QTextBlock b = m_edit->cursorForPosition(shown.topLeft()).block();
        const QTextBlock last = m_edit->cursorForPosition(shown.bottomRight()).block();
        for (int n = 0; b.isValid() && n < kMaxShown; b = b.next(), ++n) {
            want(b);
            if (b == last) break;
        }
    }

    bool same = wanted.size() == m_kept.size();
    for (qsizetype i = 0; same && i < wanted.size(); ++i)
        same = m_kept.at(i).block() == wanted.at(i) && wanted.at(i).layout()->cacheEnabled();
    if (same) return;

    // A paragraph kept before may since have been joined to another; that one only goes back to
    // Qt's default. Glyphs let go are dropped at the paragraph's next drawing.
    for (const QTextCursor& c : std::as_const(m_kept))
        if (const QTextBlock b = c.block(); b.isValid() && !wanted.contains(b)) b.layout()->setCacheEnabled(false);
    m_kept.clear();
    for (const QTextBlock& b : std::as_const(wanted)) {
        b.layout()->setCacheEnabled(true);
        m_kept.append(QTextCursor(b));
    }
}
