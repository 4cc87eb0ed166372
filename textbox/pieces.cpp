#include "textbox/pieces.h"

#include "textbox/textbox.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// Qt reports an input method's change, or one of formats alone, as reaching over whole blocks with
// their breaks, so the range of a change cannot tell which breaks in it are new. The blocks can: Qt
// makes each with state -1, and a break it inserts ends the first part of the block it splits, so
// the block after a break the author made is always a new one.
constexpr int kKnownBlock = 0x2029;

void known(QTextBlock b)
{
    if (b.userState() != kKnownBlock) b.setUserState(kKnownBlock);
}

bool isKnown(const QTextBlock& b) { return b.userState() == kKnownBlock; }

} // namespace

void Pieces::reset(QTextDocument* doc)
{
    m_valid = false;
    m_before = blocks(doc);
}

const std::vector<int>& Pieces::blocks(QTextDocument* doc)
{
    if (!m_valid) {
        if (m_on) m_map.rebuild(doc);
        // Undo and redo bring marks back in blocks Qt makes anew.
        for (const int n : m_map.blocks()) known(doc->findBlockByNumber(n));
        m_valid = true;
    }
    return m_map.blocks();
}

void Pieces::changed(QTextDocument* doc, int pos, int removed, int added, int diff)
{
    // The map follows the change from its own blocks, as it stood before it.
    const bool follow = m_valid && m_on;
    const bool byAuthor = m_origin.takeNewEdit(doc);
    if (m_on && !m_origin.undoing() && !m_marking) {
        // The break before pos is no part of the change, yet when the change takes away whole
        // blocks from pos on, the block left there is one from further down, with its format.
        const QTextBlock at = doc->findBlock(pos);
        const bool keep =
            pos > 0 && at.position() == pos
            && PieceMap::isPieceBreak(at) != std::binary_search(m_before.begin(), m_before.end(), at.blockNumber());
        // A block the editor splits off takes the format of the block it came from, the mark of a
        // break between pieces included; a break typed or pasted by the author is a line break.
        const bool fresh = !m_origin.own() && byAuthor && added > 0;
        const int freshTo = removed == added && diff == 0 ? pos + added - 1 : pos + added;
        // An edit block of our own inside the report makes Qt's layout hear of the change a
        // second time with no position, and repaint everything: only when a block needs it.
        if (keep || (fresh && hasUnmarkedNewBlock(doc, pos, freshTo))) {
            const EditOrigin::Own own(m_origin);
            const QSignalBlocker quiet(doc);
            QTextCursor c(doc);
            c.joinPreviousEditBlock();
            if (keep) {
                QTextCursor k(at);
                k.setBlockFormat(PieceMap::withMark(at.blockFormat(), !PieceMap::isPieceBreak(at)));
                known(at);
            }
            // A change of formats alone covers the break at its end, which it did not make.
            if (fresh) unmarkNewBlocks(doc, pos, freshTo);
            c.endEditBlock();
            m_origin.forgetStep();
        }
    }
    if (follow) {
        for (const QTextBlock& b : m_map.changed(doc, pos, added, diff)) known(b);
        m_valid = true;
    } else {
        m_valid = false;
    }
    if (m_on) m_before = blocks(doc);
}

bool Pieces::hasUnmarkedNewBlock(QTextDocument* doc, int from, int to)
{
    for (QTextBlock b = doc->findBlock(from).next(); b.isValid() && b.position() <= to; b = b.next())
        if (PieceMap::isPieceBreak(b) && !isKnown(b)) return true;
    return false;
}

void Pieces::unmarkNewBlocks(QTextDocument* doc, int from, int to)
{
    QTextBlock b = doc->findBlock(from);
    for (b = b.next(); b.isValid() && b.position() <= to; b = b.next()) {
        if (!PieceMap::isPieceBreak(b) || isKnown(b)) continue;
        QTextCursor c(b);
        c.setBlockFormat(PieceMap::withMark(b.blockFormat(), false));
    }
}

void Pieces::settleInsertion(QTextDocument* doc, int from, int to)
{
    if (!m_on) return;
    unmarkNewBlocks(doc, from, to);
    const QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(to);
    if (!last.isValid()) last = doc->lastBlock();
    // From the end, so that splitting a block leaves the ones before it where they were.
    for (QTextBlock b = last; b.isValid(); b = b.previous()) {
        const bool done = b == first;
        splitIntoPieces(b);
        if (done) break;
    }
}

void Pieces::splitIntoPieces(const QTextBlock& b)
{
    const QString text = b.text();
    const std::vector<qsizetype> points = piecePoints(text);
    if (points.empty()) return;
    QTextCursor c(b);
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        c.setPosition(b.position() + int(*it));
        c.insertBlock(PieceMap::withMark(b.blockFormat(), true));
        known(c.block());
    }
}

void Pieces::markBreaks(QTextDocument* doc, const std::vector<int>& blocks)
{
    const EditOrigin::Own own(m_origin);
    const QScopedValueRollback<bool> marking(m_marking, true);
    QTextCursor c(doc);
    c.beginEditBlock();
    for (const int n : blocks) {
        const QTextBlock b = doc->findBlockByNumber(n);
        c.setPosition(b.position());
        c.setBlockFormat(PieceMap::withMark(b.blockFormat(), true));
        known(b);
    }
    c.endEditBlock();
}

std::vector<qsizetype> piecePoints(QStringView line)
{
    std::vector<qsizetype> points;
    if (line.size() <= TextBox::kLongLine) return points;
    // A piece ends where a sentence does when one ends in its last half, so that the short display
    // line it leaves reads like the end of a paragraph.
    static const QString kEnds = QStringLiteral("。！？…!?");
    static const QString kClosers = QStringLiteral("”’」』）)\"'");
    const qsizetype piece = TextBox::kPieceLength;
    qsizetype start = 0;
    while (line.size() - start > piece + piece / 2) {
        qsizetype cut = start + piece;
        for (qsizetype i = start + piece; i > start + piece / 2; --i) {
            const QChar before = line[i - 1];
            if (kEnds.contains(before) || (kClosers.contains(before) && kEnds.contains(line[i - 2]))) {
                if (!kEnds.contains(line[i]) && !kClosers.contains(line[i])) {
                    cut = i;
                    break;
                }
            }
        }
        // Never between the halves of a surrogate pair, nor before a combining mark.
        while (cut > start + 1 && (line[cut].isLowSurrogate() || line[cut].isMark())) --cut;
        points.push_back(cut);
        start = cut;
    }
    return points;
}
