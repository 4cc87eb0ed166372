#pragma once
// The texts of the caret status panels of the main window's status bar.
#include <QString>

class TextBox;

struct CaretStatus {
    QString line;  // panel 1: "行：" line " 列：" column
    QString total; // panel 3: "总长度：" length
    // False while the line number is still being laid out; the line reads "…" in its place.
    bool lineKnown = true;
};

// Line and column of the end of the selection (the caret when nothing is selected): the display
// line the wrapped editor shows, and the characters from that line's start, both from 1. On a
// long text the layout has not reached yet, the line waits for it rather than the author.
CaretStatus caretStatus(const TextBox& box);

// Panel 2: "选择字节：" followed by the selection length in characters.
QString selectionStatus(const TextBox& box);
