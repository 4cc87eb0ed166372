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

QList<TextMark> MarkLayer::marksOf(const QString& text, qsizetype offset, int blockLength) const
{
    QList<TextMark> out;
    for (int s = 0; s < int(m_sources.size()); ++s) {
        for (TextMark m : m_sources[s].source(text)) {
            // Only the part within this block; a mark across the border of two blocks shows in both.
            const qsizetype from = std::max<qsizetype>(m.start, offset);
            const qsizetype to = std::min<qsizetype>(m.start + m.length, offset + blockLength);
            if (from >= to) continue;
            m.start = from - offset;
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
    const TextBox::LineAround line = TextBox::lineAround(currentBlock(), m_reach);
    for (const TextMark& m : marksOf(line.text(), line.ownAt(), int(text.size())))
        setFormat(int(m.start), int(m.length), m.format);
    // No block state is set here: the text box keeps its own mark of the blocks it knows in them.
}

void MarkLayer::changed(int position, int, int added)
{
    if (m_sources.empty() || !document()) return;
    // A change near either edge of a block shown as a piece of a longer line can make or break a
    // mark across into the blocks beside it, which see reach characters of it; the highlighter
    // itself only looks at the blocks the change touched.
    QList<int> others;
    const QTextBlock first = document()->findBlock(position);
    const QTextBlock last = document()->findBlock(position + added);
    const TextBox::LineAround before = TextBox::lineAround(first, m_reach);
    const qsizetype from = before.indexOf(position);
    for (int i = 0; i < before.own; ++i) {
        const TextBox::LineAround::Part& p = before.parts[i];
        if (from - (p.at + p.to - p.from) < m_reach) others.append(p.block.blockNumber());
    }
    // A change within one block, as a keystroke is, asks for its line once.
    const TextBox::LineAround lastLine = last == first ? TextBox::LineAround() : TextBox::lineAround(last, m_reach);
    const TextBox::LineAround& after = last == first ? before : lastLine;
    const qsizetype to = after.indexOf(position + added);
    for (int i = after.own + 1; i < after.parts.size(); ++i)
        if (after.parts[i].at - to < m_reach) others.append(after.parts[i].block.blockNumber());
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
    const TextBox::LineAround line = TextBox::lineAround(block, m_reach);
    const qsizetype offset = line.ownAt();
    const qsizetype blockLength = block.length() - 1;
    const QString text = line.text();
    for (int s = 0; s < int(m_sources.size()); ++s) {
        for (TextMark m : m_sources[s].source(text)) {
            if (m.start + m.length <= offset || m.start >= offset + blockLength) continue;
            const int from = line.positionOf(m.start);
            const int to = line.positionOf(m.start + m.length - 1) + 1;
            if (position < from || position >= to) continue;
            m.start = from;
            m.length = to - from;
            m.source = s;
            out.append(m);
        }
    }
    return out;
}

void MarkLayer::showTipsOn(QPlainTextEdit* edit)
{
    m_tipEdit = edit;
    m_page = page();
    edit->viewport()->installEventFilter(this);
}

QColor MarkLayer::page() const
{
    return m_tipEdit ? m_tipEdit->viewport()->palette().color(QPalette::Base) : QColor(Qt::white);
}

bool MarkLayer::eventFilter(QObject* watched, QEvent* event)
{
    // A new page colour (a look, the background colour, a light or dark palette): the marks' colours
    // are chosen for it again.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && m_tipEdit
        && watched == m_tipEdit->viewport() && page() != m_page) {
        m_page = page();
        refresh();
    }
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
