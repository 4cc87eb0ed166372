/*
 * Keeps the ascending list of block numbers that follow a break between pieces. rebuild reads
 * every block once, while update patches only a changed range: it drops the entries from the
 * range's first block on, rescans the range in today's numbering, then puts back the later entries
 * shifted by diff. changed turns a character range into block numbers for update, and upTo and
 * contains answer by binary search.
 */
#include "textbox/piecemap.h"

#include <QTextDocument>

#include <algorithm>

void PieceMap::rebuild(const QTextDocument* doc)
{
    m_blocks.clear();
    // Starts at the second block: block 0 has no break before it, and isPieceBreak also refuses
    // number 0.
    for (QTextBlock b = doc->begin().next(); b.isValid(); b = b.next())
        if (isPieceBreak(b)) m_blocks.push_back(b.blockNumber());
}

std::vector<QTextBlock> PieceMap::update(const QTextDocument* doc, int first, int last, int diff)
{
    const int count = doc->blockCount();
    first = std::clamp(first, 0, count - 1);
    // Keeps both numbers on real blocks, and last never below first.
    last = std::clamp(last, first, count - 1);
    // In the numbering before the change, first..last - diff held what first..last holds now.
    const auto from = std::lower_bound(m_blocks.begin(), m_blocks.end(), first);
    // Old entries above last - diff belong to blocks that only moved; for example, with last 10
    // and diff 2, old 9 becomes 11.
    const auto to = std::upper_bound(from, m_blocks.end(), last - diff);
    std::vector<int> after(to, m_blocks.end());
    m_blocks.erase(from, m_blocks.end());
    std::vector<QTextBlock> found;
    QTextBlock b = doc->findBlockByNumber(first);
    // The rescan runs in today's numbering, so what it pushes stays ascending after the kept
    // entries below first.
    for (int n = first; n <= last && b.isValid(); ++n, b = b.next()) {
        if (!isPieceBreak(b)) continue;
        m_blocks.push_back(n);
        found.push_back(b);
    }
    for (const int n : after)
        if (n + diff > last && n + diff < count) m_blocks.push_back(n + diff);
    return found;
}

std::vector<QTextBlock> PieceMap::changed(const QTextDocument* doc, int pos, int added, int diff)
{
    const int end = doc->characterCount();
    const int first = doc->findBlock(std::clamp(pos, 0, end - 1)).blockNumber();
    // The character at pos + added is the first one after the inserted text, so its block is the
    // last one the change can have touched.
    const int last = doc->findBlock(std::clamp(pos + added, 0, end - 1)).blockNumber();
    return update(doc, first, last, diff);
}

int PieceMap::upTo(int n) const
{
    // Counts the entries at or below n.
    return int(std::upper_bound(m_blocks.begin(), m_blocks.end(), n) - m_blocks.begin());
}

bool PieceMap::contains(int n) const { return std::binary_search(m_blocks.begin(), m_blocks.end(), n); }
