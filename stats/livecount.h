#pragma once
// The 字数 of the open text, kept up to date from each change's stretch: every paragraph's counts are
// remembered, so a change recounts only the paragraphs it touched (only the typed characters when
// nothing was taken out). What changed since the last take() is held for the writing log.
// The paragraphs' counts lie in a gap buffer: a new paragraph or two joined ones move only the counts
// between the gap and the change, which for an author writing in one place is none, not those of
// every paragraph after it.
#include <QObject>

#include <vector>

class QTextDocument;

struct ZiCounts {
    qint64 zi = 0;
    qint64 hanzi = 0;
    qint64 of(bool hanziOnly) const { return hanziOnly ? hanzi : zi; }
    bool operator==(const ZiCounts&) const = default;
};

class LiveCount : public QObject {
    Q_OBJECT
public:
    explicit LiveCount(QTextDocument* document, QObject* parent = nullptr);

    ZiCounts total() const { return m_total; }
    // The change since the last take, and a fresh start.
    ZiCounts take();

private:
    // Counts by paragraph number, with room kept where the last change was.
    class ParagraphCounts {
    public:
        size_t size() const { return m_items.size() - gap(); }
        ZiCounts& operator[](size_t i) { return m_items[i < m_gapStart ? i : i + gap()]; }
        // The counts of the whole text, with the gap after them.
        void assign(std::vector<ZiCounts> items);
        // The count paragraphs from at on become items.
        void replace(size_t at, size_t count, const std::vector<ZiCounts>& items);

    private:
        size_t gap() const { return m_gapEnd - m_gapStart; }
        void moveGap(size_t to);

        std::vector<ZiCounts> m_items;
        size_t m_gapStart = 0;
        size_t m_gapEnd = 0;
    };

    void contentsChange(int position, int charsRemoved, int charsAdded);
    void recountAll();

    QTextDocument* m_document;
    ParagraphCounts m_blocks;
    ZiCounts m_total;
    ZiCounts m_sinceTake;
};
