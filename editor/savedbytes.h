#pragma once
// The bytes a save writes for the text box, kept from one save to the next: a save encodes again
// only the lines that changed since the last one and copies the bytes before and after them. What
// changed is found by comparing the text with the one last saved, so nothing depends on being told
// of every change. Text holding characters the editor keeps in another form is made whole each time.
#include "toolkit/codec.h"

#include <QByteArray>
#include <QString>

#include <vector>

class TextBox;

class SavedBytes {
public:
    // The file's form of the box's text: every break in the style given, one more at the end, all in
    // the encoding given (with its byte-order mark).
    QByteArray make(const TextBox& box, TextEncoding encoding, LineEnd lineEnd);
    // Lets go of what was kept (another text is loaded; its first save makes everything again).
    void forget();

private:
    // Every line of raw encoded afresh; false when raw is not the text's own form.
    bool makeWhole(const QString& raw);
    void encodeLines(QStringView raw, qsizetype rawStart, qsizetype byteStart, QByteArray& out);

    TextEncoding m_encoding = TextEncoding::Gbk;
    LineEnd m_lineEnd = LineEnd::CrLf;
    QByteArray m_lineBreak;
    bool m_kept = false;
    // The box's raw text as last saved, the bytes made of it, and where each line starts in both;
    // one more entry at the end: the text's length and one, the bytes' length.
    QString m_raw;
    QByteArray m_bytes;
    std::vector<qsizetype> m_rawStarts;
    std::vector<qsizetype> m_byteStarts;
    // Scratch tables for the next save, kept so their room is reused.
    std::vector<qsizetype> m_newRawStarts;
    std::vector<qsizetype> m_newByteStarts;
};
