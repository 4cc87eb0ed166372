#pragma once
// The manuscript text box as the program counts it: offsets in characters of a text whose line
// breaks are CR LF (a break counts two), over a QPlainTextEdit that keeps one character per break.
#include <QString>

class QPlainTextEdit;

class TextBox {
public:
    explicit TextBox(QPlainTextEdit* edit);
    QPlainTextEdit* edit() const { return m_edit; }

    QString Text() const;                // with CR LF breaks
    void setText(const QString& text);   // accepts CR LF, LF or CR breaks; caret goes to 0
    qint64 length() const;               // length of Text()
    QString mid(qint64 start, qint64 length) const;

    qint64 SelStart() const;
    qint64 SelLength() const;
    QString SelText() const;
    void setSelStart(qint64 start);      // collapses the selection there
    void setSelLength(qint64 length);    // extends from SelStart
    void setSelText(const QString& text); // replaces the selection; caret after it

    // Display lines as the wrapped editor shows them, counted from 0.
    int lineFromChar(qint64 offset) const;
    qint64 lineIndex(int line) const;

    // Conversions between our offsets and the editor's positions.
    qint64 toOffset(int position) const;
    int toPosition(qint64 offset) const;

private:
    QPlainTextEdit* m_edit;
};
