#include "checks/bookcheck.h"

#include "toolkit/chapterfile.h"
#include "toolkit/ownpool.h"

#include <QMetaObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

bool isBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

} // namespace

QList<WordHit> markedHits(const CheckLists& lists, QStringView text, const QSet<QString>& ignored)
{
    QList<WordHit> hits;
    lists.matcher().scan(text, [&](const WordHit& hit) {
        if (ignored.isEmpty() || !ignored.contains(lists.words()[hit.word].word)) hits.append(hit);
        return true;
    });
    return WordMatcher::longestOnly(std::move(hits));
}

QList<CheckPlace> checkText(const CheckLists& lists, QStringView text, const QSet<QString>& ignored)
{
    QList<CheckPlace> places;
    const QList<WordHit> hits = markedHits(lists, text, ignored);
    if (hits.isEmpty()) return places;
    places.reserve(hits.size());
    int line = 0;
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
        if (lineEnd < hit.start) {
            lineEnd = hit.end();
            while (lineEnd < text.size() && !isBreak(text[lineEnd])) ++lineEnd;
        }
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

qsizetype countPlaces(const CheckLists& lists, QStringView text, const QSet<QString>& ignored)
{
    return markedHits(lists, text, ignored).size();
}

namespace {
// The check's own threads, left to end at exit as OwnPool says.
QThreadPool* checkPool()
{
    static OwnPool pool(2);
    return pool.get();
}
} // namespace

// What the job shares with the owner. The job holds it, so an owner that goes first only leaves
// it to end.
struct BookCheck::Run {
    explicit Run(const AppFolder& in) : folder(in) {}
    AppFolder folder;
    QList<ChapterRef> chapters;
    std::shared_ptr<const CheckLists> lists;
    QHash<QString, QSet<QString>> ignored;
    std::atomic<bool> stopped{false};
    // The owner, while it wants results; cleared under the lock before it goes or stops.
    std::mutex ownerLock;
    BookCheck* owner = nullptr;
    quint64 generation = 0;

    // One job, chapter by chapter in tree order; each chapter worth showing goes out as it is done.
    void work()
    {
        for (int i = 0; i < chapters.size() && !stopped; ++i) {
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
            if (result.places.isEmpty() && result.error.isEmpty()) continue;
            const std::lock_guard lock(ownerLock);
            if (!owner) return;
            QMetaObject::invokeMethod(
                owner,
                [to = owner, g = generation, result = std::move(result)] {
                    if (to->m_generation == g && to->m_running) emit to->found(result);
                },
                Qt::QueuedConnection);
        }
    }
};

BookCheck::BookCheck(QObject* parent) : QObject(parent) { qRegisterMetaType<ChapterCheck>(); }

// Going away, the check gives its job a moment to end, so it rarely outlives it.
BookCheck::~BookCheck()
{
    const bool had = bool(m_run);
    drop();
    if (had) checkPool()->waitForDone(100);
}

void BookCheck::drop()
{
    m_running = false;
    if (!m_run) return;
    const std::shared_ptr<Run> run = std::move(m_run);
    {
        const std::lock_guard lock(run->ownerLock);
        run->owner = nullptr;
    }
    run->stopped = true;
    // A job not begun is dropped; one at work ends after its chapter, and nobody waits for that.
    m_future.cancel();
    delete m_watcher;
    m_watcher = nullptr;
    m_future = {};
}

void BookCheck::stop()
{
    if (!m_running) return;
    ++m_generation;
    drop();
    emit finished(true);
}

void BookCheck::complete(quint64 generation)
{
    if (generation != m_generation || !m_run) return;
    m_run.reset();
    m_watcher->deleteLater();
    m_watcher = nullptr;
    m_future = {};
    m_running = false;
    emit finished(false);
}

void BookCheck::start(const AppFolder& folder, const QList<ChapterRef>& chapters,
                      std::shared_ptr<const CheckLists> lists, const QHash<QString, QSet<QString>>& ignored)
{
    stop();
    const quint64 generation = ++m_generation;
    auto run = std::make_shared<Run>(folder);
    run->chapters = chapters;
    run->lists = std::move(lists);
    run->ignored = ignored;
    run->owner = this;
    run->generation = generation;
    m_run = run;
    m_running = true;
    m_future = QtConcurrent::run(checkPool(), [run] { run->work(); });
    m_watcher = new QFutureWatcher<void>(this);
    // The job's last chapter was posted before the watcher hears it ended, so finished comes last.
    connect(m_watcher, &QFutureWatcher<void>::finished, this, [this, generation] { complete(generation); });
    m_watcher->setFuture(m_future);
}
