#pragma once
// The text as the program keeps it (CR LF breaks, any character) and as the editor holds it, its raw
// text: one U+2029 per break, and a noncharacter of its own standing in for each character the
// editor would take for a break (U+2029 itself and the frame marks U+FDD0 and U+FDD1), which
// Unicode leaves to a program's inside use. The text read back holds them as they were.
#include <QString>
#include <QStringView>

namespace EditorForm {

QString withStandIns(QString text);
QString withSeparators(QString raw);
bool holdsStandIn(QStringView s);
// Any text with its stand-ins, and CR LF, CR and LF each as the editor's one break.
QString toEditorBreaks(QString text);
// Raw text with CR LF breaks and its characters as they were.
QString toCrLf(QString raw);
// Whether s holds a CR or an LF: the raw text keeps none of its own.
bool hasLoneBreakHalf(QStringView s);
// A needle in CR LF terms as it reads in the raw text; false when it cannot be put so, because a CR
// or LF stands apart from its partner (it could still match half of a break) or it holds a stand-in
// (which the raw text holds for another character).
bool toRawNeedle(QStringView what, QString* raw);

} // namespace EditorForm
