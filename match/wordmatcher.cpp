#include "match/wordmatcher.h"

#include "match/fold.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

namespace {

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
    // Per word: its length in letters (0: never found) and its flags.
    enum : quint8 { Exact = 1, LatinFirst = 2, LatinLast = 4 };
    std::vector<int> letters;
    std::vector<quint8> flags;
    // The letters of exact words, for the test that they stand as written.
    std::unordered_map<int, QString> exactText;
    // What each BMP code point is to the automaton: -1 filler, 0 in no word, else its symbol.
    std::vector<int> bmp;
    // The same for code points beyond the BMP, by their folded form.
    std::unordered_map<char32_t, int> astral;
    // One byte per BMP code point: 1 where a word can start (and for surrogates). The part the Han
    // characters use stays in the first-level cache, so the text between places where words may
    // start is passed over quickly.
    std::vector<quint8> starts;
    bool mayStart(char16_t u) const { return starts[u]; }
    std::vector<quint32> root; // symbol -> state from the root, 0 when none

    // The trie, states numbered breadth first (0 the root): the children of s are the states
    // childBegin[s] .. childBegin[s + 1] - 1, sorted by the symbol that leads to each (16 bits
    // while the symbols fit, else 32). Ten bytes a state or so, for lists of millions of letters.
    std::vector<quint32> childBegin;
    std::vector<quint16> via16;
    std::vector<quint32> via32;
    std::vector<quint32> fail;
    // Where a word is reported from: for states with one, the nearest state down the fail chain
    // (itself included) where a word ends, kept only for those states (a bit each, ranked per 64).
    std::vector<quint64> outBits;
    std::vector<quint32> outRank;
    std::vector<quint32> outState;
    // The words ending in a state, (state, word) sorted: words of one state in list order.
    std::vector<std::pair<quint32, qint32>> ends;
    int longest = 0;

    int classOf(char32_t c) const
    {
        if (c < 0x10000) return bmp[c];
        auto it = astral.find(Fold::fold(c));
        return it == astral.end() ? 0 : it->second;
    }
    quint32 symbolOf(quint32 state) const { return via32.empty() ? via16[state] : via32[state]; }
    // The child of state (not the root) by symbol, 0 when none.
    quint32 child(quint32 state, quint32 symbol) const
    {
        quint32 lo = childBegin[state], hi = childBegin[state + 1];
        // Narrowed by halves to a few, which are read in turn.
        while (hi - lo > 8) {
            const quint32 mid = lo + (hi - lo) / 2;
            if (symbolOf(mid) < symbol) lo = mid + 1;
            else hi = mid + 1;
        }
        for (; lo < hi; ++lo)
            if (symbolOf(lo) == symbol) return lo;
        return 0;
    }
    quint32 next(quint32 state, quint32 symbol) const { return state == 0 ? root[symbol] : child(state, symbol); }
    // The nearest state where a word ends from state down its fail chain, 0 when none.
    quint32 outOf(quint32 state) const
    {
        const quint64 bits = outBits[state >> 6];
        const quint64 bit = quint64(1) << (state & 63);
        if (!(bits & bit)) return 0;
        return outState[outRank[state >> 6] + std::popcount(bits & (bit - 1))];
    }
};

WordMatcher::WordMatcher() : WordMatcher(QList<MatchWord>{}) {}

WordMatcher::WordMatcher(const QStringList& words, int maxFillers)
    : WordMatcher(
        words.size(),
        [&](qsizetype i) {
            return MatchWordView{words[i], false};
        },
        maxFillers)
{}

WordMatcher::WordMatcher(const QList<MatchWord>& words, int maxFillers)
    : WordMatcher(
        words.size(),
        [&](qsizetype i) {
            return MatchWordView{words[i].text, words[i].exact};
        },
        maxFillers)
{}

WordMatcher::WordMatcher(qsizetype count, const std::function<MatchWordView(qsizetype)>& wordAt, int maxFillers)
    : d(std::make_unique<Data>())
{
    Data& m = *d;
    m.maxFillers = std::max(0, maxFillers);
    m.wordCount = int(count);
    m.letters.assign(count, 0);
    m.flags.assign(count, 0);

    // Each word as its symbols, one folded letter each, all in one array.
    std::unordered_map<char32_t, quint32> symbols; // folded code point -> symbol, from 1
    std::vector<qint32> bmpSymbol(0x10000, -1);    // the same by BMP code point, once looked up
    std::vector<quint32> seq;
    std::vector<qsizetype> seqStart(count + 1, 0);
    const auto symbolOf = [&](char32_t c) {
        if (c < 0x10000 && bmpSymbol[c] >= 0) return quint32(bmpSymbol[c]);
        const char32_t f = Fold::fold(c);
        const quint32 sym = symbols.try_emplace(f, quint32(symbols.size()) + 1).first->second;
        if (c < 0x10000) bmpSymbol[c] = qint32(sym);
        return sym;
    };
    for (qsizetype w = 0; w < count; ++w) {
        const MatchWordView word = wordAt(w);
        const QStringView s = word.text;
        seqStart[w] = qsizetype(seq.size());
        QString letters;
        char32_t first = 0, last = 0;
        for (qsizetype i = 0; i < s.size();) {
            int units = 1;
            const char32_t c = codePointAt(s, i, &units);
            i += units;
            if (Fold::isFiller(c) || c == U'\r' || c == U'\n') continue;
            if (word.exact) letters.append(s.sliced(i - units, units));
            if (!first) first = c;
            last = c;
            seq.push_back(symbolOf(c));
        }
        first = Fold::fold(first);
        last = Fold::fold(last);
        const int length = int(qsizetype(seq.size()) - seqStart[w]);
        if (length == 0) continue;
        m.letters[w] = length;
        quint8 flags = 0;
        if (word.exact) {
            flags |= Data::Exact;
            m.exactText.emplace(int(w), letters);
        }
        if (isLatinAlnum(first)) flags |= Data::LatinFirst;
        if (isLatinAlnum(last)) flags |= Data::LatinLast;
        m.flags[w] = flags;
        m.longest = std::max(m.longest, length);
    }
    seqStart[count] = qsizetype(seq.size());
    bmpSymbol = {};
    const quint32 symbolCount = quint32(symbols.size());
    const auto letterAt = [&](qsizetype w, int i) { return seq[size_t(seqStart[w] + i)]; };

    // The words in the order of their letters, so that the states of one depth come in the order
    // breadth first numbering gives them; the same letters in list order.
    std::vector<qint32> order;
    order.reserve(count);
    for (qsizetype w = 0; w < count; ++w)
        if (m.letters[w] > 0) order.push_back(qint32(w));
    {
        // By the first three letters packed into one number, then the rest.
        std::vector<std::pair<quint64, qint32>> keyed;
        keyed.reserve(order.size());
        for (const qint32 w : order) {
            quint64 key = 0;
            for (int i = 0; i < 3; ++i) key = (key << 21) | (i < m.letters[w] ? quint64(letterAt(w, i)) & 0x1FFFFF : 0);
            keyed.emplace_back(key, w);
        }
        std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            const int la = m.letters[a.second], lb = m.letters[b.second];
            for (int i = 3; i < la && i < lb; ++i)
                if (letterAt(a.second, i) != letterAt(b.second, i))
                    return letterAt(a.second, i) < letterAt(b.second, i);
            if (la != lb) return la < lb;
            return a.second < b.second;
        });
        for (size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
    }
    const size_t n = order.size();
    // The letters each word shares with the one before it, and so the number of states.
    std::vector<qint32> shared(n, 0);
    size_t states = 1;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            const int la = m.letters[order[i - 1]], lb = m.letters[order[i]];
            int k = 0;
            while (k < la && k < lb && letterAt(order[i - 1], k) == letterAt(order[i], k)) ++k;
            shared[i] = k;
        }
        states += size_t(m.letters[order[i]] - shared[i]);
    }

    // The states in one pass over the words in order. Breadth first numbering puts the states of
    // one depth in the order of their letters, which is the order this pass meets them in, so each
    // new state takes the next number of its depth. A state's children come together, and its first
    // child tells where they begin.
    const bool wide = symbolCount > 0xFFFF;
    if (wide) m.via32.assign(states, 0);
    else m.via16.assign(states, 0);
    m.root.assign(symbolCount + 1, 0);
    constexpr quint32 kUnset = ~quint32(0);
    m.childBegin.assign(states + 1, kUnset);
    std::vector<quint32> nextAt(size_t(m.longest) + 2, 0); // the next number of each depth
    for (size_t i = 0; i < n; ++i)
        for (int depth = shared[i] + 1; depth <= m.letters[order[i]]; ++depth) ++nextAt[size_t(depth)];
    quint32 number = 1;
    for (size_t depth = 1; depth < nextAt.size(); ++depth) number += std::exchange(nextAt[depth], number);
    std::vector<quint32> path(size_t(m.longest) + 1, 0); // the states of the word at hand by depth
    m.ends.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const qint32 w = order[i];
        const int length = m.letters[w];
        const quint32* letter = seq.data() + seqStart[w];
        for (int depth = shared[i] + 1; depth <= length; ++depth) {
            const quint32 state = nextAt[size_t(depth)]++;
            const quint32 parent = path[size_t(depth) - 1];
            const quint32 sym = letter[depth - 1];
            if (wide) m.via32[state] = sym;
            else m.via16[state] = quint16(sym);
            if (parent == 0) m.root[sym] = state;
            if (m.childBegin[parent] == kUnset) m.childBegin[parent] = state;
            path[size_t(depth)] = state;
        }
        m.ends.emplace_back(path[size_t(length)], w);
    }
    // A state without children begins where the next one does.
    m.childBegin[states] = quint32(states);
    for (size_t s = states; s-- > 0;)
        if (m.childBegin[s] == kUnset) m.childBegin[s] = m.childBegin[s + 1];
    order = {};
    shared = {};
    seq = {};
    seqStart = {};
    std::sort(m.ends.begin(), m.ends.end());

    // Fail links breadth first; and where each state reports from.
    m.fail.assign(states, 0);
    m.outBits.assign(states / 64 + 1, 0);
    m.outRank.assign(states / 64 + 1, 0);
    size_t endAt = 0;
    for (quint32 s = 0; s < states; ++s) {
        if ((s & 63) == 0) m.outRank[s >> 6] = quint32(m.outState.size());
        if (s > 0) {
            for (quint32 c = m.childBegin[s]; c < m.childBegin[s + 1]; ++c) {
                const quint32 sym = m.symbolOf(c);
                quint32 f = m.fail[s], target = 0;
                for (;;) {
                    target = m.next(f, sym);
                    if (target || f == 0) break;
                    f = m.fail[f];
                }
                m.fail[c] = target;
            }
        }
        while (endAt < m.ends.size() && m.ends[endAt].first < s) ++endAt;
        const bool own = endAt < m.ends.size() && m.ends[endAt].first == s;
        const quint32 out = own ? s : (s == 0 ? 0 : m.outOf(m.fail[s]));
        if (out) {
            m.outBits[s >> 6] |= quint64(1) << (s & 63);
            m.outState.push_back(out);
        }
    }
    m.outState.shrink_to_fit();

    m.bmp.assign(0x10000, 0);
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (Fold::isFiller(c)) {
            m.bmp[c] = -1;
            continue;
        }
        if (symbols.empty()) continue;
        auto it = symbols.find(Fold::fold(c));
        if (it != symbols.end()) m.bmp[c] = int(it->second);
    }
    // Line breaks end every word, also when one was listed with them.
    m.bmp[U'\r'] = m.bmp[U'\n'] = 0;
    for (const auto& [folded, sym] : symbols)
        if (folded >= 0x10000) m.astral.emplace(folded, int(sym));
    m.starts.assign(0x10000, 0);
    for (char32_t c = 0; c < 0x10000; ++c)
        m.starts[c] = (m.bmp[c] > 0 && m.root[m.bmp[c]] != 0) || QChar::isSurrogate(c);
}

WordMatcher::~WordMatcher() = default;
WordMatcher::WordMatcher(WordMatcher&&) noexcept = default;
WordMatcher& WordMatcher::operator=(WordMatcher&&) noexcept = default;

bool WordMatcher::isEmpty() const { return d->longest == 0; }
int WordMatcher::wordCount() const { return d->wordCount; }

qsizetype WordMatcher::memoryUsed() const
{
    const Data& m = *d;
    const auto bytes = [](const auto& v) { return qsizetype(v.capacity() * sizeof(v[0])); };
    return bytes(m.letters) + bytes(m.flags) + bytes(m.bmp) + bytes(m.starts) + bytes(m.root) + bytes(m.childBegin)
           + bytes(m.via16) + bytes(m.via32) + bytes(m.fail) + bytes(m.outBits) + bytes(m.outRank) + bytes(m.outState)
           + bytes(m.ends);
}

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

    quint32 state = 0;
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
            const quint32 next = m.next(state, quint32(k));
            if (next || state == 0) {
                state = next;
                break;
            }
            state = m.fail[state];
        }
        if (state) {
            for (quint32 s = m.outOf(state); s; s = m.outOf(m.fail[s])) {
                auto e = std::lower_bound(m.ends.begin(), m.ends.end(), std::pair<quint32, qint32>(s, -1));
                for (; e != m.ends.end() && e->first == s; ++e) {
                    const int w = e->second;
                    const size_t first = (n + 1 - size_t(m.letters[w])) & mask;
                    WordHit hit{at[first], i - at[first], w};
                    const bool spread = fillersBefore[n & mask] != fillersBefore[first];
                    const quint8 flags = m.flags[w];
                    if (flags & Data::Exact) {
                        if (spread || text.sliced(hit.start, hit.length) != m.exactText.at(w)) continue;
                    }
                    if ((flags & Data::LatinFirst) && latinAt(hit.start - 1)) continue;
                    if ((flags & Data::LatinLast) && latinAt(hit.end())) continue;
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
