#include "match/wordmatcher.h"

#include "match/fold.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

namespace {

// Transitions of the trie below the root, (state, symbol) -> state, open addressing.
class EdgeTable {
public:
    EdgeTable() { rehash(1024); }
    int get(int state, int symbol) const
    {
        const quint64 key = (quint64(quint32(state)) << 32) | quint32(symbol);
        for (size_t i = slot(key);; i = (i + 1) & m_mask) {
            const Entry& e = m_entries[i];
            if (e.key == key) return e.value;
            if (e.key == kEmpty) return 0;
        }
    }
    void put(int state, int symbol, int value)
    {
        if ((m_size + 1) * 2 > m_entries.size()) rehash(m_entries.size() * 2);
        insert((quint64(quint32(state)) << 32) | quint32(symbol), value);
        ++m_size;
    }

private:
    static constexpr quint64 kEmpty = ~quint64(0);
    struct Entry {
        quint64 key = kEmpty;
        int value = 0;
    };
    size_t slot(quint64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift); }
    void insert(quint64 key, int value)
    {
        size_t i = slot(key);
        while (m_entries[i].key != kEmpty) i = (i + 1) & m_mask;
        m_entries[i] = {key, value};
    }
    void rehash(size_t capacity)
    {
        std::vector<Entry> old;
        old.swap(m_entries);
        m_entries.assign(capacity, Entry{});
        m_mask = capacity - 1;
        m_shift = 64 - std::countr_zero(capacity);
        for (const Entry& e : old)
            if (e.key != kEmpty) insert(e.key, e.value);
    }
    std::vector<Entry> m_entries;
    size_t m_mask = 0;
    int m_shift = 0;
    size_t m_size = 0;
};

bool isLatinAlnum(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z'); }

// The code point at i (a lone surrogate stands for itself) and its length in UTF-16 units.
inline char32_t codePointAt(QStringView text, qsizetype i, int* units)
{
    const char16_t u = text[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        *units = 2;
        return QChar::surrogateToUcs4(u, text[i + 1].unicode());
    }
    *units = 1;
    return u;
}

} // namespace

struct WordMatcher::Data {
    int maxFillers = kDefaultMaxFillers;
    int wordCount = 0;
    // Per word: its length in letters (0: never found), whether exact, its text for the exact
    // test, whether it begins or ends with a Latin letter or digit, and the next word ending in
    // the same state.
    std::vector<int> letters;
    std::vector<char> exact;
    std::vector<QString> text;
    std::vector<char> latinFirst, latinLast;
    std::vector<int> nextSame;
    // What each BMP code point is to the automaton: -1 filler, 0 in no word, else its symbol.
    std::vector<int> bmp;
    // The same for code points beyond the BMP, by their folded form.
    std::unordered_map<char32_t, int> astral;
    // One byte per BMP code point: 1 where a word can start (and for surrogates). The part the Han
    // characters use stays in the first-level cache, so the text between places where words may
    // start is passed over quickly.
    std::vector<quint8> starts;
    bool mayStart(char16_t u) const { return starts[u]; }
    std::vector<int> root; // symbol -> state from the root, 0 when none
    EdgeTable edges;
    std::vector<int> fail;
    std::vector<int> firstWord; // the first word ending in a state, -1 when none
    std::vector<int> outLink;   // the nearest state down the fail chain where a word ends, 0 when none
    int longest = 0;

    int classOf(char32_t c) const
    {
        if (c < 0x10000) return bmp[c];
        auto it = astral.find(Fold::fold(c));
        return it == astral.end() ? 0 : it->second;
    }
};

WordMatcher::WordMatcher() : WordMatcher(QList<MatchWord>{}) {}

WordMatcher::WordMatcher(const QStringList& words, int maxFillers)
    : WordMatcher(
        [&] {
            QList<MatchWord> list;
            list.reserve(words.size());
            for (const QString& w : words) list.append({w, false});
            return list;
        }(),
        maxFillers)
{}

WordMatcher::WordMatcher(const QList<MatchWord>& words, int maxFillers) : d(std::make_unique<Data>())
{
    Data& m = *d;
    m.maxFillers = std::max(0, maxFillers);
    m.wordCount = int(words.size());
    m.letters.assign(words.size(), 0);
    m.exact.assign(words.size(), 0);
    m.text.resize(words.size());
    m.latinFirst.assign(words.size(), 0);
    m.latinLast.assign(words.size(), 0);
    m.nextSame.assign(words.size(), -1);

    std::unordered_map<char32_t, int> symbols; // folded code point -> symbol
    std::vector<int> parent{0}, depth{0}, via{0};
    m.firstWord.assign(1, -1);
    std::vector<int> lastWord{-1};
    std::vector<int> word;
    for (int w = 0; w < m.wordCount; ++w) {
        const QString& s = words[w].text;
        word.clear();
        QString letters;
        char32_t first = 0, last = 0;
        for (qsizetype i = 0; i < s.size();) {
            int units = 1;
            const char32_t c = codePointAt(s, i, &units);
            i += units;
            if (Fold::isFiller(c) || c == U'\r' || c == U'\n') continue;
            letters.append(s.mid(i - units, units));
            const char32_t f = Fold::fold(c);
            if (!first) first = f;
            last = f;
            auto [it, added] = symbols.try_emplace(f, int(symbols.size()) + 1);
            word.push_back(it->second);
        }
        if (word.empty()) continue;
        if (m.root.size() <= symbols.size()) m.root.resize(symbols.size() + 1, 0);
        int state = 0;
        for (int sym : word) {
            int next = state == 0 ? m.root[sym] : m.edges.get(state, sym);
            if (next == 0) {
                next = int(parent.size());
                parent.push_back(state);
                depth.push_back(depth[state] + 1);
                via.push_back(sym);
                m.firstWord.push_back(-1);
                lastWord.push_back(-1);
                if (state == 0) m.root[sym] = next;
                else m.edges.put(state, sym, next);
            }
            state = next;
        }
        // Words ending in one state are reported in list order.
        if (m.firstWord[state] < 0) m.firstWord[state] = w;
        else m.nextSame[lastWord[state]] = w;
        lastWord[state] = w;
        m.letters[w] = int(word.size());
        m.exact[w] = words[w].exact;
        if (words[w].exact) m.text[w] = letters;
        m.latinFirst[w] = isLatinAlnum(first);
        m.latinLast[w] = isLatinAlnum(last);
        m.longest = std::max(m.longest, int(word.size()));
    }
    m.root.resize(symbols.size() + 1, 0);

    // Fail links in breadth-first order: states sorted by depth.
    const int states = int(parent.size());
    std::vector<int> order(states);
    {
        std::vector<int> start(m.longest + 2, 0);
        for (int s = 0; s < states; ++s) ++start[depth[s] + 1];
        for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
        for (int s = 0; s < states; ++s) order[start[depth[s]]++] = s;
    }
    m.fail.assign(states, 0);
    m.outLink.assign(states, 0);
    for (int s : order) {
        if (depth[s] <= 1) continue;
        const int sym = via[s];
        int f = m.fail[parent[s]];
        int target = 0;
        for (;;) {
            target = f == 0 ? m.root[sym] : m.edges.get(f, sym);
            if (target || f == 0) break;
            f = m.fail[f];
        }
        m.fail[s] = target;
        m.outLink[s] = m.firstWord[target] >= 0 ? target : m.outLink[target];
    }

    m.bmp.assign(0x10000, 0);
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (Fold::isFiller(c)) {
            m.bmp[c] = -1;
            continue;
        }
        if (symbols.empty()) continue;
        auto it = symbols.find(Fold::fold(c));
        if (it != symbols.end()) m.bmp[c] = it->second;
    }
    // Line breaks end every word, also when one was listed with them.
    m.bmp[U'\r'] = m.bmp[U'\n'] = 0;
    for (const auto& [folded, sym] : symbols)
        if (folded >= 0x10000) m.astral.emplace(folded, sym);
    m.starts.assign(0x10000, 0);
    for (char32_t c = 0; c < 0x10000; ++c)
        m.starts[c] = (m.bmp[c] > 0 && m.root[m.bmp[c]] != 0) || QChar::isSurrogate(c);
}

WordMatcher::~WordMatcher() = default;
WordMatcher::WordMatcher(WordMatcher&&) noexcept = default;
WordMatcher& WordMatcher::operator=(WordMatcher&&) noexcept = default;

bool WordMatcher::isEmpty() const { return d->longest == 0; }
int WordMatcher::wordCount() const { return d->wordCount; }

void WordMatcher::run(QStringView text, Sink sink, void* context) const
{
    const Data& m = *d;
    if (m.longest == 0) return;
    // Where each of the last letters started, and how many fillers came before it.
    const size_t ringSize = std::bit_ceil(size_t(m.longest) + 1);
    const size_t mask = ringSize - 1;
    std::vector<qsizetype> at(ringSize), fillersBefore(ringSize);
    // Whether the unit at i is a Latin letter or digit (a word of them must stand on its own).
    const auto latinAt = [&](qsizetype i) {
        if (i < 0 || i >= text.size()) return false;
        const char16_t u = text[i].unicode();
        return !QChar::isSurrogate(u) && isLatinAlnum(Fold::fold(u));
    };

    int state = 0;
    int fillerRun = 0;
    qsizetype fillers = 0;
    size_t n = 0; // letters seen
    const qsizetype size = text.size();
    const char16_t* const units16 = text.utf16();
    for (qsizetype i = 0; i < size;) {
        // With no word begun, nothing but the first letter of a word matters: a filler there is
        // outside any word found later, and another letter leaves the automaton at its root.
        if (state == 0 && !m.mayStart(units16[i])) {
            do ++i;
            while (i < size && !m.mayStart(units16[i]));
            continue;
        }
        int units = 1;
        char32_t c = units16[i];
        int k;
        if (c < 0xD800 || c > 0xDFFF) {
            k = m.bmp[c];
        } else {
            c = codePointAt(text, i, &units);
            k = m.classOf(c);
        }
        if (k < 0) {
            ++fillers;
            if (state && ++fillerRun > m.maxFillers) state = 0;
            i += units;
            continue;
        }
        fillerRun = 0;
        at[n & mask] = i;
        fillersBefore[n & mask] = fillers;
        i += units;
        if (k == 0) {
            state = 0;
            ++n;
            continue;
        }
        for (;;) {
            if (state == 0) {
                state = m.root[k];
                break;
            }
            const int next = m.edges.get(state, k);
            if (next) {
                state = next;
                break;
            }
            state = m.fail[state];
        }
        if (state) {
            for (int s = m.firstWord[state] >= 0 ? state : m.outLink[state]; s; s = m.outLink[s]) {
                for (int w = m.firstWord[s]; w >= 0; w = m.nextSame[w]) {
                    const size_t first = (n + 1 - size_t(m.letters[w])) & mask;
                    WordHit hit{at[first], i - at[first], w};
                    const bool spread = fillersBefore[n & mask] != fillersBefore[first];
                    if (m.exact[w]) {
                        if (spread || text.sliced(hit.start, hit.length) != m.text[w]) continue;
                    }
                    if (m.latinFirst[w] && latinAt(hit.start - 1)) continue;
                    if (m.latinLast[w] && latinAt(hit.end())) continue;
                    if (!sink(hit, context)) return;
                }
            }
        }
        ++n;
    }
}

QList<WordHit> WordMatcher::find(QStringView text) const
{
    QList<WordHit> hits;
    scan(text, [&](const WordHit& hit) {
        hits.append(hit);
        return true;
    });
    return hits;
}

qsizetype WordMatcher::count(QStringView text) const
{
    qsizetype n = 0;
    scan(text, [&](const WordHit&) {
        ++n;
        return true;
    });
    return n;
}

QList<WordHit> WordMatcher::longestOnly(QList<WordHit> hits)
{
    std::sort(hits.begin(), hits.end(), [](const WordHit& a, const WordHit& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.length != b.length) return a.length > b.length;
        return a.word < b.word;
    });
    QList<WordHit> kept;
    qsizetype reach = 0;
    for (const WordHit& h : hits) {
        if (!kept.isEmpty() && h.start < reach) continue;
        kept.append(h);
        reach = h.end();
    }
    return kept;
}
