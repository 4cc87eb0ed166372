#include "speech/speechtext.h"

#include <QChar>

namespace {

bool isLatinLetter(char32_t c)
{
    return QChar::isLetter(c) && QChar::script(c) == QChar::Script_Latin;
}

bool isAsciiAlnum(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What may stand between two Latin words of one English run.
bool isJoiner(char32_t c)
{
    return c == ' ' || c == '\'' || c == 0x2019 || c == '-' || c == '.' || c == '&' || (c >= '0' && c <= '9');
}

bool isAsciiClausePunct(char32_t c)
{
    return c == '.' || c == ',' || c == '!' || c == '?' || c == ';' || c == ':';
}

// A clause ends after Chinese punctuation, a line break, or ASCII punctuation that does not sit
// inside a number or an abbreviation (3.14, 12,000, e.g).
bool endsClause(const QList<char32_t>& cps, qsizetype i)
{
    const char32_t c = cps[i];
    if (c == '\n' || c == 0x3002 || c == 0x3001 || c == 0xFF61 || c == 0xFF64 || c == 0x2026)
        return true;
    if (!isAsciiClausePunct(c)) return false;
    const bool alnumBefore = i > 0 && isAsciiAlnum(cps[i - 1]);
    const bool alnumAfter = i + 1 < cps.size() && isAsciiAlnum(cps[i + 1]);
    return !(alnumBefore && alnumAfter);
}

bool isClosingMark(char32_t c)
{
    const auto cat = QChar::category(c);
    return cat == QChar::Punctuation_Close || cat == QChar::Punctuation_FinalQuote
        || cat == QChar::Punctuation_Other || c == '"' || c == '\'' || QChar::isSpace(c);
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
        if (endsClause(cps, i)) {
            ++i;
            while (i < to && (isClosingMark(cps[i]) || endsClause(cps, i))) ++i;
            add(start, i, true);
            start = i;
            continue;
        }
        ++i;
        if (i - start >= maxLen && i < to) {
            qsizetype cut = i;
            if (latin) {
                for (qsizetype k = i; k > start; --k)
                    if (cps[k - 1] == ' ') { cut = k; break; }
            }
            add(start, cut, false);
            start = cut;
            i = cut;
        }
    }
    if (start < to) add(start, to, false);
}

} // namespace

QList<SpeechChunk> splitForSpeech(const QString& text)
{
    // Compatibility forms (full-width letters and digits, full-width punctuation) become the plain
    // ones the engine's dictionaries know.
    const QList<uint> ucs4 = text.normalized(QString::NormalizationForm_KC).toUcs4();
    QList<char32_t> cps(ucs4.begin(), ucs4.end());
    for (char32_t& c : cps) {
        if (c == '\r' || c == '\t' || (c != '\n' && QChar::category(c) == QChar::Other_Control)) c = ' ';
    }

    QList<SpeechChunk> out;
    const qsizetype n = cps.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i + 1;
        const bool latin = isLatinLetter(cps[i]);
        if (latin) {
            while (j < n) {
                if (isLatinLetter(cps[j])) { ++j; continue; }
                qsizetype k = j;
                while (k < n && isJoiner(cps[k])) ++k;
                if (k > j && k < n && isLatinLetter(cps[k])) { j = k; continue; }
                break;
            }
            while (j < n && isAsciiClausePunct(cps[j])) ++j; // "Hello world." keeps its full stop
        } else {
            while (j < n && !isLatinLetter(cps[j])) ++j;
        }
        cutRun(cps, i, j, latin, out);
        i = j;
    }
    return out;
}
