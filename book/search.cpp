#include "book/search.h"

#include "toolkit/chapterfile.h"
#include "toolkit/files.h"
#include "toolkit/ownpool.h"
#include "works/entry.h"

#include <QStringMatcher>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <mutex>
#include <vector>

namespace {
bool isBreak(QChar c) { return c == u'\r' || c == u'\n'; }

// Put before every pattern: an empty match is no place, and leaving it out lets the engine find the
// longer match that starts at the same point (x* in "axx").
const QString kPrefix = QStringLiteral("(*NOTEMPTY)");

// Whether a match inside a line is also a match of the pattern in any longer text that holds the
// line whole: then one call of the engine over several lines tells which of them can hold a match.
// Anything that looks at where the text ends or begins, looks around, or refuses to give back what
// it took does not, nor do options the pattern sets for itself; those patterns go line by line.
bool holdsInLongerText(QString pattern)
{
    // Groups that only group, name or set case are as good as plain ones.
    static const QRegularExpression harmless(QStringLiteral("\\(\\?(?::|i\\)|<(?=[A-Za-z_])|P<)"));
    pattern.replace(harmless, QStringLiteral("("));
    static const QStringList telling{QStringLiteral("$"),   QStringLiteral("^"),   QStringLiteral("\\b"),
                                     QStringLiteral("\\B"), QStringLiteral("\\z"), QStringLiteral("\\Z"),
                                     QStringLiteral("\\G"), QStringLiteral("\\K"), QStringLiteral("\\A"),
                                     QStringLiteral("(?"),  QStringLiteral("(*"),  QStringLiteral("*+"),
                                     QStringLiteral("++"),  QStringLiteral("?+"),  QStringLiteral("}+")};
    for (const QString& t : telling)
        if (pattern.contains(t)) return false;
    return true;
}

// How much text (in whole lines) goes to the engine at once while looking for the next line that
// can hold a match: more while the engine is quick, little when it works hard on every line, so the
// stop flag is still looked at often.
constexpr qsizetype kFinderFirst = 2048, kFinderLeast = 256, kFinderMost = 32768;
constexpr qint64 kFinderQuickNs = 2'000'000, kFinderSlowNs = 20'000'000;

// Whether any unit is a surrogate: one pass over every chapter, so eight units at a time.
bool hasSurrogate(const char16_t* d, qsizetype n)
{
    qsizetype k = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi16(short(0xF800)), surrogate = _mm_set1_epi16(short(0xD800));
    for (; k + 8 <= n; k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, mask), surrogate))) return true;
    }
#endif
    for (; k < n; ++k)
        if ((d[k] & 0xF800) == 0xD800) return true;
    return false;
}

// Text holding lone surrogates (bytes no encoding knew, kept as U+DC80 + byte) with each of them as
// U+FFFD, so the engine accepts it; every other unit stays where it was.
QString engineSubject(const QString& text)
{
    const char16_t* d = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    if (!hasSurrogate(d, n)) return text;
    QString out = text;
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        if (!QChar::isSurrogate(o[i])) continue;
        if (QChar::isHighSurrogate(o[i]) && i + 1 < n && QChar::isLowSurrogate(o[i + 1])) ++i;
        else o[i] = 0xFFFD;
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

int lineAt(const QString& text, qsizetype pos)
{
    LineCursor cursor{text};
    cursor.advanceTo(pos);
    return cursor.line;
}
} // namespace

bool fitsEncoding(QStringView text, TextEncoding encoding)
{
    if (encoding != TextEncoding::Gbk) return true;
    for (const QChar c : text) {
        // Escaped bytes go back as the bytes they were.
        if (Codec::isEscapedByte(c)) continue;
        if (Codec::gbkCode(c.unicode()) < 0) return false;
    }
    return true;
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
    m_regex = QRegularExpression(kPrefix + query.pattern, options);
    if (!m_regex.isValid()) {
        m_error = QStringLiteral("正则表达式有误（第 %1 个字符）：%2")
                      .arg(qMax<qsizetype>(0, m_regex.patternErrorOffset() - kPrefix.size()) + 1)
                      .arg(m_regex.errorString());
        return;
    }
    m_regex.optimize();
    m_finder = holdsInLongerText(query.pattern);
    if (query.replacement) parseReplacement(*query.replacement);
}

void Matcher::parseReplacement(const QString& r)
{
    const int groups = m_regex.captureCount();
    const QStringList names = m_regex.namedCaptureGroups();
    QString literal;
    const auto add = [&](Piece piece) {
        if (!literal.isEmpty()) m_pieces.append({literal});
        literal.clear();
        m_pieces.append(std::move(piece));
    };
    const auto group = [&](int n) {
        if (n > groups) {
            m_error = QStringLiteral("替换文字用到第 %1 组，可表达式只有 %2 组。").arg(n).arg(groups);
            return;
        }
        add({QString(), n});
    };
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r.at(i);
        const QChar n = i + 1 < r.size() ? r.at(i + 1) : QChar();
        const bool digit = n >= u'0' && n <= u'9';
        if (c == u'\\' && digit) {
            group(n.digitValue());
            ++i;
        } else if (c == u'\\' && n == u'n') {
            add({QString(), -1, true});
            ++i;
        } else if (c == u'\\' && n == u't') {
            literal += u'\t';
            ++i;
        } else if (c == u'\\' && n == u'\\') {
            literal += u'\\';
            ++i;
        } else if (c == u'$' && digit) {
            group(n.digitValue());
            ++i;
        } else if (c == u'$' && n == u'&') {
            group(0);
            ++i;
        } else if (c == u'$' && n == u'$') {
            literal += u'$';
            ++i;
        } else if (c == u'$' && n == u'{' && r.indexOf(u'}', i + 2) > i + 2) {
            const qsizetype close = r.indexOf(u'}', i + 2);
            const QString name = r.mid(i + 2, close - i - 2);
            bool number = false;
            const int k = name.toInt(&number);
            if (number && k >= 0) group(k);
            else if (const qsizetype at = names.indexOf(name); at > 0) group(int(at));
            else m_error = QStringLiteral("替换文字用到的组“%1”在表达式里没有。").arg(name);
            i = close;
        } else {
            literal += c;
        }
    }
    if (!literal.isEmpty()) m_pieces.append({literal});
}

bool Matcher::replacementFits(TextEncoding encoding) const
{
    if (!m_query.replacement) return true;
    if (!m_query.regex) return fitsEncoding(*m_query.replacement, encoding);
    for (const Piece& p : m_pieces)
        if (!fitsEncoding(p.text, encoding)) return false;
    return true;
}

QString Matcher::expanded(const QRegularExpressionMatch& m, const QString& text, qsizetype base, LineEnd lineEnd) const
{
    QString out;
    for (const Piece& p : m_pieces) {
        if (p.lineBreak) out += Codec::lineBreak(lineEnd);
        else if (p.group < 0) out += p.text;
        // From the chapter's own text: the engine saw stray bytes as U+FFFD, and they must go back
        // as the bytes they were.
        else if (const qsizetype at = m.capturedStart(p.group); at >= 0)
            out += QStringView(text).mid(base + at, m.capturedLength(p.group));
    }
    return out;
}

// The text as the engine sees it, and where its lines end.
struct Matcher::Lines {
    explicit Lines(const QString& text)
        : subject(engineSubject(text)), d(reinterpret_cast<const char16_t*>(subject.constData())), size(subject.size())
    {}
    // The end of the line at `at` (the break after it, or the text's end). The next CR and the next
    // LF after the place each was looked for from are looked for again only when the place asked
    // about is outside that stretch: a text of one style of break never has the other looked for
    // more than once.
    qsizetype endFrom(qsizetype at)
    {
        if (at < crFrom || at > nextCr) {
            crFrom = at;
            if ((nextCr = subject.indexOf(u'\r', at)) < 0) nextCr = size;
        }
        if (at < lfFrom || at > nextLf) {
            lfFrom = at;
            if ((nextLf = subject.indexOf(u'\n', at)) < 0) nextLf = size;
        }
        return qMin(nextCr, nextLf);
    }
    qsizetype breakLength(qsizetype at) const { return d[at] == u'\r' && at + 1 < size && d[at + 1] == u'\n' ? 2 : 1; }
    // The start of the line that holds at, looking back no further than from.
    qsizetype startOf(qsizetype at, qsizetype from) const
    {
        while (at > from && !isBreak(QChar(d[at - 1]))) --at;
        return at;
    }

    const QString subject;
    const char16_t* const d;
    const qsizetype size;

private:
    qsizetype crFrom = size + 1, nextCr = size, lfFrom = size + 1, nextLf = size;
};

// How much the engine is given at once while it looks for the next line that can hold a match.
struct Matcher::Finder {
    qsizetype chunk = kFinderFirst;
    qsizetype lineByLine = 0; // up to here every line is searched on its own
    QElapsedTimer clock;
};

template <typename F>
void Matcher::scan(const QString& text, F&& f, LineEnd lineEnd, ScanNote* note, const std::atomic<bool>* stop) const
{
    if (!isValid()) return;
    if (m_query.regex) scanRegex(text, f, lineEnd, note, stop);
    // A line break in the query could only be found across lines.
    else if (!m_query.pattern.contains(u'\r') && !m_query.pattern.contains(u'\n')) scanPlain(text, f);
}

template <typename F> void Matcher::scanPlain(const QString& text, F& f) const
{
    const qsizetype n = m_query.pattern.size();
    const QString with = m_query.replacement.value_or(QString());
    if (m_query.caseSensitive) {
        // The first character found wide, then the rest compared: far quicker than a skip table
        // for the short names authors look for.
        const QStringView view(text);
        const QChar first = m_query.pattern.front();
        for (qsizetype pos = view.indexOf(first); pos >= 0;) {
            if (view.sliced(pos).startsWith(m_query.pattern)) {
                if (!f(Raw{pos, n, with})) return;
                pos = view.indexOf(first, pos + n);
            } else {
                pos = view.indexOf(first, pos + 1);
            }
        }
        return;
    }
    const QStringMatcher matcher(m_query.pattern, Qt::CaseInsensitive);
    for (qsizetype pos = matcher.indexIn(text, 0); pos >= 0; pos = matcher.indexIn(text, pos + n)) {
        if (!f(Raw{pos, n, with})) return;
    }
}

template <typename F>
void Matcher::scanRegex(const QString& text, F& f, LineEnd lineEnd, ScanNote* note, const std::atomic<bool>* stop) const
{
    Lines lines(text);
    Finder finder;
    qsizetype pos = 0; // start of the line to search
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            if (note) note->stopped = true;
            return;
        }
        qsizetype from = 0; // where in the line to start
        if (m_finder && pos >= finder.lineByLine) {
            const qsizetype first = pos;
            const Onward onward = findInLines(text, lines, finder, pos, f, lineEnd, stop);
            if (onward == Onward::Ended) return;
            if (onward == Onward::NextLines) continue;
            // pos is where one line is to be searched on its own from.
            const qsizetype at = pos;
            pos = lines.startOf(at, first);
            from = at - pos;
        }
        if (!searchLine(text, lines, pos, from, f, lineEnd, note)) return;
        const qsizetype end = lines.endFrom(pos);
        if (end >= lines.size) return;
        pos = end + lines.breakLength(end);
    }
}

template <typename F>
Matcher::Onward Matcher::findInLines(const QString& text, Lines& lines, Finder& finder, qsizetype& pos, F& f,
                                     LineEnd lineEnd, const std::atomic<bool>* stop) const
{
    // Many lines at once, as long as what the engine finds lies inside one line: then it is the
    // line's own next match (the pattern neither looks around nor at ends).
    const qsizetype chunkEnd = lines.endFrom(qMin(lines.size, pos + finder.chunk));
    const QStringView view(lines.d + pos, chunkEnd - pos);
    qsizetype offset = 0;
    for (;;) {
        finder.clock.start();
        const QRegularExpressionMatch m = m_regex.match(view, offset, QRegularExpression::NormalMatch,
                                                        QRegularExpression::DontCheckSubjectStringMatchOption);
        const qint64 took = finder.clock.nsecsElapsed();
        if (took < kFinderQuickNs) finder.chunk = qMin(finder.chunk * 4, kFinderMost);
        else if (took > kFinderSlowNs) finder.chunk = qMax(finder.chunk / 4, kFinderLeast);
        if (!m.isValid()) {
            // Left to the lines one by one, from where the engine gave up.
            finder.lineByLine = chunkEnd;
            pos += offset;
            return Onward::OneLine;
        }
        if (!m.hasMatch()) break;
        const qsizetype start = pos + m.capturedStart(), length = m.capturedLength();
        if (start + length <= lines.endFrom(start) && !isBreak(QChar(lines.d[start]))) {
            if (!f(Raw{start, length, m_query.replacement ? expanded(m, text, pos, lineEnd) : QString()}))
                return Onward::Ended;
            offset = start + length - pos;
            if (stop && stop->load(std::memory_order_relaxed)) break;
            continue;
        }
        // It runs past its line's end: that line is searched on its own from there.
        pos = start;
        return Onward::OneLine;
    }
    if (chunkEnd >= lines.size) return Onward::Ended;
    pos = chunkEnd + lines.breakLength(chunkEnd);
    return Onward::NextLines;
}

template <typename F>
bool Matcher::searchLine(const QString& text, Lines& lines, qsizetype pos, qsizetype from, F& f, LineEnd lineEnd,
                         ScanNote* note) const
{
    const QStringView line(lines.d + pos, lines.endFrom(pos) - pos);
    qsizetype offset = from;
    while (offset < line.size()) {
        const QRegularExpressionMatch m = m_regex.match(line, offset, QRegularExpression::NormalMatch,
                                                        QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!m.isValid()) {
            // The engine gave up on this line (match limit, stack): it is not searched, and said so.
            if (note && note->failedLines++ == 0) note->firstFailedLine = lineAt(text, pos);
            return true;
        }
        if (!m.hasMatch()) return true;
        const qsizetype start = m.capturedStart(), length = m.capturedLength();
        if (!f(Raw{pos + start, length, m_query.replacement ? expanded(m, text, pos, lineEnd) : QString()}))
            return false;
        offset = start + length;
    }
    return true;
}

QList<Match> Matcher::find(const QString& text, int* count, int maxDetailed, ScanNote* note,
                           const std::atomic<bool>* stop, LineEnd lineEnd) const
{
    QList<Match> out;
    int n = 0;
    LineCursor cursor{text};
    qsizetype lineEnd_ = -1, lineEndFor = -1;
    scan(
        text,
        [&](const Raw& raw) {
            ++n;
            if (out.size() >= maxDetailed) return true;
            cursor.advanceTo(raw.start);
            if (lineEndFor != cursor.lineStart) {
                lineEndFor = cursor.lineStart;
                lineEnd_ = raw.start + raw.length;
                while (lineEnd_ < text.size() && !isBreak(text.at(lineEnd_))) ++lineEnd_;
            }
            qsizetype from = qMax(cursor.lineStart, raw.start - kContextChars);
            qsizetype to = qMin(lineEnd_, raw.start + raw.length + kContextChars);
            // Never half a surrogate pair at either edge.
            if (from > cursor.lineStart && text.at(from).isLowSurrogate()) --from;
            if (to < lineEnd_ && text.at(to - 1).isHighSurrogate()) ++to;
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
        },
        lineEnd, note, stop);
    if (count) *count = n;
    return out;
}

std::optional<QString> Matcher::replace(const QString& text, const ChapterHits& expected,
                                        const QSet<std::pair<int, qsizetype>>& skipped, int* replaced,
                                        LineEnd lineEnd) const
{
    std::vector<Raw> raws;
    scan(
        text,
        [&](const Raw& raw) {
            raws.push_back(raw);
            return true;
        },
        lineEnd, nullptr, nullptr);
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

namespace {
// One chapter of a search: read, every match found (the first ones listed), and which
// replacements its encoding cannot hold.
ChapterHits searchChapter(int index, const Works::ChapterRef& chapter, const Matcher& matcher, const SearchQuery& query,
                          const std::atomic<bool>& cancelled)
{
    ChapterHits hits;
    hits.index = index;
    hits.chapter = chapter;
    QString why;
    if (!hits.chapter.leftOut.isEmpty()) {
        hits.leftOut = true;
        hits.error = hits.chapter.leftOut;
    } else if (std::optional<ChapterText> decoded = ChapterFile::read(hits.chapter.path, &why)) {
        ScanNote note;
        hits.encoding = decoded->encoding;
        hits.matches =
            matcher.find(decoded->text, &hits.count, kMaxShownPerChapter, &note, &cancelled, decoded->lineEnd);
        hits.failedLines = note.failedLines;
        hits.firstFailedLine = note.firstFailedLine;
        if (query.replacement) {
            for (Match& m : hits.matches)
                if (!fitsEncoding(m.replacement, hits.encoding)) {
                    m.beyondEncoding = true;
                    ++hits.beyondEncoding;
                }
            // Places not listed hold the same written-in characters.
            if (!matcher.replacementFits(hits.encoding)) hits.beyondEncoding = hits.count;
        }
    } else {
        hits.error = why;
    }
    return hits;
}

// Adds a chapter's results to the summary and cuts its listed places to what the whole search may
// still list.
void tally(ChapterHits& hits, SearchSummary& summary, int& shownLeft)
{
    if (hits.leftOut) ++summary.leftOut;
    else ++summary.searched;
    if (!hits.leftOut && !hits.error.isEmpty()) ++summary.unreadable;
    if (hits.failedLines > 0) ++summary.incomplete;
    if (hits.count > 0) {
        ++summary.chapters;
        summary.matches += hits.count;
    }
    if (hits.matches.size() > shownLeft) hits.matches.resize(shownLeft);
    summary.beyondEncoding += hits.beyondEncoding;
    shownLeft -= int(hits.matches.size());
}
} // namespace

namespace {
// The search's own threads (at most four), left to end at exit as OwnPool says.
QThreadPool* searchPool()
{
    static OwnPool pool(qBound(1, QThread::idealThreadCount(), 4));
    return pool.get();
}
} // namespace

// What the search's workers share with the owner: the chapters, and the results not yet taken.
struct BookSearch::Run {
    QList<Works::ChapterRef> chapters;
    SearchQuery query;
    std::atomic<int> next{0};
    // Chapters searched and not yet taken by the owner, and the one it waits for next.
    std::mutex resultLock;
    std::vector<std::optional<ChapterHits>> results;
    int awaited = 0;
    bool woken = false; // a wake is on its way to the owner

    // One worker: the next chapter in tree order until none is left, so the chapters in flight stay
    // as few as the workers and the owner's next one is soon done. A matcher is used from one thread.
    // owner is only handed back to its own thread.
    void work(JobRun& job, BookSearch* owner)
    {
        const Matcher matcher(query);
        const int n = int(chapters.size());
        for (int i = next++; i < n && !job.stopped(); i = next++) {
            ChapterHits hits = searchChapter(i, chapters.at(i), matcher, query, job.stopFlag());
            bool wanted = false;
            {
                const std::lock_guard lock(resultLock);
                results[size_t(i)] = std::move(hits);
                wanted = i == awaited && !woken;
                woken = woken || wanted;
            }
            // Only the chapter the owner waits for is worth waking it for, once: the ones after it
            // go along.
            if (wanted) job.deliver([owner] { owner->take(); });
        }
    }
};

BookSearch::BookSearch(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<ChapterHits>();
    qRegisterMetaType<SearchSummary>();
    m_flush = new QTimer(this);
    m_flush->setSingleShot(true);
    connect(m_flush, &QTimer::timeout, this, &BookSearch::flush);
}

BookSearch::~BookSearch() = default;

void BookSearch::stop()
{
    m_flush->stop();
    m_batch.clear();
    // The workers look at the flag between lines. One line the engine is deep in can take a
    // while, and nobody waits for that.
    m_job.stop();
    m_run.reset();
}

void BookSearch::discard() { stop(); }

void BookSearch::cancel()
{
    if (!m_job.isRunning()) return;
    stop();
    SearchSummary summary = m_sofar;
    summary.cancelled = true;
    summary.elapsedMs = m_clock.elapsed();
    emit finished(summary);
}

void BookSearch::take()
{
    if (!m_run) return;
    // The first matches go out at once; after them the owner looks at most every kBatchMs, and the
    // jobs do not wake it meanwhile.
    if (!m_sincePost.isValid()) {
        drain(true);
        flush();
    } else if (!m_flush->isActive()) {
        m_flush->start(int(qMax<qint64>(0, kBatchMs - m_sincePost.elapsed())));
    }
}

void BookSearch::drain(bool wakeAgain)
{
    Run& run = *m_run;
    const int n = int(run.chapters.size());
    const std::lock_guard lock(run.resultLock);
    // Tree order: a chapter goes out once every chapter before it is done.
    while (m_taken < n && run.results[size_t(m_taken)]) {
        ChapterHits hits = std::move(*run.results[size_t(m_taken)]);
        run.results[size_t(m_taken)].reset();
        tally(hits, m_tallied, m_shownLeft);
        if (hits.count > 0 || !hits.error.isEmpty() || hits.failedLines > 0) m_batch.append(std::move(hits));
        ++m_taken;
    }
    run.awaited = m_taken;
    if (wakeAgain) run.woken = false;
}

void BookSearch::flush()
{
    m_flush->stop();
    if (m_run) drain(true);
    if (m_batch.isEmpty()) return;
    m_sofar = m_tallied;
    m_sincePost.start();
    emit found(std::exchange(m_batch, {}));
}

void BookSearch::complete()
{
    if (!m_run) return;
    flush();
    SearchSummary summary = m_tallied;
    summary.elapsedMs = m_clock.elapsed();
    m_run.reset();
    emit finished(summary);
}

bool BookSearch::start(const QList<Works::ChapterRef>& chapters, const SearchQuery& query, QString* error)
{
    const Matcher check(query);
    if (!check.isValid()) {
        if (error) *error = check.error();
        return false;
    }
    stop();
    m_sofar = {};
    m_tallied = {};
    m_taken = 0;
    m_shownLeft = kMaxShownInAll;
    m_sincePost.invalidate();
    m_clock.start();
    auto run = std::make_shared<Run>();
    run->chapters = chapters;
    run->query = query;
    run->results.resize(size_t(chapters.size()));
    m_run = run;
    const int workers = qMin(searchPool()->maxThreadCount(), qMax(1, int(chapters.size())));
    m_job.start(
        searchPool(), workers, [run, owner = this](JobRun& job) { run->work(job, owner); }, [this] { complete(); });
    return true;
}
