#pragma once
// The page's centred column: the side margins that leave a column of so many 汉字 a line in the
// width a text box has, never less than the look's least margin and never so wide that no column
// is left. The room's text box and the 页面外观 preview use the same rule.
class QFont;

struct PageColumn {
    // inner: the width the text has in the box; chars: 汉字 a line holds (0 for the full width);
    // least: the least side margin; extra: what a line needs besides its characters (the
    // document's margins and the caret).
    static int sideMargin(int inner, int chars, int least, const QFont& font, int extra);
    // The width the column of chars 汉字 takes in font, extra included.
    static int width(int chars, const QFont& font, int extra);
};
