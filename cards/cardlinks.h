#pragma once
// The setting cards' names in the main text as links: Ctrl+click opens the card, and the tooltip
// tells of it while the marks are off (the mark layer tells it while they are on); and the look of
// a card name's mark.
#include <QObject>
#include <QTextCharFormat>

#include <functional>
#include <optional>

class CardDesk;
class QPlainTextEdit;
class QPoint;

// A dotted underline in the kind's colour, kept readable on the page: the text itself keeps its colour.
QTextCharFormat cardMarkFormat(const QString& kind, const QColor& page);

// Watches the text box's viewport; marksOn tells whether the marks are on, open is given the card's
// index.
class CardNameLinks : public QObject {
public:
    CardNameLinks(QPlainTextEdit* edit, CardDesk* desk, std::function<bool()> marksOn, std::function<void(int)> open,
                  QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The card whose name lies under the pointer at pos, if any.
    std::optional<int> cardAt(const QPoint& pos) const;

    QPlainTextEdit* m_edit;
    CardDesk* m_desk;
    std::function<bool()> m_marksOn;
    std::function<void(int)> m_open;
};
