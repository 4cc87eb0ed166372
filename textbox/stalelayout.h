#pragma once
// Which blocks of a document may hold a layout (and so a line count) that is no longer the one the
// editor shows: ranges of block numbers, following each change of the text from its own range, and
// all of them once the font, the wrapping, the margins or the text width changed.
#include <QFont>

#include <vector>

class QTextDocument;

class StaleLayout {
public:
    struct Range {
        int first;
        int last;
    };

    // Every block of a document of count blocks; the look is to be read anew.
    void reset(int count);
    void markAll(int count);
    // After a change the document reported (QTextDocument::contentsChange) that added diff blocks:
    // the blocks from the one holding pos to the one holding the first character after the change
    // may have lost their layout; ranges further down move with the blocks inserted or removed.
    void changed(const QTextDocument* doc, int pos, int removed, int added, int diff);
    // True, once, when what the layout of every block depends on besides the width changed.
    bool lookChanged(const QTextDocument* doc);
    // True, once, when the lines are now width wide (-1: not known).
    bool widthChanged(qreal width);

    // Sorted, disjoint ranges.
    const std::vector<Range>& ranges() const { return m_ranges; }
    // Whether a block numbered n or before may be stale.
    bool staleUpTo(int n) const { return !m_ranges.empty() && m_ranges.front().first <= n; }
    // The first range's blocks up to n, no longer counted stale; for while staleUpTo(n).
    Range takeUpTo(int n);

private:
    // What the layout of every block depends on besides the text width.
    struct Look {
        QFont font;
        int wrap = -1;
        qreal tabStop = -1;
        int flags = 0;
        qreal margin = -1;
        bool operator==(const Look& o) const
        {
            return wrap == o.wrap && tabStop == o.tabStop && flags == o.flags && margin == o.margin && font == o.font;
        }
    };

    std::vector<Range> m_ranges;
    Look m_look;
    qreal m_lineWidth = -1;
};
