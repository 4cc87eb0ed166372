/*
 * Turns manuscript text into chunks for the voice. splitForSpeech normalizes the text, then
 * alternates Latin runs with everything else. Non-Latin runs have their Arabic numbers rewritten
 * as Chinese words by numbersInChinese, and each run goes to cutRun, which cuts at clause ends or
 * at a length limit. All runs append to one list, so a lone mark at the start of a run can close
 * the chunk the previous run left.
 */
#include "speech/speechtext.h"

#include <QChar>
#include <QRegularExpression>

namespace {

bool isLatinLetter(char32_t c) { return QChar::isLetter(c) && QChar::script(c) == QChar::Script_Latin; }

bool isAsciiAlnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// What may stand between two Latin words of one English run.
bool isJoiner(char32_t c)
{
    // Digits join only when a Latin letter follows the stretch: "A 4 B" stays one run, but in
    // "version 2 中" the " 2 " goes to the Chinese run and is read as 二.
    return c == ' ' || c == '\'' || c == 0x2019 || c == '-' || c == '.' || c == '&' || (c >= '0' && c <= '9');
}

bool isAsciiClausePunct(char32_t c) { return c == '.' || c == ',' || c == '!' || c == '?' || c == ';' || c == ':'; }

// A clause ends after Chinese punctuation, a line break, or ASCII punctuation that does not sit
// inside a number or an abbreviation (3.14, 12,000, e.g).
bool endsClause(const QList<char32_t>& cps, qsizetype i)
{
    const char32_t c = cps[i];
    if (c == '\n' || c == 0x3002 || c == 0x3001 || c == 0xFF61 || c == 0xFF64 || c == 0x2026) return true;
    if (!isAsciiClausePunct(c)) return false;
    // In "3.14" the dot has digits on both sides and ends nothing; in "end. Next" a space follows,
    // so it does. A mark at either end of the text always ends a clause.
    const bool alnumBefore = i > 0 && isAsciiAlnum(cps[i - 1]);
    const bool alnumAfter = i + 1 < cps.size() && isAsciiAlnum(cps[i + 1]);
    return !(alnumBefore && alnumAfter);
}

bool isClosingMark(char32_t c)
{
    const auto cat = QChar::category(c);
    return cat == QChar::Punctuation_Close || cat == QChar::Punctuation_FinalQuote || cat == QChar::Punctuation_Other
           || c == '"' || c == '\'' || QChar::isSpace(c);
}

bool hasSpeakable(const QList<char32_t>& cps, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        if (QChar::isLetterOrNumber(cps[i])) return true;
    return false;
}

QString textOf(const QList<char32_t>& cps, qsizetype from, qsizetype to)
{
    return QString::fromUcs4(cps.constData() + from, to - from).trimmed();
}

// Cuts one run [from, to) into chunks and appends those worth speaking.
void cutRun(const QList<char32_t>& cps, qsizetype from, qsizetype to, bool latin, QList<SpeechChunk>& out)
{
    const int maxLen = latin ? kMaxLatinChunk : kMaxHanChunk;
    auto add = [&](qsizetype a, qsizetype b, bool clauseEnd) {
        if (hasSpeakable(cps, a, b)) {
            out.append({textOf(cps, a, b), latin, clauseEnd});
        } else if (clauseEnd && !out.isEmpty()) {
            out.last().clauseEnd = true; // a lone mark still closes the clause before it
        }
    };
    qsizetype start = from;
    qsizetype i = from;
    while (i < to) {
        // Closing marks and further clause ends are pulled in, so Really?! with its closing quote
        // makes one chunk rather than leaving marks as chunks of their own.
        if (endsClause(cps, i)) {
            ++i;
            while (i < to && (isClosingMark(cps[i]) || endsClause(cps, i))) ++i;
            add(start, i, true);
            start = i;
            continue;
        }
        ++i;
        // With maxLen 16, twenty Han characters and no punctuation give chunks of 16 and 4. A
        // Latin run backs up to just after its last space so no word is split, or cuts at the
        // limit when there is no space. The cut always lies after start, so the loop moves on. At
        // exactly maxLen characters i equals to and no cut is made.
        if (i - start >= maxLen && i < to) {
            qsizetype cut = i;
            if (latin) {
                for (qsizetype k = i; k > start; --k)
                    if (cps[k - 1] == ' ') {
                        cut = k;
                        break;
                    }
            }
            add(start, cut, false);
            start = cut;
            i = cut;
        }
    }
    if (start < to) add(start, to, false);
}

const QString kDigits = QStringLiteral("零一二三四五六七八九");

// Callers pass only digit groups from the pattern, with commas already stripped, so each index is
// 0 to 9.
QString digitByDigit(QStringView digits)
{
    QString out;
    for (const QChar d : digits) out += kDigits[d.unicode() - '0'];
    return out;
}

// 0..9999 with 千百十 and 零 for inner gaps ("一千零五").
QString section(int v)
{
    static const QString units[] = {QString(), QStringLiteral("十"), QStringLiteral("百"), QStringLiteral("千")};
    QString out;
    bool gap = false;
    for (int pos = 3, scale = 1000; pos >= 0; --pos, scale /= 10) {
        const int d = v / scale % 10;
        // Zeros only mark a gap: 1005 gets one 零 for its two empty places, and trailing zeros add
        // nothing, so 10 gives 一十.
        if (d == 0) {
            gap = !out.isEmpty();
            continue;
        }
        if (gap) out += kDigits[0];
        gap = false;
        out += kDigits[d] + units[pos];
    }
    return out;
}

// A whole number as Chinese reads it: 12000 一万二千, 10050 一万零五十, 15 十五.
QString chineseNumber(qint64 n)
{
    if (n == 0) return kDigits.left(1);
    const struct {
        qint64 value;
        const char16_t* unit;
    } parts[] = {{n / 100000000, u"亿"}, {n / 10000 % 10000, u"万"}, {n % 10000, u""}};
    QString out;
    bool gap = false;
    for (const auto& part : parts) {
        if (part.value == 0) {
            gap = !out.isEmpty();
            continue;
        }
        // A part below 1000 after a higher one also needs 零: 10050 is 一万, 零, 五十. Likewise
        // 100000005 becomes 一亿零五 through the empty 万 part.
        if (!out.isEmpty() && (gap || part.value < 1000)) out += kDigits[0];
        gap = false;
        out += section(int(part.value)) + QString::fromUtf16(part.unit);
    }
    // Only a leading 一十 loses its 一: 15 gives 十五 and 100000 gives 十万, while 110 (一百一十) keeps it.
    if (out.startsWith(QStringLiteral("一十"))) out.remove(0, 1);
    return out;
}

// Minutes and seconds: 05 is 零五.
QString clockPart(int v) { return v < 10 ? kDigits.left(1) + chineseNumber(v) : chineseNumber(v); }

QString readNumber(const QString& whole, const QString& fraction, QChar next)
{
    QString plain = whole;
    plain.remove(QLatin1Char(','));
    QString out;
    // Years, codes with leading zeros and long numbers without grouping (telephone numbers,
    // identity numbers) are read digit by digit.
    if ((plain.size() == 4 && next == u'年' && fraction.isEmpty()) || (plain.size() > 1 && plain.startsWith(u'0'))
        || (plain.size() > 9 && plain == whole) || plain.size() > 12)
        out = digitByDigit(plain);
    else out = chineseNumber(plain.toLongLong());
    if (!fraction.isEmpty()) out += QStringLiteral("点") + digitByDigit(fraction);
    return out;
}

// Arabic numbers in Chinese text, which the Mandarin voice would read digit-wise or oddly
// (12000 as 十二千, 3.14 without its point), become the words a Chinese reader says.
QString numbersInChinese(const QString& text)
{
    // The alternatives, in order, are a date (groups 1 to 3), a clock time (4 to 6), and a number
    // with optional comma groups, fraction and percent sign (7 to 9). 2024-3-5 gives 二零二四年三月五日,
    // 8:00 gives 八点整, 8:05 gives 八点零五分, and 50% gives 百分之五十.
    static const QRegularExpression number(QStringLiteral(
        R"(([0-9]{4})[/-]([0-9]{1,2})[/-]([0-9]{1,2})(?![0-9])|([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?(?![0-9])|([0-9]{1,3}(?:,[0-9]{3})+(?![0-9])|[0-9]+)(?:\.([0-9]+))?(%)?)"));
    QString out;
    qsizetype last = 0;
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        if (m.hasCaptured(1)) {
            out += digitByDigit(m.captured(1)) + QStringLiteral("年") + chineseNumber(m.captured(2).toInt())
                   + QStringLiteral("月") + chineseNumber(m.captured(3).toInt()) + QStringLiteral("日");
        } else if (m.hasCaptured(4)) {
            out += chineseNumber(m.captured(4).toInt()) + QStringLiteral("点");
            const int minutes = m.captured(5).toInt();
            const int seconds = m.captured(6).toInt();
            if (minutes == 0 && seconds == 0) {
                out += QStringLiteral("整");
            } else {
                out += clockPart(minutes) + QStringLiteral("分");
                if (seconds > 0) out += clockPart(seconds) + QStringLiteral("秒");
            }
        } else {
            // The next character tells a year apart: 2024年 is read digit by digit, 2024人 as
            // 二千零二十四.
            const QChar next = last < text.size() ? text.at(last) : QChar();
            const QString value = readNumber(m.captured(7), m.captured(8), next);
            out += m.hasCaptured(9) ? QStringLiteral("百分之") + value : value;
        }
    }
    out += QStringView(text).mid(last);
    return out;
}

QList<char32_t> codePoints(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    return QList<char32_t>(ucs4.begin(), ucs4.end());
}

} // namespace

QList<SpeechChunk> splitForSpeech(const QString& text)
{
    // Compatibility forms (full-width letters and digits, full-width punctuation) become the plain
    // ones the engine's dictionaries know.
    QList<char32_t> cps = codePoints(text.normalized(QString::NormalizationForm_KC));
    for (char32_t& c : cps) {
        // Line breaks are kept because endsClause treats them as clause ends; other control
        // characters become spaces.
        if (c == '\r' || c == '\t' || (c != '\n' && QChar::category(c) == QChar::Other_Control)) c = ' ';
    }

    QList<SpeechChunk> out;
    const qsizetype n = cps.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i + 1;
        if (isLatinLetter(cps[i])) {
            while (j < n) {
                if (isLatinLetter(cps[j])) {
                    ++j;
                    continue;
                }
                qsizetype k = j;
                while (k < n && isJoiner(cps[k])) ++k;
                if (k > j && k < n && isLatinLetter(cps[k])) {
                    j = k;
                    continue;
                }
                break;
            }
            while (j < n && cps[j] >= '0' && cps[j] <= '9') ++j; // MP3, A4
            while (j < n && isAsciiClausePunct(cps[j])) ++j;     // "Hello world." keeps its full stop
            cutRun(cps, i, j, true, out);
        } else {
            while (j < n && !isLatinLetter(cps[j])) ++j;
            // Numbers are spelt out before cutting, so the length limit counts the Chinese words
            // that replace them.
            const QList<char32_t> run = codePoints(numbersInChinese(QString::fromUcs4(cps.constData() + i, j - i)));
            cutRun(run, 0, run.size(), false, out);
        }
        i = j;
    }
    return out;
}
