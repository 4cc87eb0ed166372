/*
 * Keeps the stale blocks as sorted, disjoint ranges of block numbers. changed merges the change's
 * own range with every range it overlaps, shifts the ranges below it by diff, then sorts, clips
 * and joins them again. lookChanged and widthChanged each report a difference once and then
 * remember the new value. takeUpTo hands the front range out piece by piece, so stale blocks are
 * taken in document order.
 */
#include "textbox/stalelayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

void StaleLayout::reset(int count)
{
    m_look = Look();
    m_lineWidth = -1;
    markAll(count);
}

void StaleLayout::markAll(int count)
{
    m_ranges.clear();
    // A single range over every block.
    m_ranges.push_back({0, count - 1});
}

void StaleLayout::changed(const QTextDocument* doc, int pos, int removed, int added, int diff)
{
    const int count = doc->blockCount();
    const int end = doc->characterCount();
    const int first = doc->findBlock(std::clamp(pos, 0, end - 1)).blockNumber();
    // Like the layout itself: a change reaching the end makes every block to the end stale.
    const int far = pos + removed + added - 1;
    // Otherwise the block holding the later of far and pos + added, never one above first.
    const int last =
        far >= end - 1 ? count - 1 : std::max(doc->findBlock(std::max(far, pos + added)).blockNumber(), first);
    const int oldLast = last - diff; // in the numbering before the change
    std::vector<Range> next;
    next.reserve(m_ranges.size() + 1);
    Range merged{first, last};
    for (const Range& r : m_ranges) {
        // Three cases: a range wholly above the change keeps its numbers, one wholly below it
        // moves by diff, and one that overlaps it is folded into merged.
        if (r.last < first) next.push_back(r);
        else if (r.first > oldLast) next.push_back({r.first + diff, r.last + diff});
        else merged = {std::min(merged.first, r.first), std::max(merged.last, r.last + diff)};
    }
    next.push_back(merged);
    // merged went in last, so the list is sorted again before joining.
    std::sort(next.begin(), next.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
    m_ranges.clear();
    for (const Range& r : next) {
        // Clipped to today's blocks; a range that shifting or clipping left empty is dropped.
        const int lo = std::max(r.first, 0);
        const int hi = std::min(r.last, count - 1);
        if (lo > hi) continue;
        // Touching ranges join as well: {2, 4} and {5, 7} become {2, 7}.
        if (!m_ranges.empty() && lo <= m_ranges.back().last + 1)
            m_ranges.back().last = std::max(m_ranges.back().last, hi);
        else m_ranges.push_back({lo, hi});
    }
}

bool StaleLayout::lookChanged(const QTextDocument* doc)
{
    const QTextOption o = doc->defaultTextOption();
    // After reset the stored wrap is -1, which no real wrap mode equals, so the first call always
    // reports a change.
    const Look look{doc->defaultFont(), int(o.wrapMode()), o.tabStopDistance(), int(o.flags()), doc->documentMargin()};
    if (look == m_look) return false;
    m_look = look;
    return true;
}

bool StaleLayout::widthChanged(qreal width)
{
    // Exact comparison: after reset the stored width is -1, so the first real width always counts
    // as a change.
    if (width == m_lineWidth) return false;
    m_lineWidth = width;
    return true;
}

StaleLayout::Range StaleLayout::takeUpTo(int n)
{
    // Needs a range in front that starts at or before n, as staleUpTo(n) ensures.
    Range& r = m_ranges.front();
    const Range taken{r.first, std::min(r.last, n)};
    // For example, {3, 9} with n 5 returns {3, 5} and leaves {6, 9} in front.
    if (r.last > n) r.first = n + 1;
    else m_ranges.erase(m_ranges.begin());
    return taken;
}
