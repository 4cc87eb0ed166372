#pragma once
// The side panel beside the text: the card open for editing, the cards the open chapter mentions
// with counts, near names that may be misspellings, a card's chapters with its first and last
// appearance, and cards not mentioned for a number of chapters. It shows what it is given; the
// card's text is saved by a manuscript the window binds to cardText().
#include "cards/card.h"
#include "cards/carddesk.h"

#include <QDockWidget>
#include <QHash>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;

class CardPanel : public QDockWidget {
    Q_OBJECT
public:
    explicit CardPanel(QWidget* parent = nullptr);

    QPlainTextEdit* cardText() const { return m_text; }
    // Shows the card's words read-only while the main text has the card open.
    QPlainTextEdit* cardMirror() const { return m_mirror; }
    // The card shows in cardMirror() (mirrored) or in cardText().
    void showMirrored(bool mirrored);
    // The card of a file shows, in cardMirror() or in cardText().
    void showCardFile(const CardDesk& desk, const QString& path, bool mirrored);
    // The cards were read anew: the card shown gets its title and note as they are now.
    void refreshCard(const CardDesk& desk);
    // The card's own auto-save timer.
    QTimer* cardTimer() const { return m_timer; }
    int quietChapters() const;

    // note: said under the card's title (another card of the same name), or empty.
    void showCard(const Card& card, const QString& note = QString());
    void showFacts(const QList<Card>& cards, const ChapterFacts& facts);
    // Cards flagged (a 伏笔 overdue or left too long), by file, with why: said under the card's
    // title and marked in the list of the chapter's cards.
    void setFlags(const QHash<QString, QStringList>& flags);
    // A book scan's results; running: the scan is still under way (done of total chapters).
    void showScan(const QList<Card>& cards, const QList<Works::ChapterRef>& chapters,
                  const QList<Appearances>& perCard);
    void showProgress(int done, int total);
    void showStopped(bool stopped);
    // Shows the appearances of card.
    void selectCard(int card);

signals:
    // A card of the lists was chosen: open it.
    void cardChosen(int card);
    // A chapter of the appearances was chosen: open it.
    void chapterChosen(const QString& path);
    void scanRequested();
    void stopRequested();

private:
    void showAppearances();
    void showQuiet();
    void showFlag();

    QLabel* m_title;
    QLabel* m_note;
    QLabel* m_flag;
    QPlainTextEdit* m_text;
    QPlainTextEdit* m_mirror;
    QLabel* m_mirrorNote;
    QTimer* m_timer;
    QListWidget* m_mentions;
    QListWidget* m_near;
    QLabel* m_firstLast;
    QListWidget* m_appearances;
    QPushButton* m_scan;
    QPushButton* m_stop;
    QLabel* m_progress;
    QSpinBox* m_quiet;
    QListWidget* m_quietList;

    QList<Card> m_cards;
    QList<Works::ChapterRef> m_chapters;
    QList<Appearances> m_perCard;
    int m_selected = -1;
    QString m_shownPath; // the file of the card shown
    QHash<QString, QStringList> m_flags;
};
