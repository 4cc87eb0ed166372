#include "book/search.h"

#include "toolkit/files.h"
#include "works/node.h"

#include <QPointer>
#include <QStringMatcher>
#include <QThread>
#include <QTreeWidget>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {
void collect(const QTreeWidgetItem* item, QList<ChapterRef>& out)
{
    if (Node::isChapter(item)) {
        if (!Node::isMisencoded(item)) out.append({Node::chapterFile(Node::tag(item)), Node::fullPath(item)});
        return;
    }
    for (int i = 0; i < item->childCount(); ++i) collect(item->child(i), out);
}

bool isBreak(QChar c) { return c == u'\r' || c == u'\n'; }

// \1..\9 and \0 stand for the groups of a regular expression, \\ for a backslash.
QString expanded(const QString& replacement, const QRegularExpressionMatch& m)
{
    if (!replacement.contains(u'\\')) return replacement;
    QString out;
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement.at(i);
        if (c == u'\\' && i + 1 < replacement.size()) {
            const QChar n = replacement.at(i + 1);
            if (n.isDigit() && n.unicode() < 128) {
                out += m.captured(n.digitValue());
                ++i;
                continue;
            }
            if (n == u'\\') {
                out += n;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Follows line numbers forward through a text as matches come in order.
struct LineCursor {
    const QString& text;
    int line = 0;
    qsizetype lineStart = 0;
    qsizetype scanned = 0;

    void advanceTo(qsizetype pos)
    {
        const QChar* d = text.constData();
        for (qsizetype i = scanned; i < pos; ++i) {
            if (d[i] == u'\n') {
                ++line;
                lineStart = i + 1;
            } else if (d[i] == u'\r') {
                if (i + 1 < text.size() && d[i + 1] == u'\n') ++i;
                ++line;
                lineStart = i + 1;
            }
        }
        scanned = qMax(scanned, pos);
    }
};
} // namespace

QList<ChapterRef> chaptersUnder(const QTreeWidgetItem* item)
{
    QList<ChapterRef> out;
    if (item) collect(item, out);
    return out;
}

QList<ChapterRef> chaptersOf(const QTreeWidget* tree)
{
    QList<ChapterRef> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) collect(tree->topLevelItem(i), out);
    return out;
}

Matcher::Matcher(const SearchQuery& query) : m_query(query)
{
    if (query.pattern.isEmpty()) {
        m_error = QStringLiteral("要查找的内容是空的。");
        return;
    }
    if (!query.regex) return;
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!query.caseSensitive) options |= QRegularExpression::CaseInsensitiveOption;
    m_regex = QRegularExpression(query.pattern, options);
    if (!m_regex.isValid())
        m_error = QStringLiteral("正则表达式有误（第 %1 个字符）：%2")
                      .arg(m_regex.patternErrorOffset() + 1)
                      .arg(m_regex.errorString());
    else m_regex.optimize();
}

template <typename F> void Matcher::scan(const QString& text, F&& f) const
{
    if (!isValid()) return;
    if (!m_query.regex) {
        const QStringMatcher matcher(m_query.pattern, m_query.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
        const qsizetype n = m_query.pattern.size();
        const QString with = m_query.replacement.value_or(QString());
        for (qsizetype pos = matcher.indexIn(text, 0); pos >= 0; pos = matcher.indexIn(text, pos + n)) {
            if (!f(Raw{pos, n, with})) return;
        }
        return;
    }
    QRegularExpressionMatchIterator it = m_regex.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedStart(), length = m.capturedLength();
        if (length == 0) continue;
        // A match is a place on one line: the list shows it by its line.
        bool crosses = false;
        for (qsizetype i = start; i < start + length && !crosses; ++i) crosses = isBreak(text.at(i));
        if (crosses) continue;
        if (!f(Raw{start, length, m_query.replacement ? expanded(*m_query.replacement, m) : QString()})) return;
    }
}

QList<Match> Matcher::find(const QString& text, int* count, int maxDetailed) const
{
    QList<Match> out;
    int n = 0;
    LineCursor cursor{text};
    qsizetype lineEnd = -1, lineEndFor = -1;
    scan(text, [&](const Raw& raw) {
        ++n;
        if (out.size() >= maxDetailed) return true;
        cursor.advanceTo(raw.start);
        if (lineEndFor != cursor.lineStart) {
            lineEndFor = cursor.lineStart;
            lineEnd = raw.start + raw.length;
            while (lineEnd < text.size() && !isBreak(text.at(lineEnd))) ++lineEnd;
        }
        qsizetype from = qMax(cursor.lineStart, raw.start - kContextChars);
        qsizetype to = qMin(lineEnd, raw.start + raw.length + kContextChars);
        // Never half a surrogate pair at either edge.
        if (from > cursor.lineStart && text.at(from).isLowSurrogate()) --from;
        if (to < lineEnd && text.at(to - 1).isHighSurrogate()) ++to;
        Match m;
        m.line = cursor.line;
        m.column = raw.start - cursor.lineStart;
        m.length = raw.length;
        m.matched = text.mid(raw.start, raw.length);
        m.replacement = raw.replacement;
        m.context = text.mid(from, to - from);
        m.contextAt = raw.start - from;
        out.append(std::move(m));
        return true;
    });
    if (count) *count = n;
    return out;
}

std::optional<QString> Matcher::replace(const QString& text, const ChapterHits& expected,
                                        const QSet<std::pair<int, qsizetype>>& skipped, int* replaced) const
{
    std::vector<Raw> raws;
    scan(text, [&](const Raw& raw) {
        raws.push_back(raw);
        return true;
    });
    if (qsizetype(raws.size()) != expected.count) return std::nullopt;
    QString out;
    out.reserve(text.size());
    LineCursor cursor{text};
    qsizetype copied = 0;
    int changed = 0;
    for (size_t i = 0; i < raws.size(); ++i) {
        const Raw& raw = raws[i];
        if (qsizetype(i) < expected.matches.size()) {
            cursor.advanceTo(raw.start);
            const Match& was = expected.matches.at(qsizetype(i));
            if (was.line != cursor.line || was.column != raw.start - cursor.lineStart || was.length != raw.length
                || QStringView(text).mid(raw.start, raw.length) != was.matched)
                return std::nullopt;
            if (skipped.contains({was.line, was.column})) continue;
        }
        out += QStringView(text).mid(copied, raw.start - copied);
        out += raw.replacement;
        copied = raw.start + raw.length;
        ++changed;
    }
    out += QStringView(text).mid(copied);
    if (replaced) *replaced = changed;
    return out;
}

std::optional<DecodedText> readChapter(const QString& path, QString* error, QByteArray* bytes)
{
    std::optional<QByteArray> read = readWholeFile(path, error, kChapterLimit);
    if (!read) return std::nullopt;
    DecodedText decoded = Codec::decode(*read);
    if (bytes) *bytes = std::move(*read);
    return decoded;
}

struct BookSearch::Run {
    std::atomic<bool> cancelled{false};
    std::thread coordinator;
};

BookSearch::BookSearch(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<ChapterHits>();
    qRegisterMetaType<SearchSummary>();
}

BookSearch::~BookSearch() { stop(); }

void BookSearch::stop()
{
    if (!m_run) return;
    m_run->cancelled = true;
    if (m_run->coordinator.joinable()) m_run->coordinator.join();
    m_run.reset();
}

void BookSearch::cancel()
{
    // The run posts what it found so far and its summary, marked cancelled, before it ends.
    if (m_run) {
        m_run->cancelled = true;
        if (m_run->coordinator.joinable()) m_run->coordinator.join();
    }
}

void BookSearch::deliver(quint64 generation, const QList<ChapterHits>& hits)
{
    if (generation == m_generation) emit found(hits);
}

void BookSearch::complete(quint64 generation, const SearchSummary& summary)
{
    if (generation != m_generation) return;
    m_running = false;
    emit finished(summary);
}

bool BookSearch::start(const QList<ChapterRef>& chapters, const SearchQuery& query, QString* error)
{
    const Matcher check(query);
    if (!check.isValid()) {
        if (error) *error = check.error();
        return false;
    }
    stop();
    const quint64 generation = ++m_generation;
    m_running = true;
    m_run = std::make_shared<Run>();
    Run* run = m_run.get();
    run->coordinator = std::thread([this, run, generation, chapters, query] {
        QElapsedTimer clock;
        clock.start();
        const int n = int(chapters.size());
        std::vector<ChapterHits> results(static_cast<size_t>(n));
        std::vector<char> done(static_cast<size_t>(n), 0);
        std::mutex mx;
        std::condition_variable cv;
        std::atomic<int> next{0};
        std::atomic<int> awaited{0};
        auto work = [&] {
            const Matcher matcher(query);
            for (int i = next++; i < n && !run->cancelled; i = next++) {
                ChapterHits hits;
                hits.index = i;
                hits.chapter = chapters.at(i);
                QString why;
                if (std::optional<DecodedText> decoded = readChapter(hits.chapter.path, &why))
                    hits.matches = matcher.find(decoded->text, &hits.count);
                else hits.error = why;
                {
                    const std::lock_guard lock(mx);
                    results[size_t(i)] = std::move(hits);
                    done[size_t(i)] = 1;
                }
                // Only the chapter the coordinator waits for is worth waking it; it looks on its own
                // every few milliseconds anyway.
                if (i == awaited.load()) cv.notify_one();
            }
        };
        const int workers = qBound(1, QThread::idealThreadCount(), 4);
        std::vector<std::thread> pool;
        for (int w = 0; w < workers; ++w) pool.emplace_back(work);

        SearchSummary summary;
        QList<ChapterHits> batch;
        QElapsedTimer sincePost;
        bool posted = false;
        auto post = [&] {
            if (batch.isEmpty()) return;
            QMetaObject::invokeMethod(
                this, [this, generation, b = std::move(batch)] { deliver(generation, b); }, Qt::QueuedConnection);
            batch = {};
            posted = true;
            sincePost.start();
        };
        int emitted = 0;
        int shownLeft = kMaxShownInAll;
        while (emitted < n) {
            std::unique_lock lock(mx);
            awaited = emitted;
            cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return done[size_t(emitted)] || run->cancelled; });
            if (run->cancelled) break;
            // Tree order: a chapter goes out once every chapter before it is done.
            while (emitted < n && done[size_t(emitted)]) {
                ChapterHits& hits = results[size_t(emitted)];
                ++summary.searched;
                if (!hits.error.isEmpty()) ++summary.unreadable;
                if (hits.count > 0) {
                    ++summary.chapters;
                    summary.matches += hits.count;
                }
                if (hits.matches.size() > shownLeft) hits.matches.resize(shownLeft);
                shownLeft -= int(hits.matches.size());
                if (hits.count > 0 || !hits.error.isEmpty()) batch.append(std::move(hits));
                hits = {};
                ++emitted;
            }
            lock.unlock();
            // The first matches go out at once, later ones in batches the list can take.
            if (!posted || sincePost.elapsed() >= 50) post();
        }
        for (std::thread& t : pool) t.join();
        summary.cancelled = run->cancelled;
        post();
        summary.elapsedMs = clock.elapsed();
        QMetaObject::invokeMethod(
            this, [this, generation, summary] { complete(generation, summary); }, Qt::QueuedConnection);
    });
    return true;
}
