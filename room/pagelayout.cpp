#include "room/pagelayout.h"

#include "textbox/textbox.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <utility>

PageLayout::PageLayout(QTextDocument* document) : QPlainTextDocumentLayout(document)
{
    // Before any highlighter hears of a change: the block still has the lines it had.
    connect(document, &QTextDocument::contentsChange, this, [this](int from, int, int) {
        const QTextBlock block = this->document()->findBlock(from);
        m_heightBefore = block.isValid() && block.layout()->lineCount() > 0 ? blockBoundingRect(block).height() : -1;
        m_heightBlock = block.blockNumber();
    });
}

void PageLayout::setSpacing(double lineFactor, double paragraphLines, int indentChars, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const double factor = qBound(1.0, lineFactor, 3.0);
    const qreal paragraph = qMax(0.0, paragraphLines);
    const qreal indent = qMax(0, indentChars) * metrics.horizontalAdvance(QChar(0x6C49));
    if (factor == m_factor && paragraph == m_paragraph && indent == m_indent) return;
    m_factor = factor;
    m_paragraph = paragraph;
    m_indent = indent;
    // Every block again, as a new width does: each is laid out when next asked for.
    requestUpdate();
    documentChanged(0, 0, document()->characterCount());
}

QPointF PageLayout::firstLineAt(const QTextBlock& block, qreal lineHeight) const
{
    // Measured on the line itself: a fallback face for Chinese is often taller than the font.
    // A block that goes on a line begun above it is no paragraph of its own.
    const bool piece = !TextBox::lineAround(block, 0).startsLine;
    const qreal lead = (m_factor - 1.0) * lineHeight;
    return {document()->documentMargin() + (piece ? 0 : m_indent), lead + (piece ? 0 : m_paragraph * lineHeight)};
}

bool PageLayout::isLaidOut(const QTextBlock& block) const
{
    const QTextLayout* tl = block.layout();
    if (!tl || tl->lineCount() == 0) return false;
    const QTextLine line = tl->lineAt(0);
    return line.position() == firstLineAt(block, line.height());
}

bool PageLayout::layOut(const QTextBlock& block) const
{
    QTextLayout* tl = block.layout();
    // The width Qt gives lines is its own to know: its layout of the block tells it.
    if (tl->lineCount() == 0) const_cast<PageLayout*>(this)->ensureBlockLayout(block);
    if (tl->lineCount() == 0) return false;
    const int before = block.lineCount();
    const qreal margin = document()->documentMargin();
    const QTextLine firstLine = tl->lineAt(0);
    const qreal available = firstLine.width() + (firstLine.position().x() - margin);
    const QPointF first = firstLineAt(block, 0);
    tl->setTextOption(document()->defaultTextOption());
    tl->beginLayout();
    int lines = 0;
    for (;;) {
        QTextLine line = tl->createLine();
        if (!line.isValid()) break;
        line.setLeadingIncluded(true);
        line.setLineWidth(qMax<qreal>(1, available - (lines == 0 ? first.x() - margin : 0)));
        ++lines;
    }
    // Placed once their heights are known.
    qreal y = lines > 0 ? firstLineAt(block, tl->lineAt(0).height()).y() : 0;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = tl->lineAt(i);
        line.setPosition(QPointF(i == 0 ? first.x() : margin, y));
        y += line.height() * m_factor;
    }
    tl->endLayout();
    QTextBlock b = block;
    b.setLineCount(block.isVisible() ? lines : 0);
    return lines != before;
}

QRectF PageLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (!isPlain() && block.isValid() && !isLaidOut(block)) layOut(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void PageLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    const QTextDocument* doc = document();
    // Qt counts the text from `from` on, as long as what was removed and what was added together,
    // as changed. A highlighter's formats set during an edit come as the whole block removed and
    // added, so Qt takes the blocks after it for changed too and lays them out again on every
    // keystroke. When no block came or went and the text now in the range lies in one block whose
    // lines went with its old formats, that block is all that changed: laid out once, it repaints
    // alone when its height stayed, else the view repaints as Qt would have it.
    const int blocks = doc->blockCount();
    const bool sameBlocks = blocks == m_blockCount;
    m_blockCount = blocks;
    const qreal heightBefore = std::exchange(m_heightBefore, -1);
    if (charsRemoved > 0 && sameBlocks) {
        const QTextBlock block = doc->findBlock(from);
        if (block.isValid() && block.layout()->lineCount() == 0
            && block == doc->findBlock(from + qMax(charsAdded, 1) - 1)) {
            // As Qt does for a change inside one block, laid out once.
            if (heightBefore >= 0 && block.blockNumber() == m_heightBlock) {
                const int lines = block.lineCount();
                if (blockBoundingRect(block).height() == heightBefore) {
                    emit updateBlock(block);
                    return;
                }
                if (block.lineCount() != lines) emit documentSizeChanged(documentSize());
            }
            emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
            return;
        }
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    if (isPlain()) return;
    // Qt's layout has just laid out the changed blocks its own way: again with the spacing.
    QTextBlock b = doc->findBlock(from);
    const QTextBlock last = doc->findBlock(qMax(0, from + charsAdded - 1));
    bool linesChanged = false;
    // Only blocks Qt laid out: the rest are laid out when asked for.
    for (; b.isValid(); b = b.next()) {
        if (b.layout()->lineCount() > 0 && !isLaidOut(b)) linesChanged |= layOut(b);
        if (b == last || b.blockNumber() > last.blockNumber()) break;
    }
    if (linesChanged) emit documentSizeChanged(documentSize());
}
