#pragma once
// A copy of a document's raw text (one U+2029 per block break) for scans of the whole text. It is
// brought up to date by reading only the one stretch that changed since it was last read, and it
// keeps the text without chosen breaks (those between pieces) until the next change.
#include <QString>

#include <vector>

class QTextDocument;

class RawTextCache {
public:
    // Forgets the copy: the document is another, or was changed unseen.
    void reset();
    // From the document's report of a change (QTextDocument::contentsChange).
    void noteChange(const QTextDocument* doc, int pos, int removed, int added);
    // The document's raw text.
    const QString& text(QTextDocument* doc);
    // The raw text without the breaks just before the blocks numbered in blocks (ascending).
    const QString& without(QTextDocument* doc, const std::vector<int>& blocks);

private:
    QString m_raw;
    bool m_valid = false;
    bool m_dirty = false;
    // While dirty, document [m_from, m_docEnd) stands where the copy holds [m_from, m_copyEnd).
    qsizetype m_from = 0;
    qsizetype m_docEnd = 0;
    qsizetype m_copyEnd = 0;
    // Counts changes, so that the text without breaks is made once per change.
    quint64 m_changes = 0;
    QString m_without;
    quint64 m_withoutStamp = ~quint64(0);
};
