#include "book/typeset.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
constexpr char16_t kOpenDouble = 0x201C, kCloseDouble = 0x201D, kOpenSingle = 0x2018, kCloseSingle = 0x2019;
constexpr char16_t kEllipsis = 0x2026, kDash = 0x2014;

bool isHan(char16_t c)
{
    // Characters beyond the BMP in Chinese text are nearly always hanzi of the extensions.
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF)
           || QChar::isSurrogate(c) || c == 0x3007;
}

bool isFullWidthLatin(char16_t c)
{
    return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
}

// Punctuation of Chinese text: ideographic punctuation, full-width forms, curly quotes, …, ——.
bool isChinesePunct(char16_t c)
{
    if (c >= 0x3001 && c <= 0x303F) return true;
    if (c >= 0xFF01 && c <= 0xFF65) return !isFullWidthLatin(c);
    return (c >= 0x2018 && c <= 0x201D) || c == kEllipsis || c == kDash || c == 0x00B7;
}

bool isChinese(char16_t c) { return isHan(c) || isChinesePunct(c); }

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000 || c == 0x00A0; }

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Latin letters beyond ASCII count too (café’s, naïve’s).
bool isLatinLetter(char16_t c) { return isAsciiLetter(c) || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7); }

char16_t at(QStringView s, qsizetype i) { return i >= 0 && i < s.size() ? s[i].unicode() : 0; }

// Web and e-mail addresses are kept exactly as written: a web address ends at a space or at Chinese
// punctuation. Most lines hold neither, and pay only for one look at their characters.
class Addresses {
public:
    explicit Addresses(QStringView s)
    {
        bool maybe = false;
        for (const QChar c : s)
            if (c == u':' || c == u'w' || c == u'@') {
                maybe = true;
                break;
            }
        if (!maybe || (!s.contains(u"://") && !s.contains(u"www.") && !s.contains(u'@'))) return;
        static const QRegularExpression address(
            QStringLiteral("(?:[A-Za-z][A-Za-z0-9+.\\-]*://|www\\.)[^\\s\\x{3000}\\x{3001}-\\x{303F}\\x{FF01}-"
                           "\\x{FF0F}\\x{FF1A}-\\x{FF20}\\x{2018}-\\x{201D}]*"
                           "|[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)+"));
        m_mask.assign(size_t(s.size()), false);
        auto it = address.globalMatch(s);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            std::fill(m_mask.begin() + m.capturedStart(), m_mask.begin() + m.capturedEnd(), true);
        }
    }
    bool operator[](qsizetype i) const { return !m_mask.empty() && m_mask[size_t(i)]; }

private:
    std::vector<bool> m_mask;
};

qsizetype runOf(QStringView s, qsizetype i, char16_t c)
{
    qsizetype j = i;
    while (j < s.size() && s[j].unicode() == c) ++j;
    return j - i;
}

qsizetype evenAtLeastTwo(qsizetype n) { return std::max<qsizetype>(2, n + (n & 1)); }

// Runs of ellipses and dashes. A run of … or — is a whole number of pairs: one alone becomes two,
// an odd run gets one more, an even run stays as written. Three or more dots (. among Chinese, 。
// or middle dots) become … for every three, made up to an even count; two or more hyphens among
// Chinese become — for every two, made up to an even count.
QString ellipsesAndDashes(QStringView s, int* changes)
{
    const Addresses addresses(s);
    QString out;
    out.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size();) {
        const char16_t c = s[i].unicode();
        if (addresses[i]) {
            out += s[i++];
            continue;
        }
        const qsizetype n = runOf(s, i, c);
        const bool nearChinese = isChinese(at(s, i - 1)) || isChinese(at(s, i + n));
        char16_t becomes = 0;
        qsizetype count = 0;
        if ((c == u'.' && n >= 3 && nearChinese) || ((c == 0x3002 || c == 0x00B7 || c == 0x30FB) && n >= 3)) {
            becomes = kEllipsis;
            count = evenAtLeastTwo((n + 2) / 3);
        } else if (c == kEllipsis || c == kDash) {
            becomes = c;
            count = evenAtLeastTwo(n);
        } else if (c == 0x2015) {
            becomes = kDash;
            count = evenAtLeastTwo(n);
        } else if ((c == u'-' || c == 0xFF0D) && n >= 2 && nearChinese) {
            becomes = kDash;
            count = evenAtLeastTwo((n + 1) / 2);
        }
        if (becomes && (becomes != c || count != n)) {
            ++*changes;
            out.append(QString(count, QChar(becomes)));
        } else {
            out.append(s.mid(i, n));
        }
        i += n;
    }
    return out;
}

// Quotes of one kind (double or single) in a line, straight and curly alike.
class Quotes {
public:
    Quotes(QString& s, char16_t ascii, char16_t open, char16_t close, int* changes)
        : m_s(s), m_ascii(ascii), m_open(open), m_close(close), m_changes(changes)
    {}

    void apply()
    {
        const Addresses addresses(m_s);
        std::vector<qsizetype> marks;
        for (qsizetype i = 0; i < m_s.size(); ++i) {
            const char16_t c = m_s.at(i).unicode();
            if (c != m_ascii && c != m_open && c != m_close) continue;
            if (addresses[i]) continue;
            // An apostrophe inside a Latin word (don't, don’t) or after a number (5'10") is no quote.
            if ((c == m_ascii || c == m_close) && isLatinLetter(at(m_s, i - 1)) && isLatinLetter(at(m_s, i + 1)))
                continue;
            if (c == u'\'' && isAsciiAlnum(at(m_s, i - 1))) continue;
            marks.push_back(i);
        }
        if (marks.empty()) return;
        std::vector<qsizetype> curly;
        for (const qsizetype i : marks)
            if (kind(i) != m_ascii) curly.push_back(i);
        if (curly.empty() || curlyStandAsWritten(curly)) {
            pairStraightBetween(marks);
            return;
        }
        // Curly quotes gone wrong (two openings in a row): every quote pairs up in order.
        size_t k = 0;
        for (; k + 1 < marks.size(); k += 2) pair(marks[k], marks[k + 1]);
        if (k < marks.size() && kind(marks[k]) == m_ascii) leftOver(marks[k], true, true);
    }

private:
    char16_t kind(qsizetype i) const { return m_s.at(i).unicode(); }

    // Curly quotes that alternate, opening first, are right as they are: the last may open a speech
    // that runs on into the next paragraph. A paragraph whose first curly quote closes carries on a
    // speech from before; the author's quotes there are never paired anew.
    bool curlyStandAsWritten(const std::vector<qsizetype>& curly) const
    {
        if (kind(curly.front()) == m_close) return true;
        for (size_t k = 0; k < curly.size(); ++k)
            if (kind(curly[k]) != (k % 2 == 0 ? m_open : m_close)) return false;
        return true;
    }

    // The curly quotes stay; straight ones between them are set so that the quotes still alternate.
    void pairStraightBetween(const std::vector<qsizetype>& marks)
    {
        std::vector<qsizetype> straight;
        char16_t before = 0;
        for (size_t k = 0; k <= marks.size(); ++k) {
            if (k < marks.size() && kind(marks[k]) == m_ascii) {
                straight.push_back(marks[k]);
                continue;
            }
            const char16_t after = k < marks.size() ? kind(marks[k]) : 0;
            if (!straight.empty()) between(straight, before, after);
            straight.clear();
            before = after;
        }
    }

    // Straight quotes between the curly quote before (0 at the line's start) and the one after (0 at
    // its end).
    void between(const std::vector<qsizetype>& straight, char16_t before, char16_t after)
    {
        size_t from = 0, to = straight.size();
        const bool odd = to % 2 == 1;
        if ((before == m_open && after == m_close) || (after == m_close && !odd)) {
            // Inside a speech: quotes within quotes.
            for (; from + 1 < to; from += 2) nested(straight[from], straight[from + 1]);
            return;
        }
        if (before == m_open) {
            // The speech opened before closes at the first one.
            set(straight[from++], m_close);
            before = m_close;
        } else if (after == m_close) {
            // The speech closed after opens at the last one.
            set(straight[--to], m_open);
        }
        for (; from + 1 < to; from += 2) pairStraight(straight[from], straight[from + 1]);
        // Opening where another opening follows, or closing after a closing, would break the order.
        if (from < to) leftOver(straight[from], after == 0, before == 0);
    }

    void set(qsizetype i, char16_t c)
    {
        if (kind(i) == c) return;
        m_s[i] = QChar(c);
        ++*m_changes;
    }

    void pair(qsizetype a, qsizetype b)
    {
        if (kind(a) == m_ascii && kind(b) == m_ascii) return pairStraight(a, b);
        set(a, m_open);
        set(b, m_close);
    }

    // A pair of straight quotes turns curly when Chinese stands inside it or beside it; English
    // quoted in English stays.
    void pairStraight(qsizetype a, qsizetype b)
    {
        if (!chineseAround(a, b)) return;
        set(a, m_open);
        set(b, m_close);
    }

    bool chineseAround(qsizetype a, qsizetype b) const
    {
        if (isChinese(at(m_s, a - 1)) || isChinese(at(m_s, b + 1))) return true;
        for (qsizetype i = a + 1; i < b; ++i)
            if (isHan(m_s.at(i).unicode())) return true;
        return false;
    }

    // One left over: a speech running on into the next paragraph opens here; one after Chinese at
    // the end of a speech closes it.
    void leftOver(qsizetype a, bool mayOpen, bool mayClose)
    {
        if (isHan(at(m_s, a + 1)) && !isHan(at(m_s, a - 1))) {
            if (mayOpen) set(a, m_open);
        } else if (isChinese(at(m_s, a - 1)) && !isAsciiAlnum(at(m_s, a + 1)) && mayClose) {
            set(a, m_close);
        }
    }

    // A pair of straight double quotes inside a curly-quoted speech becomes ‘ ’ under the same
    // condition as any pair; straight single quotes there stay.
    void nested(qsizetype a, qsizetype b)
    {
        if (m_ascii != u'"' || !chineseAround(a, b)) return;
        set(a, kOpenSingle);
        set(b, kCloseSingle);
    }

    QString& m_s;
    const char16_t m_ascii, m_open, m_close;
    int* m_changes;
};

char16_t fullWidth(char16_t c)
{
    switch (c) {
    case u',': return 0xFF0C;
    case u'.': return 0x3002;
    case u'?': return 0xFF1F;
    case u'!': return 0xFF01;
    case u':': return 0xFF1A;
    case u';': return 0xFF1B;
    default: return 0;
    }
}

// What a mark follows: past closing quotes (curly, or straight ones the quote rules turn later), the
// last character they close over, so the full stop after “yes” stays English and the one after “好”
// turns Chinese.
bool afterChinese(QStringView out)
{
    qsizetype i = out.size() - 1;
    while (i > 0
           && (out[i] == QChar(kCloseDouble) || out[i] == QChar(kCloseSingle) || out[i] == u'"' || out[i] == u'\''))
        --i;
    // Nothing stands between an opening quote and a mark.
    if (i < 0 || out[i] == QChar(kOpenDouble) || out[i] == QChar(kOpenSingle)) return false;
    return isChinese(out[i].unicode());
}

// , . ? ! : ; after Chinese become full width; after a digit or a Latin letter they stay, so
// 3.14, 12:30, 1,000 and English sentences keep theirs. A full stop also needs the sentence to end
// there (Chinese, a quote, a space or the line's end after it), so 文件.txt keeps its dot.
QString punctuation(QStringView s, int* changes)
{
    const Addresses addresses(s);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        const char16_t wide = addresses[i] ? 0 : fullWidth(c);
        bool convert = wide && afterChinese(out);
        if (convert && c == u'.') {
            const char16_t next = at(s, i + 1);
            convert = next == 0 || isSpace(next) || isChinese(next) || next == u'"' || next == u'\''
                      || (fullWidth(next) && next != u'.');
        }
        if (!convert) {
            out += s[i];
            continue;
        }
        out += QChar(wide);
        ++*changes;
        // A space typed after the mark has no place after a full-width one.
        qsizetype j = i + 1;
        while (j < s.size() && s[j].unicode() == u' ') ++j;
        if (j > i + 1 && isChinese(at(s, j))) i = j - 1;
    }
    return out;
}

bool isSeparatorMark(char16_t c)
{
    switch (c) {
    case u'-':
    case u'_':
    case u'=':
    case u'*':
    case u'~':
    case u'#':
    case u'+':
    case u'.':
    case u'·':
    case 0x2014:
    case 0x2015:
    case 0x2500:
    case 0x2501:
    case 0x2550:
    case 0xFF0D:
    case 0xFF3F:
    case 0xFF1D:
    case 0xFF0A:
    case 0xFF5E:
    case 0xFF03:
    case 0x203B:
    case 0x2026:
    case 0x30FB:
    case 0x2022:
    case 0x2605:
    case 0x2606:
    case 0x25CB:
    case 0x25CF:
    case 0x25C6:
    case 0x25C7:
    case 0x25A0:
    case 0x25A1:
    case 0x25B2:
    case 0x25B3:
    case 0x2727:
    case 0x2731:
    case 0x2756: return true;
    default: return false;
    }
}

// Indentation as wide as it shows: an ideographic space is two columns, a tab four.
int indentWidth(QStringView indent)
{
    int width = 0;
    for (const QChar c : indent) width += c == QChar(0x3000) ? 2 : c == u'\t' ? 4 : 1;
    return width;
}

struct Line {
    QStringView text;
    qsizetype left = 0, right = 0; // indentation ends at left, trailing spaces start at right
    bool separator = false;
    bool blank() const { return left == right; }
    QStringView body() const { return text.mid(left, right - left); }
};
} // namespace

bool isSeparatorLine(QStringView line)
{
    int marks = 0;
    for (const QChar c : line) {
        if (isSpace(c.unicode())) continue;
        if (!isSeparatorMark(c.unicode())) return false;
        ++marks;
    }
    // Fewer could be a speech broken off (——) or an ellipsis standing for a silence.
    return marks >= 3;
}

namespace {
// The text's lines, each with its indentation and trailing spaces marked; CR LF, CR and LF all end
// a line.
std::vector<Line> splitLines(QStringView text)
{
    std::vector<Line> lines;
    lines.reserve(size_t(text.size() / 64 + 1));
    for (qsizetype i = 0; i <= text.size();) {
        qsizetype end = i;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
        Line line;
        line.text = text.mid(i, end - i);
        i = end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? end + 2
                                                                                                       : end + 1;
        line.right = line.text.size();
        while (line.right > 0 && isSpace(line.text[line.right - 1].unicode())) --line.right;
        while (line.left < line.right && isSpace(line.text[line.left].unicode())) ++line.left;
        line.separator = !line.blank() && isSeparatorLine(line.body());
        lines.push_back(line);
    }
    return lines;
}

// The chapter's usual paragraph indentation: the width most of its lines have; four wins a tie,
// else the width met first.
int usualIndentWidth(const std::vector<Line>& lines)
{
    std::vector<std::pair<int, int>> widths; // width, lines
    for (const Line& line : lines) {
        if (line.blank() || line.separator) continue;
        const int w = indentWidth(line.text.left(line.left));
        auto it = std::find_if(widths.begin(), widths.end(), [w](const auto& p) { return p.first == w; });
        if (it == widths.end()) widths.emplace_back(w, 1);
        else ++it->second;
    }
    int usualWidth = 4;
    int most = 0;
    for (const auto& [w, n] : widths)
        if (n > most || (n == most && w == 4)) {
            most = n;
            usualWidth = w;
        }
    return usualWidth;
}
} // namespace

QString typesetLine(QStringView line, int* changes)
{
    // Punctuation first: whether a quote closes a speech depends on the full stop before it.
    QString s = punctuation(ellipsesAndDashes(line, changes), changes);
    Quotes(s, u'"', kOpenDouble, kCloseDouble, changes).apply();
    Quotes(s, u'\'', kOpenSingle, kCloseSingle, changes).apply();
    return s;
}

Typeset typeset(QStringView text, const TypesetOptions& options, LineEnd lineEnd, qsizetype place)
{
    const QString indent =
        options.indent == TypesetOptions::Indent::Ideographic ? QStringLiteral("\u3000\u3000") : QStringLiteral("    ");
    const int wantedBlanks = options.blankLines == TypesetOptions::BlankLines::KeepOne ? 1 : 0;
    const QStringView br = Codec::lineBreak(lineEnd);

    const std::vector<Line> lines = splitLines(text);
    // Lines indented as paragraphs are (the chapter's usual width, or four spaces or two
    // ideographic spaces, as either standard indent is) get the chosen indent, the others keep theirs.
    const int usualWidth = options.keepOwnIndent ? usualIndentWidth(lines) : 4;
    const auto ownIndent = [&](const Line& line) {
        if (!options.keepOwnIndent) return false;
        const int w = indentWidth(line.text.left(line.left));
        return w != usualWidth && w != 4;
    };

    Typeset result;
    result.text.reserve(text.size() + text.size() / 16);
    int blanks = 0;
    bool first = true, previousAsWritten = false, placeNext = false;
    for (const Line& line : lines) {
        const qsizetype lineStart = line.text.data() - text.data();
        const bool holdsPlace = place >= 0 && result.place < 0 && !placeNext && place <= lineStart + line.text.size();
        const qsizetype column = place - lineStart;
        if (line.blank()) {
            placeNext = placeNext || holdsPlace;
            ++blanks;
            continue;
        }
        const bool own = !line.separator && ownIndent(line);
        const bool asWritten = line.separator || own;
        if (first) {
            result.changes += blanks;
        } else if (asWritten && previousAsWritten) {
            // Between two lines of the author's own layout (a poem's), blank lines stay as they are.
            for (int b = 0; b <= blanks; ++b) result.text += br;
        } else {
            result.changes += std::abs(blanks - wantedBlanks);
            for (int b = 0; b <= wantedBlanks; ++b) result.text += br;
        }
        first = false;
        blanks = 0;
        previousAsWritten = asWritten;
        const qsizetype outStart = result.text.size();
        if (placeNext) {
            result.place = outStart;
            placeNext = false;
        }
        if (line.separator) {
            result.text += line.text;
            if (holdsPlace) result.place = outStart + column;
            continue;
        }
        if (line.right < line.text.size()) ++result.changes;
        if (own) {
            result.text += line.text.left(line.left);
        } else {
            if (line.text.left(line.left) != indent) ++result.changes;
            result.text += indent;
        }
        const qsizetype bodyStart = result.text.size();
        result.text += typesetLine(line.body(), &result.changes);
        if (holdsPlace)
            result.place = column < line.left ? outStart + qMin(column, bodyStart - outStart)
                                              : bodyStart + qMin(column - line.left, result.text.size() - bodyStart);
    }
    if (place >= 0 && result.place < 0) result.place = result.text.size();
    // Blank lines after the last paragraph go too; an empty text has nothing to take away.
    if (!text.isEmpty()) result.changes += blanks;
    return result;
}
