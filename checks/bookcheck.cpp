/*
 * Finds the check lists' words in chapter texts and runs that search over a whole book on worker
 * threads. markedHits drops ignored words and keeps the longest word at each place; checkText
 * turns those hits into places with line, column and one-line context, and countPlaces counts them
 * the same way. BookCheck runs a Run holding copies of the chapters, lists and ignored words on a
 * two-thread pool, sending each chapter with places or an error through found, then finished.
 */
#include "checks/bookcheck.h"

#include "toolkit/chapterfile.h"
#include "toolkit/ownpool.h"

#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>

namespace {

bool isBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

} // namespace

QList<WordHit> markedHits(const CheckLists& lists, QStringView text, const QSet<QString>& ignored)
{
    QList<WordHit> hits;
    lists.matcher().scan(text, [&](const WordHit& hit) {
        // An empty ignored set skips the lookup.
        if (ignored.isEmpty() || !ignored.contains(lists.words()[hit.word].word)) hits.append(hit);
        return true;
    });
    // Longest only after the ignored words are gone, so an ignored longer word no longer hides a
    // shorter one inside it.
    return WordMatcher::longestOnly(std::move(hits));
}

QList<CheckPlace> checkText(const CheckLists& lists, QStringView text, const QSet<QString>& ignored)
{
    QList<CheckPlace> places;
    const QList<WordHit> hits = markedHits(lists, text, ignored);
    if (hits.isEmpty()) return places;
    places.reserve(hits.size());
    int line = 0;
    // lineEnd -1 makes the first hit find its line's end.
    qsizetype lineStart = 0, scanned = 0, lineEnd = -1;
    for (const WordHit& hit : hits) {
        // Count the breaks up to the place; CR LF is one.
        for (; scanned < hit.start; ++scanned) {
            const QChar c = text[scanned];
            if (!isBreak(c)) continue;
            if (c == QLatin1Char('\r') && scanned + 1 < text.size() && text[scanned + 1] == QLatin1Char('\n'))
                ++scanned;
            ++line;
            lineStart = scanned + 1;
        }
        // Reused for later hits on the same line: a hit starting before lineEnd shares it.
        if (lineEnd < hit.start) {
            lineEnd = hit.end();
            while (lineEnd < text.size() && !isBreak(text[lineEnd])) ++lineEnd;
        }
        // Up to kContextChars on each side, clipped to the line.
        qsizetype from = qMax(lineStart, hit.start - kContextChars);
        qsizetype to = qMin(lineEnd, hit.end() + kContextChars);
        // Never half a surrogate pair at either edge.
        if (from > lineStart && text[from].isLowSurrogate()) --from;
        if (to < lineEnd && text[to - 1].isHighSurrogate()) ++to;
        CheckPlace p;
        p.line = line;
        p.column = hit.start - lineStart;
        p.length = hit.length;
        p.word = hit.word;
        p.matched = text.sliced(hit.start, hit.length).toString();
        p.context = text.sliced(from, to - from).toString();
        p.contextAt = hit.start - from;
        places.append(std::move(p));
    }
    return places;
}

// Same filter as checkText, so the count equals the length of its list.
qsizetype countPlaces(const CheckLists& lists, QStringView text, const QSet<QString>& ignored)
{
    return markedHits(lists, text, ignored).size();
}

namespace {
// The check's own threads, left to end at exit as OwnPool says.
QThreadPool* checkPool()
{
    // Made on the first call; every check shares it.
    static OwnPool pool(2);
    return pool.get();
}
} // namespace

// What the check's work reads: the chapters, the lists and the words ignored.
struct BookCheck::Run {
    // Copies, so the worker never reads BookCheck's own data while its thread goes on.
    explicit Run(const AppFolder& in) : folder(in) {}
    AppFolder folder;
    QList<Works::ChapterRef> chapters;
    std::shared_ptr<const CheckLists> lists;
    QHash<QString, QSet<QString>> ignored;

    // Chapter by chapter in tree order; each chapter worth showing goes out as it is done.
    void work(JobRun& job, BookCheck* owner) const
    {
        // Stops are seen between chapters only; the one being read is finished first.
        for (int i = 0; i < chapters.size() && !job.stopped(); ++i) {
            ChapterCheck result;
            result.index = i;
            result.chapter = chapters[i];
            if (!chapters[i].leftOut.isEmpty()) {
                result.error = chapters[i].leftOut;
            } else {
                QString error;
                const std::optional<ChapterText> read = ChapterFile::read(chapters[i].path, &error);
                if (!read) result.error = error;
                else
                    result.places =
                        checkText(*lists, read->text, ignored.value(IgnoredWords::bookOf(folder, chapters[i].path)));
            }
            // Clean chapters are not sent.
            if (result.places.isEmpty() && result.error.isEmpty()) continue;
            // When deliver returns false the run ends at once.
            if (!job.deliver([owner, result = std::move(result)] { emit owner->found(result); })) return;
        }
    }
};

// Registered so ChapterCheck can travel in queued signals.
BookCheck::BookCheck(QObject* parent) : QObject(parent) { qRegisterMetaType<ChapterCheck>(); }

BookCheck::~BookCheck() = default;

void BookCheck::stop()
{
    // Not running: no finished signal.
    if (!m_job.isRunning()) return;
    // The chapter at work is finished and dropped; nobody waits for that.
    m_job.stop();
    emit finished(true);
}

void BookCheck::start(const AppFolder& folder, const QList<Works::ChapterRef>& chapters,
                      std::shared_ptr<const CheckLists> lists, const QHash<QString, QSet<QString>>& ignored)
{
    // A running check ends first, with finished(true), before the new one starts.
    stop();
    auto run = std::make_shared<Run>(folder);
    run->chapters = chapters;
    run->lists = std::move(lists);
    run->ignored = ignored;
    m_job.start(
        checkPool(), 1, [run, owner = this](JobRun& job) { run->work(job, owner); }, [this] { emit finished(false); });
}
