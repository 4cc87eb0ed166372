#pragma once
// Where the cards' names stand in a text: every name and alias of every card, the longest at a
// place winning (林远山 is not also 林远), counted per card; names one character away from a card's
// name (林原 for 林远) as possible misspellings; and, over a whole book in tree order, each card's
// chapters with its first and last appearance, computed on a worker thread that can be stopped.
#include "cards/card.h"
#include "match/wordmatcher.h"
#include "toolkit/stoppablejob.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QThreadPool>

#include <atomic>
#include <memory>

// One name found: the card it belongs to (an index into the list the index was built from).
struct NameHit {
    int card = 0;
    qsizetype start = 0;
    qsizetype length = 0;
    int name = 0; // which name of the index: NameIndex::name()
};

// The names of a list of cards, ready to be found in texts through the shared word matcher (so a
// name is seen through fillers and in traditional characters as the checks see their words); safe
// to use from many threads at once. Names that the matcher sees alike (林远, 林　远, 林遠) are one
// name, kept by one card: the book's own before a common one, a name before an alias, the plain
// form before another, then the first in the list.
class NameIndex {
public:
    NameIndex() = default;
    explicit NameIndex(const QList<Card>& cards);
    bool isEmpty() const { return !m_matcher || m_matcher->isEmpty(); }
    int cardCount() const { return m_cards; }
    // Every name in text, left to right, never overlapping: at each place the longest name wins.
    QList<NameHit> find(QStringView text) const;
    // Every place of every name, also those inside longer names and overlapping ones, ordered by
    // where they end.
    QList<NameHit> findAll(QStringView text) const;
    // The name a hit found, as its card writes it.
    QString name(int index) const { return m_words.value(index); }
    // The card that keeps a name as the matcher sees it, or -1.
    int ownerOf(QStringView name) const;
    // The index of the name the matcher sees as name (for NameHit::name), or -1.
    int indexOf(QStringView name) const;
    // Mentions per card (index -> count), only cards that appear.
    QHash<int, int> count(QStringView text) const;
    // Whether text is some card's name or alias as the matcher sees it.
    bool isName(QStringView text) const;

private:
    std::shared_ptr<const WordMatcher> m_matcher;
    QList<int> m_cardOfWord; // the card of each of the matcher's words
    QStringList m_words;
    QHash<QString, int> m_keys; // a name's key (Fold::key) -> its index
    int m_cards = 0;
};

// A word in the text that is a card's name with one character changed.
struct NearName {
    QString found; // 林原
    int card = 0;  // the card whose name it nearly is
    QString name;  // 林远
    int count = 0;
};
// Near names in text, most frequent first. A place that is a card's name or alias is none, and a
// changed character that is a common function character (林中, 林里) is left out as ordinary text.
QList<NearName> nearNames(const QList<Card>& cards, const NameIndex& index, QStringView text);

// A card's appearances across the book's chapters, in tree order (indexes into the chapter list).
struct Appearances {
    QList<int> chapters; // chapters with at least one mention
    QList<int> counts;   // mentions in each of those
    int first() const { return chapters.isEmpty() ? -1 : chapters.first(); }
    int last() const { return chapters.isEmpty() ? -1 : chapters.last(); }
};

// Cards whose last appearance lies at least quiet chapters before the end of the book (or that
// never appear): indexes into the card list.
QList<int> quietCards(const QList<Appearances>& perCard, int chapterCount, int quiet);

// Reads a book's chapters on worker threads and gathers every card's appearances. Results arrive
// on the thread that started the scan; stop() ends it early between two chapters, with what was
// read so far; a new start drops the scan before it.
class BookMentions : public QObject {
    Q_OBJECT
public:
    explicit BookMentions(QObject* parent = nullptr);
    ~BookMentions() override;
    void start(const QList<Card>& cards, const QList<Works::ChapterRef>& chapters);
    void stop();
    bool isRunning() const;
    // The last complete (or stopped) scan.
    const QList<Appearances>& perCard() const { return m_perCard; }
    const QList<Works::ChapterRef>& chapters() const { return m_chapters; }
    const QList<Card>& cards() const { return m_cards; }

signals:
    void progress(int done, int total);
    // stopped: the results hold only the chapters read before the stop.
    void finished(bool stopped);

private:
    struct Scan;
    QList<Card> m_cards;
    QList<Works::ChapterRef> m_chapters;
    QList<Appearances> m_perCard;
    QThreadPool m_readers;
    std::shared_ptr<Scan> m_scan;
    // Last, so it goes first: the readers are stopped before the rest of this goes.
    StoppableJob m_job{this};
};
