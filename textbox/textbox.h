#pragma once
// The manuscript text box as the program counts it: offsets in characters of a text whose line
// breaks are CR LF (a break counts two), over a QPlainTextEdit that keeps one character per break.
// Offset <-> position costs a few lookups in the document's block tree, never a pass over the text.
// Display lines are the wrapped lines the editor shows; their running sums live in the document's
// block tree as well, kept exact by laying out, on demand, only blocks whose layout went stale.
// Searches scan a copy of the text that is patched from what changed, not read anew each time.
// Characters the editor would take for breaks (U+2029, U+FDD0, U+FDD1) are kept as characters.
// On a TextBoxEdit, a line far longer than a screen is shown in pieces, one block each: relaying
// out one huge block on every keystroke would cost a second. The breaks between pieces are marked
// in their blocks' formats (so undo brings them back as they were) and are no part of the text:
// offsets, Text, searches and the selected text all pass over them, and lineAround puts a line
// together again for anyone who reads the document's blocks.
// The work is shared out among the parts of the editor's index (textboxindex.h): the offsets
// (offsets.h), the text's two forms (editorform.h), the pieces (pieces.h, piecemap.h), the raw
// text's copy (rawtextcache.h), the layout kept exact (stalelayout.h, backgroundlayout.h) and who
// made a change (editorigin.h).
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QVarLengthArray>

#include <functional>
#include <vector>

class QObject;
class Offsets;
class QPlainTextEdit;
class TextBoxIndex;

class TextBox {
public:
    // Each break of the editor's own text (rawText) is this one character.
    static constexpr char16_t kBreak = 0x2029;
    // Lines longer than this are shown in pieces of about kPieceLength characters.
    static constexpr int kLongLine = 8192;
    static constexpr int kPieceLength = 4096;

    explicit TextBox(QPlainTextEdit* edit);
    QPlainTextEdit* edit() const { return m_edit; }

    QString text() const;              // with CR LF breaks
    void setText(const QString& text); // accepts CR LF, LF or CR breaks; caret goes to 0; no undo
    // text() a line at a time, without its breaks: the first line, then the one after each break.
    // For writing the whole text out without first putting it together.
    void forEachLine(const std::function<void(QStringView line)>& take) const;
    // Sets the whole text as one step the editor can undo; the caret stands at 0 when the change
    // signal runs, which it does once.
    void setTextUndoable(const QString& text);
    qint64 length() const; // length of text()
    QString mid(qint64 start, qint64 length) const;

    qint64 selStart() const;
    qint64 selLength() const;
    qint64 selEnd() const;
    QString selText() const;
    void setSelStart(qint64 start);       // collapses the selection there
    void setSelLength(qint64 length);     // extends from selStart
    void setSelText(const QString& text); // replaces the selection; caret after it
    // As setSelText, but letters the author types straight after it join its step (an indent
    // made before the key that it is made for).
    void setSelTextTypedOn(const QString& text);
    // As setSelText, as part of the editor's last step (the indent an Enter's release adds to the
    // break its press made).
    void setSelTextInLastStep(const QString& text);
    void select(qint64 start, qint64 length);

    // True while an input method's composition, which is not part of the text, shows at the caret.
    bool composing() const;

    // Display lines as the wrapped editor shows them, counted from 0.
    int lineFromChar(qint64 offset) const;
    qint64 lineIndex(int line) const;
    struct LinePlace {
        int line = 0;         // display line holding the offset
        qint64 lineStart = 0; // offset where that display line begins
    };
    LinePlace lineOf(qint64 offset) const;
    // The display line of the end of the selection (the caret when nothing is selected), without
    // holding up the step on a long text not yet laid out above the caret: line is then -1
    // (lineStart is always exact), and the background layout is on its way there.
    LinePlace selEndLineSoon() const;
    // Runs f, from the event loop, each time the background layout has laid out another stretch.
    void onLaidOut(QObject* context, const std::function<void()>& f) const;

    // First occurrence of what at or after offset from (exact, case-sensitive); -1 when none.
    qint64 find(QStringView what, qint64 from = 0) const;
    // Replaces every occurrence of what, left to right without overlap, and sets the result as
    // the whole text (setTextUndoable). Returns the number of occurrences replaced.
    qsizetype replaceAll(QStringView what, QStringView with);

    // The text with one kBreak per line break and a noncharacter standing in for each character
    // that the editor would take for a break; for scans of the whole text.
    QString rawText() const;
    // True when raw (rawText or a stretch of it) holds no stand-in and no CR or LF: split at each
    // kBreak it gives the lines of text() as they are.
    static bool rawIsText(QStringView raw);

    // The editor's undo and redo, which bring back the breaks between pieces as they were.
    void undo();
    void redo();
    // Whether each change made through the text box (setSelText, setTextUndoable, replaceAll)
    // ends its step, so that what the author types next is a step of its own: the editor would
    // add letters typed after an insertion to the insertion's step. Off at first; for the
    // editor, not for this one TextBox.
    void setStepsClosed(bool closed);

    // Runs edit, whose new text all comes through this text box (the editor's drop, say), as the
    // text box's own step: the breaks it makes between pieces are none of the author's.
    void asOwnStep(const std::function<void()>& edit);

    // The author's one line around a block of the editor's document, whatever pieces it is shown
    // in: the block's own text and up to reach characters of the same line before and after it
    // (never half a surrogate pair at either edge), with where each stretch lies in the document.
    struct LineAround {
        struct Part {
            QTextBlock block;
            int from = 0; // the stretch [from, to) of the block's text
            int to = 0;
            qsizetype at = 0; // where it begins in text()
        };
        QVarLengthArray<Part, 3> parts; // in the line's order
        int own = 0;                    // the block's own part
        bool startsLine = true;         // the block begins its line
        bool endsLine = true;           // the line ends with the block

        // The parts' text put together (made on each call).
        QString text() const;
        // Where the block's own text begins in text().
        qsizetype ownAt() const { return parts.isEmpty() ? 0 : parts[own].at; }
        // The document position of text()[i]; i may be text()'s length.
        int positionOf(qsizetype i) const;
        // Where a document position within the parts falls in text(); -1 when outside them.
        qsizetype indexOf(int position) const;
    };
    static LineAround lineAround(const QTextBlock& block, int reach);
    // Number of breaks between pieces in the whole text.
    int pieceBreaks() const;

    // Conversions between our offsets and the editor's positions.
    qint64 toOffset(int position) const;
    int toPosition(qint64 offset) const;

private:
    LinePlace lineAtPosition(int position, bool soon = false) const;
    // The editor's text from position from to position to, without the breaks between pieces.
    QString rawBetween(int from, int to) const;
    // setTextUndoable for text already in the editor's own form.
    void setRawUndoable(const QString& raw);
    void replaceSelection(const QString& text, bool closeIt, bool join = false);
    // Inside an edit block: ends the step there when steps are closed.
    void closeStep(bool wanted) const;
    // Offsets of the editor's document as it stands.
    Offsets offsets() const;

    QPlainTextEdit* m_edit;
    TextBoxIndex* m_index;
};

// First occurrence of what in text at or after from; -1 when none or what is empty.
qsizetype findText(QStringView text, QStringView what, qsizetype from = 0);
// Where a line of that length is broken into pieces: indexes of the first character of every
// piece but the first, preferably just after the end of a sentence; none for a line that is not long.
std::vector<qsizetype> piecePoints(QStringView line);
// text with every occurrence of what (left to right, without overlap) replaced by with.
QString replacedText(QStringView text, QStringView what, QStringView with, qsizetype* count = nullptr);
