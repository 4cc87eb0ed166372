#include "cards/mentions.h"

#include "match/fold.h"
#include "toolkit/chapterfile.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <tuple>
#include <vector>

NameIndex::NameIndex(const QList<Card>& cards) : m_cards(int(cards.size()))
{
    // Two cards with one name: one keeps it, or every place would be both's. The book's own card
    // before a common one, a name before an alias, the name written as the matcher reads it (林远)
    // before a form of it (林　远, 林遠), then the first in the list.
    struct Claim {
        int card;
        QString name;
        std::tuple<bool, bool, bool, int> rank;
    };
    QHash<QString, Claim> best;
    QStringList order;
    for (int i = 0; i < cards.size(); ++i) {
        const QStringList names = cards[i].names();
        for (qsizetype n = 0; n < names.size(); ++n) {
            const QString key = Fold::key(names[n]);
            if (key.isEmpty()) continue;
            const Claim claim{i, names[n], {cards[i].common, n > 0, names[n] != key, i}};
            const auto it = best.find(key);
            if (it == best.end()) {
                best.insert(key, claim);
                order.append(key);
            } else if (claim.rank < it->rank) {
                *it = claim;
            }
        }
    }
    for (const QString& key : std::as_const(order)) {
        const Claim& claim = best[key];
        m_keys.insert(key, int(m_words.size()));
        m_words.append(claim.name);
        m_cardOfWord.append(claim.card);
    }
    if (!m_words.isEmpty()) m_matcher = std::make_shared<const WordMatcher>(m_words);
}

QList<NameHit> NameIndex::find(QStringView text) const
{
    QList<NameHit> hits;
    if (isEmpty()) return hits;
    const QList<WordHit> places = WordMatcher::longestOnly(m_matcher->find(text));
    hits.reserve(places.size());
    for (const WordHit& h : places) hits.append({m_cardOfWord[h.word], h.start, h.length, h.word});
    return hits;
}

QList<NameHit> NameIndex::findAll(QStringView text) const
{
    QList<NameHit> hits;
    if (isEmpty()) return hits;
    m_matcher->scan(text, [&](const WordHit& h) {
        hits.append({m_cardOfWord[h.word], h.start, h.length, h.word});
        return true;
    });
    return hits;
}

QHash<int, int> NameIndex::count(QStringView text) const
{
    QHash<int, int> counts;
    for (const NameHit& h : find(text)) ++counts[h.card];
    return counts;
}

bool NameIndex::isName(QStringView text) const { return m_keys.contains(Fold::key(text)); }

int NameIndex::indexOf(QStringView name) const { return m_keys.value(Fold::key(name), -1); }

int NameIndex::ownerOf(QStringView name) const
{
    const int index = indexOf(name);
    return index < 0 ? -1 : m_cardOfWord[index];
}

namespace {
// A hash of a window of text with the character at k left out, the same for every character there.
quint64 maskedKey(QStringView window, qsizetype k)
{
    quint64 h = 1469598103934665603ull ^ quint64(window.size());
    for (qsizetype i = 0; i < window.size(); ++i)
        h = (h ^ (i == k ? 0x1FFFFu : window[i].unicode())) * 1099511628211ull;
    return h;
}

// Whether window is name with only the character at k different.
bool differsOnlyAt(QStringView window, QStringView name, qsizetype k)
{
    if (window.size() != name.size() || window[k] == name[k]) return false;
    for (qsizetype i = 0; i < window.size(); ++i)
        if (i != k && window[i] != name[i]) return false;
    return true;
}
} // namespace

QList<NearName> nearNames(const QList<Card>& cards, const NameIndex& index, QStringView text)
{
    // Characters that follow or precede a name in ordinary sentences far more often than they are
    // a misspelt part of one.
    static const QString common =
        QStringLiteral("的了是在和与说道着也都就又把被给对向中里上下前后子们这那不人来去有个一");
    // Every name of two characters or more under each of its one-character wildcards.
    QHash<quint64, QList<std::pair<int, qsizetype>>> byPattern; // -> (card, wildcard place)
    QList<qsizetype> lengths;
    for (int i = 0; i < cards.size(); ++i) {
        const QString& name = cards[i].name;
        if (name.size() < 2) continue;
        if (!lengths.contains(name.size())) lengths.append(name.size());
        for (qsizetype k = 0; k < name.size(); ++k) byPattern[maskedKey(name, k)].append({i, k});
    }
    if (lengths.isEmpty()) return {};
    // How many letters run from each place on: a window must lie within one run.
    std::vector<qsizetype> run(size_t(text.size()) + 1, 0);
    for (qsizetype i = text.size() - 1; i >= 0; --i) run[size_t(i)] = text[i].isLetter() ? run[size_t(i) + 1] + 1 : 0;
    QHash<QString, NearName> found;
    // Places that are names are none: they are not read as near names either.
    const QList<NameHit> hits = index.find(text);
    qsizetype nextHit = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (run[size_t(i)] < 2) continue;
        while (nextHit < hits.size() && hits[nextHit].start + hits[nextHit].length <= i) ++nextHit;
        for (const qsizetype len : lengths) {
            if (run[size_t(i)] < len) continue;
            if (nextHit < hits.size() && hits[nextHit].start < i + len) continue; // overlaps a name
            const QStringView window = text.mid(i, len);
            for (qsizetype k = 0; k < len; ++k) {
                if (common.contains(window[k])) continue;
                const auto it = byPattern.constFind(maskedKey(window, k));
                if (it == byPattern.cend()) continue;
                for (const auto& [card, place] : *it) {
                    if (place != k || !differsOnlyAt(window, cards[card].name, k) || index.isName(window)) continue;
                    const QString w = window.toString();
                    NearName& n = found[w + QLatin1Char('\n') + cards[card].name];
                    n.found = w;
                    n.card = card;
                    n.name = cards[card].name;
                    ++n.count;
                }
            }
        }
    }
    QList<NearName> out = found.values();
    std::sort(out.begin(), out.end(), [](const NearName& a, const NearName& b) {
        return a.count != b.count ? a.count > b.count : a.found < b.found;
    });
    return out;
}

QList<int> quietCards(const QList<Appearances>& perCard, int chapterCount, int quiet)
{
    QList<int> cards;
    for (int i = 0; i < perCard.size(); ++i)
        if (perCard[i].last() < chapterCount - quiet) cards.append(i);
    return cards;
}

// What the readers share: the chapters, each chapter's appearances as they are read, and the
// author's word to end early.
struct BookMentions::Scan {
    std::shared_ptr<const NameIndex> index;
    QList<Works::ChapterRef> chapters;
    int cardCount = 0;
    std::vector<std::vector<std::pair<int, int>>> perChapter; // (card, count)
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> endEarly{false};

    // One reader: the next chapter not yet taken, until none is left.
    void read(JobRun& run, BookMentions* owner)
    {
        const int total = int(chapters.size());
        std::vector<int> counts(size_t(cardCount), 0);
        for (int c = next++; c < total && !run.stopped() && !endEarly; c = next++) {
            // A chapter that cannot be read (or reached: see leftOut) has no mentions; the scan goes
            // on. at(), not [], so the readers never detach the list they share.
            const Works::ChapterRef& chapter = chapters.at(c);
            if (const auto text = chapter.leftOut.isEmpty() ? ChapterFile::read(chapter.path) : std::nullopt) {
                std::vector<int> seen;
                for (const NameHit& h : index->find(text->text))
                    if (counts[size_t(h.card)]++ == 0) seen.push_back(h.card);
                std::sort(seen.begin(), seen.end());
                auto& out = perChapter[size_t(c)];
                out.reserve(seen.size());
                for (const int card : seen) {
                    out.emplace_back(card, counts[size_t(card)]);
                    counts[size_t(card)] = 0;
                }
            }
            const int finished = ++done;
            // Progress now and then, not for every chapter of a long book.
            if (finished % 64 == 0 || finished == total)
                run.deliver([owner, finished, total] { emit owner->progress(finished, total); });
        }
    }
};

BookMentions::BookMentions(QObject* parent) : QObject(parent)
{
    m_readers.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 8));
}

BookMentions::~BookMentions() = default;

bool BookMentions::isRunning() const { return m_job.isRunning(); }

void BookMentions::stop()
{
    if (m_scan) m_scan->endEarly = true;
}

void BookMentions::start(const QList<Card>& cards, const QList<Works::ChapterRef>& chapters)
{
    m_cards = cards;
    m_chapters = chapters;
    m_perCard = QList<Appearances>(cards.size());
    auto scan = std::make_shared<Scan>();
    scan->index = std::make_shared<NameIndex>(cards);
    scan->chapters = chapters;
    scan->cardCount = int(cards.size());
    scan->perChapter.resize(size_t(chapters.size()));
    m_scan = scan;
    // Chapters are read and matched by several readers at once; the results are put together in
    // tree order once all of them are done.
    m_job.start(
        &m_readers, m_readers.maxThreadCount(), [scan, owner = this](JobRun& run) { scan->read(run, owner); },
        [this, scan] {
            const int total = int(scan->chapters.size());
            QList<Appearances> perCard(scan->cardCount);
            for (int c = 0; c < total; ++c) {
                for (const auto& [card, count] : scan->perChapter[size_t(c)]) {
                    perCard[card].chapters.append(c);
                    perCard[card].counts.append(count);
                }
            }
            m_perCard = perCard;
            emit finished(scan->endEarly && scan->done < total);
        });
}
