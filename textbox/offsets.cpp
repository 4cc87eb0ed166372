#include "textbox/offsets.h"

#include "textbox/piecemap.h"

#include <QTextBlock>
#include <QTextDocument>

qint64 Offsets::blockOffset(const QTextBlock& b, int n) const
{
    return qint64(b.position()) + n - 2 * qint64(m_pieces.upTo(n));
}

qint64 Offsets::length() const
{
    return m_doc->characterCount() - 1 + (m_doc->blockCount() - 1) - 2 * qint64(m_pieces.blocks().size());
}

// A block's first offset: its position, plus one for each line break above it (counted twice),
// less one for each break between pieces above it (not counted at all).
qint64 Offsets::offsetOf(int position) const
{
    const QTextBlock b = m_doc->findBlock(position);
    const int n = b.isValid() ? b.blockNumber() : m_doc->blockCount() - 1;
    return qint64(position) + n - 2 * qint64(m_pieces.upTo(n));
}

int Offsets::positionOf(qint64 offset) const
{
    if (offset <= 0) return 0;
    if (offset >= length()) return m_doc->characterCount() - 1;
    // A block's first offset never falls as the block number grows: binary search for the last
    // block starting at or before offset (at the border of two pieces, the start of the second).
    int lo = 0, hi = m_doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (blockOffset(m_doc->findBlockByNumber(mid), mid) <= offset) lo = mid;
        else hi = mid - 1;
    }
    const QTextBlock b = m_doc->findBlockByNumber(lo);
    qint64 inBlock = offset - blockOffset(b, lo);
    // An offset inside a CR LF pair lands before the break.
    if (inBlock > b.length() - 1) inBlock = b.length() - 1;
    return int(b.position() + inBlock);
}

qsizetype Offsets::rawIndexOf(int position) const
{
    return position - m_pieces.upTo(m_doc->findBlock(position).blockNumber());
}

qint64 Offsets::offsetOfRawIndex(qsizetype index) const
{
    // Line breaks before it: binary search over blocks for the last whose text starts there or before.
    int lo = 0, hi = m_doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (m_doc->findBlockByNumber(mid).position() - m_pieces.upTo(mid) <= index) lo = mid;
        else hi = mid - 1;
    }
    return index + (lo - m_pieces.upTo(lo));
}
