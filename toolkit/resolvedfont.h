#pragma once
// Fonts resolved once to the faces that really draw the text. A requested face the system lacks (a
// "宋体" from a Windows settings file) or a generic one without Chinese sends every Chinese
// character through Qt's font fallback, which asks face after face on every shaping. Naming the
// faces directly, the one that draws Latin text and the one fallback chose for Chinese, shaping
// finds them at once and the same faces draw the text.
#include <QFont>

class QPlainTextEdit;

// font with its families replaced by the faces that draw Latin and Chinese text in it, one when a
// single face draws both; size, weight, style and decorations stay. Unchanged when neither is known.
QFont resolvedFont(const QFont& font);

// Keeps the edit's document in the resolved form of the edit's font, now and after every change of
// that font. The edit's own font stays as it was set, so its name reads and is stored as chosen.
void keepDocumentFontResolved(QPlainTextEdit* edit);
