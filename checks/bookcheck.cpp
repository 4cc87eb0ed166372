#include "checks/bookcheck.h"

#include "toolkit/chapterfile.h"

#include <QMetaObject>

#include <algorithm>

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

BookCheck::BookCheck(QObject* parent) : QObject(parent) { qRegisterMetaType<ChapterCheck>(); }

BookCheck::~BookCheck()
{
    if (m_stop) m_stop->store(true);
    join();
}

void BookCheck::join()
{
    if (m_thread.joinable()) m_thread.join();
}

void BookCheck::stop()
{
    if (!m_running) return;
    m_stop->store(true);
    ++m_generation;
    m_running = false;
    emit finished(true);
}

void BookCheck::start(const AppFolder& folder, const QList<ChapterRef>& chapters,
                      std::shared_ptr<const CheckLists> lists, const QHash<QString, QSet<QString>>& ignored)
{
    if (m_running) stop();
    // The stopped run ends between chapters; its results are for an older generation.
    join();
    m_stop = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = ++m_generation;
    m_running = true;
    BookCheck* self = this;
    // The owner joins the thread before it goes, so self outlives it; a delivery of a stopped
    // run finds a newer generation and is dropped.
    m_thread = std::thread([self, folder, chapters, lists, ignored, generation, stopFlag = m_stop] {
        const auto deliver = [&](auto&& f) {
            QMetaObject::invokeMethod(
                self,
                [self, generation, f = std::move(f)] {
                    if (self->m_generation == generation) f(self);
                },
                Qt::QueuedConnection);
        };
        for (int i = 0; i < chapters.size(); ++i) {
            if (stopFlag->load()) return;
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
            deliver([result = std::move(result)](BookCheck* check) { emit check->found(result); });
        }
        deliver([](BookCheck* check) {
            check->m_running = false;
            emit check->finished(false);
        });
    });
}
