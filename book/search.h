#pragma once
// Finding text across many chapters: plain or regular expression, chapter by chapter in tree order,
// each chapter read through the guarded reader and the codec the editor uses. BookSearch maps the
// chapters over workers on a thread pool of its own (a StoppableJob) and streams the chapters with matches back
// to the thread that owns it, in tree order; it can be cancelled. The same matcher finds the places a replace changes.
#include "toolkit/codec.h"
#include "toolkit/stoppablejob.h"
#include "works/chapters.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QTimer;

struct SearchQuery {
    QString pattern = {};
    bool regex = false;
    bool caseSensitive = true;
    // What each match becomes, for a replace. With a regular expression \1..\9 and $1..$9 stand
    // for groups (\0, $0 and $& for the match, ${n} and ${name} for any group), \n for a line break
    // in the chapter's own style, \t for a tab, \\ and $$ for \ and $.
    std::optional<QString> replacement = std::nullopt;
};

struct Match {
    int line = 0;         // 0-based, every break (CR LF, LF or CR) counts one
    qsizetype column = 0; // UTF-16 units from the start of the line
    qsizetype length = 0;
    QString matched;         // the text found
    QString replacement;     // what it becomes, when the query replaces
    QString context;         // the line around the match, cut to a readable width
    qsizetype contextAt = 0; // where the match starts in context
    // The replacement holds characters the chapter's encoding has no code for.
    bool beyondEncoding = false;
    // For a preview whose places another rule found: whether the place comes ticked, and what is
    // said beside it (the form found, or why it is left unticked).
    bool offered = true;
    QString note = {};
};

// What a scan could not do: lines the regular-expression engine gave up on (too much backtracking
// or too deep a nesting), and whether it was stopped.
struct ScanNote {
    int failedLines = 0;
    int firstFailedLine = -1; // 0-based
    bool stopped = false;
};

struct ChapterHits {
    int index = 0; // position in the list searched
    Works::ChapterRef chapter;
    int count = 0;        // every match in the chapter
    QList<Match> matches; // the first ones, at most kMaxShownPerChapter
    QString error;        // why the chapter could not be read, or why it was left out
    bool leftOut = false; // not read at all (see Works::ChapterRef::leftOut)
    // Lines the engine gave up on: their matches are neither counted nor listed.
    int failedLines = 0;
    int firstFailedLine = -1;
    TextEncoding encoding = TextEncoding::Gbk;
    int beyondEncoding = 0; // listed places whose replacement the encoding cannot hold
};

struct SearchSummary {
    int matches = 0;
    int chapters = 0; // chapters with at least one match
    int searched = 0; // chapters read (or tried), those left out not among them
    int unreadable = 0;
    int leftOut = 0;    // chapters not searched because they cannot be reached
    int incomplete = 0; // chapters with lines the engine gave up on
    int beyondEncoding = 0;
    bool cancelled = false;
    qint64 elapsedMs = 0;
};

// Each chapter lists this many matches at most (and all are counted), so a search for a common
// character cannot fill the memory.
inline constexpr int kMaxShownPerChapter = 1000;
// And a whole search this many: a search for a common character across a shelf lists the places of
// its first chapters and counts the rest.
inline constexpr int kMaxShownInAll = 20000;
// How many characters of the line show on each side of a match.
inline constexpr int kContextChars = 30;

// One compiled query; safe to use from one thread at a time.
class Matcher {
public:
    explicit Matcher(const SearchQuery& query);
    bool isValid() const { return m_error.isEmpty(); }
    // Why a regular expression does not compile, in Chinese.
    QString error() const { return m_error; }
    // Every match in text, left to right. Each line (between breaks of any style) is searched on
    // its own, as if it were the whole text: ^ and $ are its start and end, and no match holds a
    // break. Empty matches are not places. Matches beyond maxDetailed are counted in *count only.
    // A set *stop ends the scan between lines; *note tells what was not searched. Replacements
    // write \n as a break of the style lineEnd.
    QList<Match> find(const QString& text, int* count, int maxDetailed = kMaxShownPerChapter, ScanNote* note = nullptr,
                      const std::atomic<bool>* stop = nullptr, LineEnd lineEnd = LineEnd::CrLf) const;
    // Whether the text a replacement writes in of its own (groups aside: they come from the chapter)
    // has a code in the encoding for every character.
    bool replacementFits(TextEncoding encoding) const;
    // The text with every match replaced except those at the places in `skipped` (line, column);
    // nullopt when the text's matches are no longer the ones in `expected` (the chapter changed
    // since the preview). *replaced tells how many places changed.
    std::optional<QString> replace(const QString& text, const ChapterHits& expected,
                                   const QSet<std::pair<int, qsizetype>>& skipped, int* replaced,
                                   LineEnd lineEnd = LineEnd::CrLf) const;

private:
    struct Raw {
        qsizetype start = 0;
        qsizetype length = 0;
        QString replacement;
    };
    // One piece of a replacement: literal text, a group (by number or name) or a line break.
    struct Piece {
        QString text;
        int group = -1;
        bool lineBreak = false;
    };
    struct Lines;
    struct Finder;
    // Where a scan goes after the engine was given many lines at once.
    enum class Onward {
        Ended,     // f said stop, or the text ends
        NextLines, // on at the line after those searched
        OneLine,   // a line to be searched on its own from the place given
    };
    // Calls f(raw) for every match; f returns false to stop.
    template <typename F>
    void scan(const QString& text, F&& f, LineEnd lineEnd, ScanNote* note, const std::atomic<bool>* stop) const;
    template <typename F> void scanPlain(const QString& text, F& f) const;
    template <typename F>
    void scanRegex(const QString& text, F& f, LineEnd lineEnd, ScanNote* note, const std::atomic<bool>* stop) const;
    // The lines from pos given to the engine at once (a pattern that holds in longer text); pos
    // moves to where the scan goes on.
    template <typename F>
    Onward findInLines(const QString& text, Lines& lines, Finder& finder, qsizetype& pos, F& f, LineEnd lineEnd,
                       const std::atomic<bool>* stop) const;
    // The line at pos searched on its own from the column from; false when f said stop.
    template <typename F>
    bool searchLine(const QString& text, Lines& lines, qsizetype pos, qsizetype from, F& f, LineEnd lineEnd,
                    ScanNote* note) const;
    // The replacement for a match the engine made in the text from base on.
    QString expanded(const QRegularExpressionMatch& m, const QString& text, qsizetype base, LineEnd lineEnd) const;
    void parseReplacement(const QString& replacement);

    SearchQuery m_query;
    QRegularExpression m_regex;
    // Several lines can be given to the engine at once to find the next that holds a match.
    bool m_finder = false;
    QList<Piece> m_pieces;
    QString m_error;
};

// Whether every character of text has a code in the encoding: code page 936 has none for many
// characters (they would go out as GB18030 four-byte sequences, which programs that read only GBK
// do not understand); the Unicode encodings hold every one.
bool fitsEncoding(QStringView text, TextEncoding encoding);

// Searches a list of chapters on a thread pool; results arrive as signals on the owner's thread.
class BookSearch : public QObject {
    Q_OBJECT
public:
    explicit BookSearch(QObject* parent = nullptr);
    ~BookSearch() override;

    // Starts a search, cancelling one that runs. False with *error when the pattern is empty or
    // does not compile.
    bool start(const QList<Works::ChapterRef>& chapters, const SearchQuery& query, QString* error = nullptr);
    // Stops the search at once: what was delivered stays, finished() comes with the summary so far,
    // marked cancelled. The workers end on their own (between lines) and deliver nothing more.
    void cancel();
    // Drops a running search without a word.
    void discard();
    bool isRunning() const { return m_job.isRunning(); }

signals:
    // Chapters with matches (or that could not be read), in tree order, as they are searched.
    void found(const QList<ChapterHits>& hits);
    void finished(const SearchSummary& summary);

private:
    struct Run;
    // Results go to the window at most this often after the first.
    static constexpr int kBatchMs = 50;
    void stop();
    // A worker's word that the chapter awaited is done.
    void take();
    // Takes the chapters searched so far, in tree order; wakeAgain: the next awaited one wakes
    // the owner.
    void drain(bool wakeAgain);
    // Delivers what is taken.
    void flush();
    void complete();

    std::shared_ptr<Run> m_run;
    QTimer* m_flush = nullptr;
    int m_taken = 0;
    int m_shownLeft = kMaxShownInAll;
    QList<ChapterHits> m_batch;
    SearchSummary m_tallied; // every chapter taken
    SearchSummary m_sofar;   // the chapters delivered
    QElapsedTimer m_clock;
    QElapsedTimer m_sincePost;
    // Last, so it goes first: its end stops the workers before the rest of the search goes.
    StoppableJob m_job{this};
};

Q_DECLARE_METATYPE(ChapterHits)
Q_DECLARE_METATYPE(SearchSummary)
