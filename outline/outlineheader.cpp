/*
 * Reads a 细纲's header: the leading lines of the form name：value (计划字数, 状态, 时间, 线) up to the first
 * other line, which becomes the summary. splitNamedLine is the one test of such a line and is
 * shared with the 伏笔 cards. parseCount reads a written word count in digits or Chinese numerals,
 * with 千, 万, k or w allowed. Values are kept as written beside anything parsed from them.
 */
#include "outline/outlineheader.h"

#include "works/treeorder.h"

#include <algorithm>
#include <utility>

namespace {
// A count above one billion is refused rather than stored.
const qint64 kCountLimit = 1'000'000'000;

bool isChineseNumeral(QChar c)
{
    static const QString numerals = QStringLiteral("零〇一二两三四五六七八九十百千万亿");
    return numerals.contains(c);
}

// Full-width digits and signs as their ASCII forms.
QString narrowed(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        // U+FF01 to U+FF5E lie 0xFEE0 above ASCII, so １ becomes 1 and ｋ becomes k; digits of other
        // scripts become ASCII by their digit value.
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E) out += QChar(c.unicode() - 0xFEE0);
        else if (c.isDigit() && c.digitValue() >= 0) out += QChar(u'0' + c.digitValue());
        else out += c;
    }
    return out;
}

bool isSeparator(QChar c) { return c == u',' || c == u'，' || c == u'\'' || c == u'_' || c.isSpace(); }

// The lines of a text, whatever its line ends.
QList<QStringView> linesOf(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // The last piece is always added, so a text ending in a break has a final empty line, and an
    // empty text has one empty line.
    lines.append(text.mid(start));
    return lines;
}

enum class Key { None, Planned, Status, Time, Threads };

// A header line's name and value; Key::None for a line that is none.
Key headerOf(QStringView line, QStringView* value)
{
    QStringView name;
    if (!Outline::splitNamedLine(line, &name, value)) return Key::None;
    if (name == u"计划字数") return Key::Planned;
    if (name == u"状态") return Key::Status;
    if (name == u"时间") return Key::Time;
    if (name == u"线") return Key::Threads;
    return Key::None;
}
} // namespace

namespace Outline {
bool splitNamedLine(QStringView line, QStringView* name, QStringView* value)
{
    line = line.trimmed();
    if (line.startsWith(QChar(0xFEFF))) line = line.mid(1).trimmed();
    qsizetype colon = -1;
    // The colon must fall within the first eight characters and not first, so a sentence with a
    // colon further on stays text.
    for (qsizetype i = 0; i < line.size() && i < 8; ++i)
        if (line[i] == u'：' || line[i] == u':') {
            colon = i;
            break;
        }
    if (colon <= 0) return false;
    *name = line.left(colon).trimmed();
    *value = line.mid(colon + 1).trimmed();
    return true;
}

Status OutlineHeader::statusKind() const
{
    if (status.isEmpty()) return Status::None;
    if (status == u"待写") return Status::ToWrite;
    if (status == u"已写") return Status::Written;
    if (status == u"修改中") return Status::Revising;
    return Status::Other;
}

std::optional<qint64> parseCount(QStringView written)
{
    QString s = narrowed(written.trimmed());
    for (const QString& before : {QStringLiteral("大约"), QStringLiteral("约")})
        if (s.startsWith(before)) s = s.mid(before.size()).trimmed();
    // Suffixes are stripped until none is left, so 3000字左右 and 3000左右字 both come to 3000.
    for (bool again = true; again;) {
        again = false;
        for (const QString& after : {QStringLiteral("左右"), QStringLiteral("字")})
            if (s.endsWith(after)) {
                s = s.chopped(after.size()).trimmed();
                again = true;
            }
    }
    if (s.isEmpty()) return std::nullopt;
    // A count wholly in Chinese numerals is read from the text Works::sortName gives for it.
    if (std::all_of(s.cbegin(), s.cend(), isChineseNumeral)) {
        bool ok = false;
        const qint64 n = Works::sortName(s).toLongLong(&ok);
        return ok && n <= kCountLimit ? std::optional<qint64>(n) : std::nullopt;
    }
    // Digits, separators only between digits, an optional fraction, an optional multiplier.
    QString digits, fraction;
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i].isDigit()) digits += s[i++];
        else if (isSeparator(s[i]) && !digits.isEmpty() && i + 1 < s.size() && s[i + 1].isDigit()) ++i;
        else break;
    }
    if (digits.isEmpty()) return std::nullopt;
    if (i < s.size() && s[i] == u'.') {
        for (++i; i < s.size() && s[i].isDigit(); ++i) fraction += s[i];
        if (fraction.isEmpty()) return std::nullopt;
    }
    qint64 unit = 1;
    if (i < s.size()) {
        const QChar u = s[i].toLower();
        if (u == u'千' || u == u'k') unit = 1000;
        else if (u == u'万' || u == u'w') unit = 10000;
        else return std::nullopt;
        if (++i != s.size()) return std::nullopt;
    }
    // Twelve digits times 10000, and six fraction digits times 10000, stay well inside qint64, so
    // the products below cannot overflow.
    if (digits.size() > 12 || fraction.size() > 6) return std::nullopt;
    const qint64 whole = digits.toLongLong() * unit;
    qint64 part = 0;
    if (!fraction.isEmpty()) {
        // 1.25万 is 12500; a fraction of a character is no count.
        qint64 scale = 1;
        for (int k = 0; k < fraction.size(); ++k) scale *= 10;
        // Worked: 约1.25万字 strips to 1.25万; whole 10000, numerator 25 × 10000 = 250000, scale 100,
        // part 2500, n 12500.
        const qint64 numerator = fraction.toLongLong() * unit;
        if (numerator % scale != 0) return std::nullopt;
        part = numerator / scale;
    }
    const qint64 n = whole + part;
    return n <= kCountLimit ? std::optional<qint64>(n) : std::nullopt;
}

OutlineHeader parseHeader(QStringView text)
{
    OutlineHeader h;
    // A byte-order mark another program left inside the text reads as a character of its own.
    if (text.startsWith(QChar(0xFEFF))) text = text.mid(1);
    const QList<QStringView> lines = linesOf(text);
    // Indexed by Key, so each of the four names is taken once.
    bool seen[5] = {};
    for (const QStringView line : lines) {
        // Blank lines count as header lines, so headerLines is the index of the summary's line.
        if (line.trimmed().isEmpty()) {
            ++h.headerLines;
            continue;
        }
        QStringView value;
        const Key key = headerOf(line, &value);
        if (key == Key::None) {
            h.summary = line.trimmed().toString();
            break;
        }
        ++h.headerLines;
        // The first of a name written twice counts.
        if (std::exchange(seen[int(key)], true)) continue;
        switch (key) {
        case Key::Planned:
            h.planned.written = value.toString();
            h.planned.given = !value.isEmpty();
            // The text is kept even when it is no count; value is then empty, and given tells an
            // empty field apart from an unreadable one.
            if (h.planned.given) h.planned.value = parseCount(value);
            break;
        case Key::Status: h.status = value.toString(); break;
        case Key::Time: h.time = value.toString(); break;
        case Key::Threads: {
            // 线：主线、感情线，主线 gives 主线 and 感情线: empty pieces and repeats are dropped and first order
            // is kept.
            qsizetype start = 0;
            for (qsizetype i = 0; i <= value.size(); ++i) {
                if (i < value.size() && !QStringView(u"、，,；;/").contains(value[i]) && !value[i].isSpace()) continue;
                const QString thread = value.mid(start, i - start).toString();
                if (!thread.isEmpty() && !h.threads.contains(thread)) h.threads.append(thread);
                start = i + 1;
            }
            break;
        }
        case Key::None: break;
        }
    }
    // For kNewOutlineText: 计划字数 not given, 状态 待写, headerLines 3 counting the empty line after the
    // last break, summary empty.
    return h;
}
} // namespace Outline
