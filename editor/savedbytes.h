#pragma once
// The bytes a save writes for the text box, kept from one save to the next: a save encodes again
// only the lines that changed since the last one and copies the bytes before and after them. What
// changed is found by comparing the text with the one last saved, so nothing depends on being told
// of every change. Text holding characters the editor keeps in another form is made whole each time.
// Each line keeps the break its file gave it (a file with mixed breaks keeps them, one without a
// final break stays so); breaks the author makes take the style given to make.
#include "toolkit/codec.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class TextBox;
struct ChapterText;

class SavedBytes {
public:
    // The file's form of the box's text, all in the encoding given (with its byte-order mark): the
    // breaks it was read with where the text around them did not change, new ones in lineEnd.
    QByteArray make(const TextBox& box, TextEncoding encoding, LineEnd lineEnd);
    // The box was just filled with read's text: its lines keep read's breaks and final break.
    void seed(const TextBox& box, const ChapterText& read, LineEnd lineEnd);
    // Lets go of what was kept (another text is loaded; its first save makes everything again, every
    // break and the final one in the style given then).
    void forget();

    // How one line ends in the file; None only for the last line of a file without a final break.
    enum class End : std::uint8_t { CrLf, Lf, Cr, None };

private:
    // Every line of raw encoded afresh; false when raw is not the text's own form. Without encode
    // only the text and its lines are kept, the bytes made when first asked for.
    bool makeWhole(const QString& raw, bool encode = true);
    void encodeLines(QStringView raw, const End* ends, qsizetype rawStart, qsizetype byteStart, QByteArray& out);
    // Where the lines of a changed stretch end: the last as the old stretch's last did, the others
    // after the old ones whose lines match.
    void endsForChange(QStringView oldRaw, qsizetype a, qsizetype c, QStringView middle, std::vector<End>& out) const;
    void setForm(TextEncoding encoding, LineEnd lineEnd);
    End usual() const;

    TextEncoding m_encoding = TextEncoding::Gbk;
    LineEnd m_lineEnd = LineEnd::CrLf;
    QByteArray m_breaks[4];
    bool m_kept = false;
    // The text kept has no bytes made yet (it was only loaded).
    bool m_bytesStale = false;
    // The box's raw text as last made, the bytes made of it, and where each line starts in both;
    // one more entry at the end: the text's length and one, the bytes' length.
    QString m_raw;
    QByteArray m_bytes;
    std::vector<qsizetype> m_rawStarts;
    std::vector<qsizetype> m_byteStarts;
    // How each line ends; when nothing is kept, the ends the next whole make gives the lines if
    // their number matches (empty: all in the usual style).
    std::vector<End> m_ends;
    // Scratch tables for the next make, kept so their room is reused.
    std::vector<qsizetype> m_newRawStarts;
    std::vector<qsizetype> m_newByteStarts;
    std::vector<End> m_newEnds;
    std::vector<End> m_changedEnds;
};
