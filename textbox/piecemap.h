#pragma once
// Which breaks of a text box's document are breaks between pieces of one long line, not line
// breaks (see textbox.h). Each is marked in the format of the block after it; the map keeps the
// numbers of those blocks, ascending, so that offsets can count them in O(log n). It follows each
// change of the document from the change's own range: a keystroke or an Enter costs the same in a
// chapter of a thousand paragraphs as in one of eighty thousand.
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextFormat>

#include <vector>

class QTextDocument;

class PieceMap {
public:
    // The block format property that marks the break before a block as one between pieces.
    static constexpr int kProperty = QTextFormat::UserProperty + 0x2029;

    static bool isPieceBreak(const QTextBlock& block)
    {
        // The mark first: a block's number costs a walk of the document's block tree.
        return block.isValid() && block.blockFormat().boolProperty(kProperty) && block.blockNumber() > 0;
    }
    // f with the mark set or cleared.
    static QTextBlockFormat withMark(QTextBlockFormat f, bool piece)
    {
        if (piece) f.setProperty(kProperty, true);
        else f.clearProperty(kProperty);
        return f;
    }

    // Read from every block of doc; no one knows what changed since.
    void rebuild(const QTextDocument* doc);
    // After a change that left blocks first to last (numbers as they are now) in place of those that
    // were there, and added diff blocks to the document (less than zero when it took some away).
    // Blocks after last only moved. Returns the blocks in first..last found marked, for a caller that
    // has to know them.
    std::vector<QTextBlock> update(const QTextDocument* doc, int first, int last, int diff);
    // The same from the document's report of a change (QTextDocument::contentsChange), which
    // added diff blocks.
    std::vector<QTextBlock> changed(const QTextDocument* doc, int pos, int added, int diff);

    // Block numbers of the blocks that follow a break between pieces, ascending.
    const std::vector<int>& blocks() const { return m_blocks; }
    bool empty() const { return m_blocks.empty(); }
    // Breaks between pieces before or at the start of block number n.
    int upTo(int n) const;
    bool contains(int n) const;

private:
    std::vector<int> m_blocks;
};
