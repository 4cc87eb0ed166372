#include "book/typeset.h"

#include <QList>
#include <QRegularExpression>

#include <cstdlib>

namespace {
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
    return (c >= 0x2018 && c <= 0x201D) || c == 0x2026 || c == 0x2014 || c == 0x00B7;
}

bool isChinese(char16_t c) { return isHan(c) || isChinesePunct(c); }

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000 || c == 0x00A0; }

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

char16_t at(const QString& s, qsizetype i) { return i >= 0 && i < s.size() ? s.at(i).unicode() : 0; }

// Web addresses are kept exactly as written: they end at a space or at Chinese punctuation.
QList<bool> urlMask(const QString& s)
{
    static const QRegularExpression url(
        QStringLiteral("(?:[A-Za-z][A-Za-z0-9+.\\-]*://|www\\.)[^\\s\\x{3000}\\x{3001}-\\x{303F}\\x{FF01}-\\x{FF0F}"
                       "\\x{FF1A}-\\x{FF20}\\x{2018}-\\x{201D}]*"));
    QList<bool> mask(s.size(), false);
    auto it = url.globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        for (qsizetype i = m.capturedStart(); i < m.capturedEnd(); ++i) mask[i] = true;
    }
    return mask;
}

qsizetype runOf(const QString& s, qsizetype i, char16_t c)
{
    qsizetype j = i;
    while (j < s.size() && s.at(j).unicode() == c) ++j;
    return j - i;
}

// Ellipses …… from ... 。。。 ··· and odd counts of …; dashes —— from -- －－ and odd counts of —.
QString ellipsesAndDashes(const QString& s, int* changes)
{
    static const QString kEllipsis = QStringLiteral("……");
    static const QString kDash = QStringLiteral("——");
    const QList<bool> inUrl = urlMask(s);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const char16_t c = s.at(i).unicode();
        if (inUrl[i]) {
            out += s.at(i++);
            continue;
        }
        const qsizetype n = runOf(s, i, c);
        const bool nearChinese = isChinese(at(s, i - 1)) || isChinese(at(s, i + n));
        const QString* becomes = nullptr;
        if (c == u'.' && n >= 3 && nearChinese) becomes = &kEllipsis;
        else if ((c == 0x3002 || c == 0x00B7 || c == 0x30FB) && n >= 3) becomes = &kEllipsis;
        else if (c == 0x2026 && n != 2) becomes = &kEllipsis;
        else if ((c == u'-' || c == 0xFF0D) && n >= 2 && nearChinese) becomes = &kDash;
        else if ((c == 0x2014 && n != 2) || c == 0x2015) becomes = &kDash;
        if (becomes) {
            if (s.mid(i, n) != *becomes) ++*changes;
            out += *becomes;
        } else {
            out += s.mid(i, n);
        }
        i += n;
    }
    return out;
}

// Quotes pair up within a line: the first opens, the second closes. A pair of ASCII quotes turns
// curly when Chinese stands inside it or beside it; English quoted in English stays.
QString pairQuotes(QString s, char16_t ascii, char16_t open, char16_t close, int* changes)
{
    const QList<bool> inUrl = urlMask(s);
    QList<qsizetype> marks;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (inUrl[i]) continue;
        if (c == open || c == close) marks.append(i);
        // An apostrophe inside a Latin word (don't) or after a number (5'10") is no quote.
        else if (c == ascii && !(isAsciiLetter(at(s, i - 1)) && isAsciiLetter(at(s, i + 1)))
                 && !(ascii == u'\'' && isAsciiAlnum(at(s, i - 1))))
            marks.append(i);
    }
    auto set = [&](qsizetype i, char16_t c) {
        if (s.at(i).unicode() == c) return;
        s[i] = QChar(c);
        ++*changes;
    };
    qsizetype k = 0;
    for (; k + 1 < marks.size(); k += 2) {
        const qsizetype a = marks[k], b = marks[k + 1];
        const bool asciiPair = s.at(a).unicode() == ascii && s.at(b).unicode() == ascii;
        bool chinese = !asciiPair || isChinese(at(s, a - 1)) || isChinese(at(s, b + 1));
        for (qsizetype i = a + 1; i < b && !chinese; ++i) chinese = isHan(s.at(i).unicode());
        if (!chinese) continue;
        set(a, open);
        set(b, close);
    }
    if (k < marks.size() && s.at(marks[k]).unicode() == ascii) {
        // One left over: a speech running on into the next paragraph opens here; one after
        // Chinese at the end of a speech closes it.
        const qsizetype a = marks[k];
        if (isHan(at(s, a + 1)) && !isHan(at(s, a - 1))) set(a, open);
        else if (isChinese(at(s, a - 1)) && !isAsciiAlnum(at(s, a + 1))) set(a, close);
    }
    return s;
}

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

// , . ? ! : ; after Chinese become full width; after a digit or a Latin letter they stay, so
// 3.14, 12:30, 1,000 and English sentences keep theirs. A full stop also needs the sentence to end
// there (Chinese, a quote, a space or the line's end after it), so 文件.txt keeps its dot.
QString punctuation(QString s, int* changes)
{
    const QList<bool> inUrl = urlMask(s);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        const char16_t wide = inUrl[i] ? 0 : fullWidth(c);
        const char16_t prev = out.isEmpty() ? 0 : out.back().unicode();
        bool convert = wide && isChinese(prev);
        if (convert && c == u'.') {
            const char16_t next = at(s, i + 1);
            convert = next == 0 || isSpace(next) || isChinese(next) || next == u'"' || next == u'\''
                      || (fullWidth(next) && next != u'.');
        }
        if (!convert) {
            out += s.at(i);
            continue;
        }
        out += QChar(wide);
        ++*changes;
        // A space typed after the mark has no place after a full-width one.
        qsizetype j = i + 1;
        while (j < s.size() && s.at(j).unicode() == u' ') ++j;
        if (j > i + 1 && isChinese(at(s, j))) i = j - 1;
    }
    return out;
}
} // namespace

QString typesetLine(QStringView line, int* changes)
{
    QString s = ellipsesAndDashes(line.toString(), changes);
    s = pairQuotes(s, u'"', 0x201C, 0x201D, changes);
    s = pairQuotes(s, u'\'', 0x2018, 0x2019, changes);
    return punctuation(s, changes);
}

Typeset typeset(QStringView text, const TypesetOptions& options, LineEnd lineEnd)
{
    const QString indent =
        options.indent == TypesetOptions::Indent::Ideographic ? QStringLiteral("\u3000\u3000") : QStringLiteral("    ");
    const int wantedBlanks = options.blankLines == TypesetOptions::BlankLines::KeepOne ? 1 : 0;
    const QStringView br = Codec::lineBreak(lineEnd);
    Typeset result;
    result.text.reserve(text.size() + text.size() / 16);
    int blanks = 0;
    bool first = true;
    for (qsizetype i = 0; i <= text.size();) {
        qsizetype end = i;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
        const QStringView line = text.mid(i, end - i);
        i = end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? end + 2
                                                                                                       : end + 1;
        qsizetype right = line.size();
        while (right > 0 && isSpace(line[right - 1].unicode())) --right;
        qsizetype left = 0;
        while (left < right && isSpace(line[left].unicode())) ++left;
        if (left == right) {
            ++blanks;
            continue;
        }
        if (right < line.size()) ++result.changes;
        if (line.left(left) != indent) ++result.changes;
        if (first) {
            result.changes += blanks;
        } else {
            result.changes += std::abs(blanks - wantedBlanks);
            for (int b = 0; b <= wantedBlanks; ++b) result.text += br;
        }
        first = false;
        blanks = 0;
        result.text += indent;
        result.text += typesetLine(line.mid(left, right - left), &result.changes);
    }
    // Blank lines after the last paragraph go too; an empty text has nothing to take away.
    if (!text.isEmpty()) result.changes += blanks;
    return result;
}
