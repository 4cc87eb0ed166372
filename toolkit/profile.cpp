#include "toolkit/profile.h"

#include <QList>

namespace {

constexpr QByteArrayView kBom("\xEF\xBB\xBF");

// Blanks that the profile routines skip around names and values (Ctrl-Z is a DOS end-of-file mark).
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a'; }

bool isLead(uchar c) { return c >= 0x81 && c <= 0xFE; }
bool isDigit(uchar c) { return c >= 0x30 && c <= 0x39; }

// Length of the character at i. In code page 936 a trail byte may look like an ASCII letter or "]",
// so we walk whole characters; in UTF-8 every byte of a longer character is >= 0x80 and byte steps do.
qsizetype charLength(QByteArrayView s, qsizetype i, TextEncoding encoding)
{
    if (encoding != TextEncoding::Gbk || !isLead(uchar(s[i])) || i + 1 >= s.size()) return 1;
    const uchar trail = uchar(s[i + 1]);
    if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) return 2;
    // GB18030 four-byte form: lead, digit, lead, digit.
    if (isDigit(trail) && i + 3 < s.size() && isLead(uchar(s[i + 2])) && isDigit(uchar(s[i + 3]))) return 4;
    return 1;
}

QByteArrayView trimmed(QByteArrayView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.sliced(b, e - b);
}

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Names compare without regard to ASCII letter case; bytes of double-byte characters compare exactly.
bool sameName(QByteArrayView a, QByteArrayView b, TextEncoding encoding)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size();) {
        const qsizetype n = charLength(a, i, encoding);
        if (n == 1) {
            if (foldAscii(a[i]) != foldAscii(b[i])) return false;
        } else if (a.sliced(i, n) != b.sliced(i, n)) {
            return false;
        }
        i += n;
    }
    return true;
}

struct Line {
    qsizetype begin = 0;      // offsets into the body
    qsizetype contentEnd = 0; // where the line break starts
    qsizetype end = 0;        // after the line break
};

QList<Line> splitLines(QByteArrayView body)
{
    QList<Line> lines;
    qsizetype pos = 0;
    while (pos < body.size()) {
        const qsizetype lf = body.indexOf('\n', pos);
        Line line;
        line.begin = pos;
        if (lf < 0) {
            line.contentEnd = line.end = body.size();
        } else {
            line.end = lf + 1;
            line.contentEnd = (lf > pos && body[lf - 1] == '\r') ? lf - 1 : lf;
        }
        lines.append(line);
        pos = line.end;
    }
    return lines;
}

enum class Kind { Blank, Comment, Section, Key };

struct Parsed {
    Kind kind = Kind::Blank;
    QByteArrayView name;
    QByteArrayView value;     // trimmed; empty for a key line without "="
    qsizetype valueBegin = 0; // offset into the body where a new value goes
    bool hasEquals = false;
};

Parsed parseLine(QByteArrayView body, const Line& line, TextEncoding encoding)
{
    const QByteArrayView content = body.sliced(line.begin, line.contentEnd - line.begin);
    const QByteArrayView text = trimmed(content);
    const qsizetype textBegin = line.begin + (text.isEmpty() ? 0 : text.data() - content.data());
    Parsed p;
    if (text.isEmpty()) return p;
    if (text[0] == ';') {
        p.kind = Kind::Comment;
        return p;
    }
    if (text[0] == '[') {
        // The name runs to the last "]" of the line; a line without one is an odd key line.
        qsizetype close = -1;
        for (qsizetype i = 1; i < text.size(); i += charLength(text, i, encoding))
            if (text[i] == ']') close = i;
        if (close > 0) {
            p.kind = Kind::Section;
            p.name = trimmed(text.sliced(1, close - 1));
            return p;
        }
    }
    p.kind = Kind::Key;
    const qsizetype eq = text.indexOf('=');
    if (eq < 0) {
        p.name = text;
        p.valueBegin = textBegin + text.size();
        return p;
    }
    p.hasEquals = true;
    p.name = trimmed(text.first(eq));
    qsizetype v = eq + 1;
    while (v < text.size() && isBlank(text[v])) ++v;
    p.value = text.sliced(v);
    p.valueBegin = textBegin + v;
    return p;
}

// Where a key lives in the file, as found by one pass over the lines.
struct Place {
    qsizetype section = -1;      // index of the first matching section line
    qsizetype key = -1;          // index of the key line within it
    qsizetype lastNonBlank = -1; // last non-blank line of that section (the section line at least)
};

Place locate(QByteArrayView body, const QList<Line>& lines, QByteArrayView section, QByteArrayView key,
             TextEncoding encoding, QList<Parsed>* parsedOut = nullptr)
{
    Place place;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Parsed p = parseLine(body, lines[i], encoding);
        if (parsedOut) parsedOut->append(p);
        if (p.kind == Kind::Section) {
            if (inSection) break; // only the first section of that name counts
            if (sameName(p.name, section, encoding)) {
                inSection = true;
                place.section = place.lastNonBlank = i;
            }
            continue;
        }
        if (!inSection) continue;
        if (p.kind != Kind::Blank) place.lastNonBlank = i;
        if (p.kind == Kind::Key && place.key < 0 && sameName(p.name, key, encoding)) {
            place.key = i;
            if (!parsedOut) break;
        }
    }
    return place;
}

QByteArrayView bodyOf(QByteArrayView file) { return file.startsWith(kBom) ? file.sliced(kBom.size()) : file; }

bool holdsLineBreakOrNul(QByteArrayView s) { return s.contains('\n') || s.contains('\r') || s.contains('\0'); }

// Whether "[section]" reads back as that section: in code page 936 a name ending in a lone lead
// byte would take the "]" as its trail byte.
bool sectionLineHolds(QByteArrayView section, TextEncoding encoding)
{
    const QByteArray line = '[' + section.toByteArray() + ']';
    const Line whole{0, line.size(), line.size()};
    const Parsed p = parseLine(line, whole, encoding);
    return p.kind == Kind::Section && p.name == section;
}

} // namespace

namespace Profile {

std::optional<QByteArray> value(QByteArrayView file, QByteArrayView section, QByteArrayView key, TextEncoding encoding)
{
    const QByteArrayView body = bodyOf(file);
    const QList<Line> lines = splitLines(body);
    QList<Parsed> parsed;
    const Place place = locate(body, lines, trimmed(section), trimmed(key), encoding, &parsed);
    if (place.key < 0) return std::nullopt;
    QByteArrayView v = parsed[place.key].value;
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.sliced(1, v.size() - 2);
    const qsizetype nul = v.indexOf('\0');
    if (nul >= 0) v = v.first(nul);
    return v.toByteArray();
}

std::optional<QByteArray> withValue(QByteArrayView file, QByteArrayView section, QByteArrayView key,
                                    QByteArrayView value, TextEncoding encoding)
{
    section = trimmed(section);
    key = trimmed(key);
    if (section.isEmpty() || holdsLineBreakOrNul(section) || !sectionLineHolds(section, encoding)) return std::nullopt;
    if (key.isEmpty() || holdsLineBreakOrNul(key) || key.contains('=') || key[0] == '[' || key[0] == ';')
        return std::nullopt;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\n' || value[i] == '\r' || value[i] == '\0') {
            value = value.first(i);
            break;
        }
    }

    const QByteArrayView bom = file.startsWith(kBom) ? kBom : QByteArrayView();
    const QByteArrayView body = bodyOf(file);
    const qsizetype firstLf = body.indexOf('\n');
    const QByteArrayView nl =
        (firstLf > 0 && body[firstLf - 1] == '\r') || firstLf < 0 ? QByteArrayView("\r\n") : QByteArrayView("\n");

    const QList<Line> lines = splitLines(body);
    QList<Parsed> parsed;
    const Place place = locate(body, lines, section, key, encoding, &parsed);

    QByteArray out;
    out.reserve(file.size() + key.size() + value.size() + section.size() + 8);
    out += bom;
    if (place.key >= 0) {
        const Line& line = lines[place.key];
        const Parsed& p = parsed[place.key];
        out += body.first(p.valueBegin);
        if (!p.hasEquals) out += '=';
        out += value;
        out += body.sliced(line.contentEnd);
    } else if (place.section >= 0) {
        const Line& after = lines[place.lastNonBlank];
        out += body.first(after.contentEnd);
        out += after.end > after.contentEnd ? body.sliced(after.contentEnd, after.end - after.contentEnd) : nl;
        out += key;
        out += '=';
        out += value;
        out += nl;
        out += body.sliced(after.end);
    } else {
        out += body;
        if (!body.isEmpty() && !body.endsWith('\n')) out += nl;
        out += '[';
        out += section;
        out += ']';
        out += nl;
        out += key;
        out += '=';
        out += value;
        out += nl;
    }
    return out;
}

QByteArray cutGbk(QByteArrayView bytes, qsizetype max)
{
    if (bytes.size() <= max) return bytes.toByteArray();
    qsizetype end = 0;
    while (end < bytes.size()) {
        const qsizetype n = charLength(bytes, end, TextEncoding::Gbk);
        if (end + n > max) break;
        end += n;
    }
    return bytes.first(end).toByteArray();
}

} // namespace Profile
