#pragma once
// Many words found at once in a paragraph or a whole chapter: one Aho–Corasick automaton over all
// words, built once when the lists change and then read-only (safe to share between threads). It
// matches the folded forms (match/fold.h) and sees through fillers between the letters of a word,
// and reports each place as a range of the author's own text.
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

// A word to find. An exact word is found only where the text holds it as written, without fillers
// or folding: for a wrong spelling whose right form folds alike (著名 and 着名) the text must not
// be flagged for holding the right form.
struct MatchWord {
    QString text;
    bool exact = false;
};

// The same, lent: the text stays its owner's while the matcher is made.
struct MatchWordView {
    QStringView text;
    bool exact = false;
};

// One place: UTF-16 offsets in the text given, and the word's index in the list the matcher was
// built from.
struct WordHit {
    qsizetype start = 0;
    qsizetype length = 0;
    int word = 0;
    qsizetype end() const { return start + length; }
    friend bool operator==(const WordHit&, const WordHit&) = default;
};

class WordMatcher {
public:
    // Fillers allowed between two letters of a word; a longer run ends any match across it.
    static constexpr int kDefaultMaxFillers = 3;

    WordMatcher();
    // Words that fold to nothing (blank, only fillers) are kept in the numbering and never found.
    explicit WordMatcher(const QList<MatchWord>& words, int maxFillers = kDefaultMaxFillers);
    explicit WordMatcher(const QStringList& words, int maxFillers = kDefaultMaxFillers);
    // From count words handed out one at a time, so a long list is never copied to be made into one.
    WordMatcher(qsizetype count, const std::function<MatchWordView(qsizetype)>& wordAt,
                int maxFillers = kDefaultMaxFillers);
    ~WordMatcher();
    WordMatcher(WordMatcher&&) noexcept;
    WordMatcher& operator=(WordMatcher&&) noexcept;

    bool isEmpty() const;
    int wordCount() const;
    // The bytes its tables take.
    qsizetype memoryUsed() const;

    // Calls f(const WordHit&) for every place, ordered by where it ends; places ending at the same
    // character come longest first. Every word found is reported, also words inside longer ones
    // (林远 inside 林远山) and overlapping ones. f returns false to stop. No word is found across a
    // line break (CR or LF), so a whole chapter and one paragraph are matched alike.
    template <typename F> void scan(QStringView text, F&& f) const;
    // Every place, in the order scan gives.
    QList<WordHit> find(QStringView text) const;
    // How many places.
    qsizetype count(QStringView text) const;

    // The places a reader would mark when words overlap: the earliest start wins, at the same start
    // the longest; a place overlapping one kept is dropped. Sorted by start.
    static QList<WordHit> longestOnly(QList<WordHit> hits);

private:
    struct Data;
    // Hands each place to sink(hit, context); false from sink stops.
    using Sink = bool (*)(const WordHit&, void*);
    void run(QStringView text, Sink sink, void* context) const;
    std::unique_ptr<Data> d;
};

template <typename F> void WordMatcher::scan(QStringView text, F&& f) const
{
    run(
        text,
        [](const WordHit& hit, void* context) -> bool {
            return (*static_cast<std::remove_reference_t<F>*>(context))(hit);
        },
        &f);
}
