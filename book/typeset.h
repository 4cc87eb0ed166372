#pragma once
// One-step typesetting of a chapter's text: paragraph indentation, blank lines between paragraphs,
// spaces at line ends, ASCII punctuation and quotes among Chinese text made full width, ellipses and
// dashes normalised. Pure text in, text out; Latin words, numbers, web and e-mail addresses, quotes
// already right, separator lines and indentation of the author's own are left alone.
#include "toolkit/codec.h"

#include <QString>
#include <QStringView>

struct TypesetOptions {
    enum class Indent { FourSpaces, Ideographic };
    enum class BlankLines { Remove, KeepOne };
    // Four spaces as auto-indent makes them, or two ideographic spaces "　　".
    Indent indent = Indent::Ideographic;
    // No blank line between paragraphs, or exactly one.
    BlankLines blankLines = BlankLines::KeepOne;
    // Lines indented otherwise than the chapter's paragraphs (a poem, a letter's signature, a list)
    // keep their indentation, and blank lines between two such lines stay as they are.
    bool keepOwnIndent = true;
};

struct Typeset {
    QString text;
    // How many places the rules changed; 0 when the text was already in shape.
    int changes = 0;
    // Where the place given to typeset() is in the new text: in the same line, as far into it as it
    // was and the line reaches (from a blank line, the start of the next line); -1 when none given.
    qsizetype place = -1;
};

// The text with every rule applied; its breaks (CR LF, LF or CR alike) come out as lineEnd. Blank
// lines before the first and after the last paragraph go. place (an offset into text, the caret)
// is followed into the new text.
Typeset typeset(QStringView text, const TypesetOptions& options, LineEnd lineEnd = LineEnd::CrLf, qsizetype place = -1);

// One line with the rules that work inside a line (punctuation, quotes, ellipses, dashes); the
// number of changes is added to *changes.
QString typesetLine(QStringView line, int* changes);

// True for a line made only of dashes, asterisks, stars and the like (at least three of them,
// spaces between allowed): a separator, kept exactly as written.
bool isSeparatorLine(QStringView line);
