/*
 * Keeps running zi and hanzi counts for a QTextDocument without recounting the whole text on each
 * edit. The constructor counts every block once. Each contentsChange then recounts only the blocks
 * that changed, patches their entries in ParagraphCounts, and adds the difference to both m_total
 * and m_sinceTake; take() hands out m_sinceTake and clears it. ParagraphCounts is a gap buffer:
 * logical entries sit before m_gapStart and after m_gapEnd, and operator[] steps over the gap.
 */
#include "stats/livecount.h"

#include "editor/wordcount.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {
// The two countZi calls fill zi first, then hanzi, matching the field order of ZiCounts.
ZiCounts countOf(QStringView text) { return {countZi(text, false), countZi(text, true)}; }

// A stretch short enough to read character by character.
constexpr int kShortStretch = 64;
} // namespace

LiveCount::LiveCount(QTextDocument* document, QObject* parent) : QObject(parent), m_document(document)
{
    recountAll();
    // recountAll adds the whole text to m_sinceTake, and this clears it so the text already
    // present is not reported as written.
    m_sinceTake = {};
    connect(document, &QTextDocument::contentsChange, this, &LiveCount::contentsChange);
}

void LiveCount::ParagraphCounts::assign(std::vector<ZiCounts> items)
{
    m_items = std::move(items);
    // The gap starts empty, at the end of the buffer.
    m_gapStart = m_gapEnd = m_items.size();
}

void LiveCount::ParagraphCounts::moveGap(size_t to)
{
    const auto items = m_items.begin();
    if (to < m_gapStart) {
        const size_t n = m_gapStart - to;
        // Moving left, the n entries from to up to gapStart shift so they end at gapEnd. With gap
        // 5..8 and to 3, entries 3 and 4 go to 6 and 7, and the gap becomes 3..6.
        std::move_backward(items + qsizetype(to), items + qsizetype(m_gapStart), items + qsizetype(m_gapEnd));
        m_gapStart -= n;
        m_gapEnd -= n;
    } else if (to > m_gapStart) {
        const size_t n = to - m_gapStart;
        // Moving right, the n entries just after the gap slide down to its start.
        std::move(items + qsizetype(m_gapEnd), items + qsizetype(m_gapEnd + n), items + qsizetype(m_gapStart));
        m_gapStart += n;
        m_gapEnd += n;
    }
}

void LiveCount::ParagraphCounts::replace(size_t at, size_t count, const std::vector<ZiCounts>& items)
{
    moveGap(at);
    // Widening the gap over count entries drops the replaced paragraphs.
    m_gapEnd += count;
    if (items.size() > gap()) {
        // A new buffer with room to spare for the paragraphs still to come.
        const size_t room = items.size() + std::max<size_t>(64, size() / 8);
        std::vector<ZiCounts> grown(size() + room);
        std::copy(m_items.begin(), m_items.begin() + qsizetype(m_gapStart), grown.begin());
        // The entries after the gap go to the end of the new buffer, so the whole room lies
        // between the two halves.
        std::copy(m_items.begin() + qsizetype(m_gapEnd), m_items.end(), grown.begin() + qsizetype(m_gapStart + room));
        m_gapEnd = m_gapStart + room;
        m_items.swap(grown);
    }
    std::copy(items.begin(), items.end(), m_items.begin() + qsizetype(m_gapStart));
    m_gapStart += items.size();
}

ZiCounts LiveCount::take()
{
    const ZiCounts out = m_sinceTake;
    m_sinceTake = {};
    return out;
}

void LiveCount::recountAll()
{
    const ZiCounts before = m_total;
    std::vector<ZiCounts> counts;
    counts.reserve(size_t(m_document->blockCount()));
    m_total = {};
    for (QTextBlock b = m_document->begin(); b.isValid(); b = b.next()) {
        const ZiCounts c = countOf(b.text());
        counts.push_back(c);
        m_total.zi += c.zi;
        m_total.hanzi += c.hanzi;
    }
    m_blocks.assign(std::move(counts));
    // The full recount still adds its net change to m_sinceTake, so a fallback recount loses no
    // writing.
    m_sinceTake.zi += m_total.zi - before.zi;
    m_sinceTake.hanzi += m_total.hanzi - before.hanzi;
}

void LiveCount::contentsChange(int position, int charsRemoved, int charsAdded)
{
    const int newCount = m_document->blockCount();
    const QTextBlock first = m_document->findBlock(position);
    // If the position is outside the document or there are no counts to patch yet, everything is
    // counted again.
    if (!first.isValid() || m_blocks.size() == 0) {
        recountAll();
        return;
    }
    const int b0 = first.blockNumber();
    // The block holding the end of the added text is the last one touched. When that position lies
    // past the end, the last block is used.
    const QTextBlock lastBlock = m_document->findBlock(position + charsAdded);
    const int b1 = lastBlock.isValid() ? lastBlock.blockNumber() : newCount - 1;
    // The paragraphs b0..b1 now stand where oldSpan paragraphs stood.
    const long oldSpan = long(b1 - b0 + 1) + long(m_blocks.size()) - newCount;
    // A span that cannot fit the stored counts means they are out of step, so the whole text is
    // recounted.
    if (oldSpan < 1 || size_t(b0) + size_t(oldSpan) > m_blocks.size()) {
        recountAll();
        return;
    }
    ZiCounts before;
    for (long i = b0; i < b0 + oldSpan; ++i) {
        before.zi += m_blocks[size_t(i)].zi;
        before.hanzi += m_blocks[size_t(i)].hanzi;
    }
    std::vector<ZiCounts> now;
    now.reserve(size_t(b1 - b0 + 1));
    // The fast path applies when nothing was removed and at most kShortStretch characters were
    // added in one block. It counts only the typed characters and adds them to the old count in
    // before.
    if (charsRemoved == 0 && b0 == b1 && charsAdded <= kShortStretch) {
        // Typing: the paragraph's count grows by what was typed.
        QString typed;
        typed.reserve(charsAdded);
        for (int i = 0; i < charsAdded; ++i) typed.append(m_document->characterAt(position + i));
        const ZiCounts add = countOf(typed);
        now.push_back({before.zi + add.zi, before.hanzi + add.hanzi});
    } else {
        for (QTextBlock b = first; b.isValid() && b.blockNumber() <= b1; b = b.next()) now.push_back(countOf(b.text()));
    }
    ZiCounts after;
    for (const ZiCounts& c : now) {
        after.zi += c.zi;
        after.hanzi += c.hanzi;
    }
    // When the block count is unchanged, entries are overwritten through operator[] and the gap
    // does not move.
    if (long(now.size()) == oldSpan) {
        // Typing within paragraphs: the counts change where they are, and the gap stays.
        for (size_t i = 0; i < now.size(); ++i) m_blocks[size_t(b0) + i] = now[i];
    } else {
        m_blocks.replace(size_t(b0), size_t(oldSpan), now);
    }
    // The same difference goes into both the running total and the amount not yet taken.
    m_total.zi += after.zi - before.zi;
    m_total.hanzi += after.hanzi - before.hanzi;
    m_sinceTake.zi += after.zi - before.zi;
    m_sinceTake.hanzi += after.hanzi - before.hanzi;
}
