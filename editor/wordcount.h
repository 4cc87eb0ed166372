#pragma once
// The word count: characters of the manuscript by kind, taken from each character's code page 936
// code, and the four-line report the word count box shows.
#include "toolkit/codec.h"

#include <QString>
#include <QStringView>

class Prompts;
class QWidget;
class TextBox;

struct CharacterCounts {
    qint64 total = 0;   // characters; a line break counts as the characters the file holds for it
    qint64 chinese = 0; // every double-byte character, full-width forms included
    qint64 letters = 0; // A-Z, a-z
    qint64 digits = 0;  // 0-9
    qint64 symbols = 0; // every other single-byte character, both halves of a break included
};

// Counts text. With rawBreaks, each U+2029 in text stands for one break in the given style (the
// editor's own text); otherwise text holds its breaks as they are. A character code page 936 lacks
// counts as a Chinese character; a surrogate pair is one character.
CharacterCounts countCharacters(QStringView text, bool rawBreaks = false, LineEnd lineEnd = LineEnd::CrLf);

// 字数 as web-fiction sites count it: every character that is not whitespace or a line break counts
// one, a surrogate pair (or a lone half) one. With hanziOnly, only what the word count calls Chinese
// (double-byte characters, full-width punctuation included, and characters beyond code page 936).
qint64 countZi(QStringView text, bool hanziOnly = false);

// The box's text, four lines joined by CR LF.
QString wordCountReport(const CharacterCounts& counts);

// The word count command: counts the text box, its breaks as the manuscript's file holds them, and
// shows the report.
void showWordCount(const TextBox& box, LineEnd lineEnd, Prompts& prompts, QWidget* parent);
