#include "editor/marks.h"

#include "textbox/textbox.h"

#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

MarkLayer::MarkLayer(QTextDocument* document) : QSyntaxHighlighter(document)
{
    connect(document, &QTextDocument::contentsChange, this, &MarkLayer::changed);
}

MarkLayer::~MarkLayer()
{
    // The highlighter's own end tells the document once more; by then this part of it is gone.
    if (QTextDocument* d = document()) disconnect(d, nullptr, this, nullptr);
}

int MarkLayer::addSource(Source source, int reach)
{
    m_sources.push_back({std::move(source), reach});
    m_reach = std::max(m_reach, reach);
    refresh();
    return int(m_sources.size()) - 1;
}

void MarkLayer::refresh()
{
    if (!document()) return;
    // Qt reports formats set outside a change of the text as a change of the text; the text box
    // and the manuscript must not take new marks for an edit of the author's.
    const QSignalBlocker quiet(document());
    rehighlight();
}

MarkLayer::Window MarkLayer::windowOf(const QTextBlock& block) const
{
    Window w;
    w.position = block.position();
    const QString own = block.text();
    if (TextBox::isPieceBreak(block)) {
        const QString before = block.previous().text();
        w.text = before.right(m_reach);
        // Never half a surrogate pair at the edge.
        if (!w.text.isEmpty() && w.text.front().isLowSurrogate()) w.text.remove(0, 1);
        w.before = block.previous().position() + int(before.size() - w.text.size());
    }
    w.offset = int(w.text.size());
    w.blockLength = int(own.size());
    w.text += own;
    const QTextBlock next = block.next();
    w.after = next.isValid() ? next.position() : w.position + w.blockLength;
    if (TextBox::isPieceBreak(next)) {
        QString after = next.text().left(m_reach);
        if (!after.isEmpty() && after.back().isHighSurrogate()) after.chop(1);
        w.text += after;
    }
    return w;
}

QList<TextMark> MarkLayer::marksOf(const Window& window, int blockLength) const
{
    QList<TextMark> out;
    for (int s = 0; s < int(m_sources.size()); ++s) {
        for (TextMark m : m_sources[s].source(window.text)) {
            // Only the part within this block; a mark across a piece break shows in both blocks.
            const qsizetype from = std::max<qsizetype>(m.start, window.offset);
            const qsizetype to = std::min<qsizetype>(m.start + m.length, window.offset + blockLength);
            if (from >= to) continue;
            m.start = from - window.offset;
            m.length = to - from;
            m.source = s;
            out.append(m);
        }
    }
    return out;
}

void MarkLayer::highlightBlock(const QString& text)
{
    if (m_sources.empty()) return;
    const QTextBlock block = currentBlock();
    const Window window = windowOf(block);
    for (const TextMark& m : marksOf(window, int(text.size()))) setFormat(int(m.start), int(m.length), m.format);
    // No block state is set here: the text box keeps its own mark of the blocks it knows in them.
}

void MarkLayer::changed(int position, int, int added)
{
    if (m_sources.empty() || !document()) return;
    // A change near either edge of a piece can make or break a mark across into the piece beside
    // it; the highlighter itself only looks at the blocks the change touched.
    const QTextBlock first = document()->findBlock(position);
    const QTextBlock last = document()->findBlock(position + added);
    QList<int> others;
    if (TextBox::isPieceBreak(first) && position - first.position() < m_reach) others.append(first.blockNumber() - 1);
    if (last.isValid() && TextBox::isPieceBreak(last.next())
        && last.position() + last.length() - 1 - (position + added) < m_reach)
        others.append(last.blockNumber() + 1);
    if (others.isEmpty()) return;
    QTimer::singleShot(0, this, [this, others] {
        const QSignalBlocker quiet(document());
        for (const int n : others) {
            const QTextBlock b = document()->findBlockByNumber(n);
            if (b.isValid()) rehighlightBlock(b);
        }
    });
}

QList<TextMark> MarkLayer::marksAt(int position) const
{
    QList<TextMark> out;
    if (!document()) return out;
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid()) return out;
    const Window window = windowOf(block);
    for (int s = 0; s < int(m_sources.size()); ++s) {
        for (TextMark m : m_sources[s].source(window.text)) {
            if (m.start + m.length <= window.offset || m.start >= window.offset + window.blockLength) continue;
            const int from = window.positionOf(m.start);
            const int to = window.positionOf(m.start + m.length - 1) + 1;
            if (position < from || position >= to) continue;
            m.start = from;
            m.length = to - from;
            m.source = s;
            out.append(m);
        }
    }
    return out;
}

int MarkLayer::Window::positionOf(qsizetype i) const
{
    if (i < offset) return before + int(i);
    if (i < offset + blockLength) return position + int(i - offset);
    return after + int(i - offset - blockLength);
}

void MarkLayer::showTipsOn(QPlainTextEdit* edit)
{
    m_tipEdit = edit;
    edit->viewport()->installEventFilter(this);
}

bool MarkLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || !m_tipEdit || watched != m_tipEdit->viewport())
        return QSyntaxHighlighter::eventFilter(watched, event);
    auto* help = static_cast<QHelpEvent*>(event);
    QStringList tips;
    for (const TextMark& m : marksAt(m_tipEdit->cursorForPosition(help->pos()).position()))
        if (!m.tip.isEmpty()) tips.append(m.tip);
    if (tips.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tips.join(QLatin1Char('\n')), m_tipEdit->viewport());
    return true;
}
