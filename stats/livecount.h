#pragma once
// The 字数 of the open text, kept up to date from each change's stretch: every paragraph's counts are
// remembered, so a change recounts only the paragraphs it touched (only the typed characters when
// nothing was taken out). What changed since the last take() is held for the writing log.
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
    void contentsChange(int position, int charsRemoved, int charsAdded);
    void recountAll();

    QTextDocument* m_document;
    std::vector<ZiCounts> m_blocks;
    ZiCounts m_total;
    ZiCounts m_sinceTake;
};
