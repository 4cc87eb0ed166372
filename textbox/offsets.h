#pragma once
// Offsets as the program counts them, in the text with CR LF breaks (a line break counts two
// characters, a break between pieces none), against the editor's positions (every break one).
// Block n starts at offset position + n, less two for each break between pieces above it.
// QTextDocument keeps positions summed in its block tree, so a block's number and position each
// cost O(log n), and so does the count of pieces above it: never a pass over the text.
#include <QtGlobal>

class PieceMap;
class QTextBlock;
class QTextDocument;

class Offsets {
public:
    // pieces: the document's map, up to date.
    Offsets(const QTextDocument* doc, const PieceMap& pieces) : m_doc(doc), m_pieces(pieces) {}

    // Length of the text with CR LF breaks.
    qint64 length() const;
    qint64 offsetOf(int position) const;
    // An offset inside a CR LF pair lands before the break.
    int positionOf(qint64 offset) const;
    // Where a position falls in the raw text without the breaks between pieces (TextBox::rawText),
    // and the offset of an index there.
    qsizetype rawIndexOf(int position) const;
    qint64 offsetOfRawIndex(qsizetype index) const;

private:
    // The offset where block number n begins.
    qint64 blockOffset(const QTextBlock& b, int n) const;

    const QTextDocument* m_doc;
    const PieceMap& m_pieces;
};
