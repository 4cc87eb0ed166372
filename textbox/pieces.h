#pragma once
// Keeps the breaks between the pieces of long lines (see textbox.h) right through every edit: puts
// a line grown too long into pieces, marks the breaks the text box makes, takes a break the author
// types or pastes for a line break even where the editor copied a piece's mark onto it, puts a mark
// back where an edit left it on the wrong block, and follows the map of pieces (PieceMap) from each
// change. Undo and redo bring the marks back as they were (EditOrigin tells them apart).
#include "textbox/editorigin.h"
#include "textbox/piecemap.h"

#include <vector>

class QTextDocument;

class Pieces {
public:
    // on: whether long lines are shown in pieces in this editor at all.
    Pieces(EditOrigin& origin, bool on) : m_origin(origin), m_on(on) {}

    bool on() const { return m_on; }

    // The document is another, or was changed unseen: the map is read anew when next asked for.
    void reset(QTextDocument* doc);
    // Block numbers of the blocks that follow a break between pieces, ascending.
    const std::vector<int>& blocks(QTextDocument* doc);
    // Breaks between pieces before or at the start of block number n.
    int upTo(QTextDocument* doc, int n)
    {
        blocks(doc);
        return m_map.upTo(n);
    }
    // The map as it stands, read anew first if need be.
    const PieceMap& map(QTextDocument* doc)
    {
        blocks(doc);
        return m_map;
    }

    // From the document's report of a change that added diff blocks, before anyone else hears of
    // it: fixes what the edit did to the marks, then follows the map.
    void changed(QTextDocument* doc, int pos, int removed, int added, int diff);

    // After an insertion of the text's own characters from from to to, inside the caller's edit
    // block: the blocks it made are lines of their own, and blocks grown too long are put in pieces.
    void settleInsertion(QTextDocument* doc, int from, int to);
    // Marks the blocks with these numbers as following breaks between pieces, as one step.
    void markBreaks(QTextDocument* doc, const std::vector<int>& blocks);

private:
    static void splitIntoPieces(const QTextBlock& b);
    // Whether a block after the one holding from and starting at most at to is marked as a piece
    // the author did not make.
    static bool hasUnmarkedNewBlock(QTextDocument* doc, int from, int to);
    static void unmarkNewBlocks(QTextDocument* doc, int from, int to);

    EditOrigin& m_origin;
    bool m_on;
    PieceMap m_map;
    bool m_valid = false;
    // While the text box itself marks breaks as between pieces.
    bool m_marking = false;
    // The blocks after breaks between pieces as the last change left them.
    std::vector<int> m_before;
};
