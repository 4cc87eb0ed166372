// The profile-string reader and writer on any settings file. An input is
// "section\nkey\nvalue\nother key\0file bytes"; without a NUL the whole input is the file and the
// names are those the settings use. Checks: a written value reads back as written (blanks and one
// pair of quotes aside), other keys keep their values, untouched lines keep their bytes, names the
// layout cannot hold are refused, and the conversions the settings apply to values never misbehave.
#include "settings/config.h"
#include "toolkit/codec.h"
#include "toolkit/profile.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a'; }

QByteArrayView trimmed(QByteArrayView s)
{
    while (!s.isEmpty() && isBlank(s.front())) s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back())) s.chop(1);
    return s;
}

QByteArray folded(QByteArrayView s)
{
    QByteArray out = trimmed(s).toByteArray();
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool holdsBreakOrNul(QByteArrayView s) { return s.contains('\n') || s.contains('\r') || s.contains('\0'); }

// What reading gives back for a value that was written.
QByteArray readBack(QByteArrayView value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\n' || value[i] == '\r' || value[i] == '\0') {
            value = value.first(i);
            break;
        }
    }
    value = trimmed(value);
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.sliced(1, value.size() - 2);
    return value.toByteArray();
}

QList<QByteArray> sortedLines(QByteArrayView file)
{
    QList<QByteArray> lines = file.toByteArray().split('\n');
    std::sort(lines.begin(), lines.end());
    return lines;
}

qsizetype countMissing(const QList<QByteArray>& from, const QList<QByteArray>& in)
{
    QList<QByteArray> missing;
    std::set_difference(from.begin(), from.end(), in.begin(), in.end(), std::back_inserter(missing));
    return missing.size();
}

[[noreturn]] void fail(const char* what, TextEncoding encoding)
{
    std::fprintf(stderr, "profile: %s (encoding %d)\n", what, int(encoding));
    std::abort();
}

void convert(QByteArrayView value)
{
    const QString text = Codec::decodeGbk(value);
    bool ok = false;
    (void)Config::toTruth(text, &ok);
    (void)Config::toWhole(text, &ok);
    (void)Config::toReal(text, &ok);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArrayView file = input;
    QList<QByteArray> names = {"config", "FontSize", "12", "BackColor"};
    if (const qsizetype nul = input.indexOf('\0'); nul >= 0) {
        file = input.sliced(nul + 1);
        const QList<QByteArray> given = input.first(nul).toByteArray().split('\n');
        for (qsizetype i = 0; i < given.size() && i < names.size(); ++i) names[i] = given[i];
    }
    const QByteArray &section = names[0], &key = names[1], &value = names[2], &other = names[3];

    for (const TextEncoding encoding : {TextEncoding::Gbk, TextEncoding::Utf8, TextEncoding::Utf8Bom}) {
        const std::optional<QByteArray> before = Profile::value(file, section, key, encoding);
        if (before) {
            if (before->contains('\0')) fail("a value read holds a NUL", encoding);
            convert(*before);
        }
        const std::optional<QByteArray> otherBefore = Profile::value(file, section, other, encoding);

        const std::optional<QByteArray> after = Profile::withValue(file, section, key, value, encoding);
        const QByteArrayView s = trimmed(section), k = trimmed(key);
        const bool storable = !s.isEmpty() && !holdsBreakOrNul(s) && !k.isEmpty() && !holdsBreakOrNul(k)
                              && !k.contains('=') && k[0] != '[' && k[0] != ';';
        if (!after) {
            // Beyond the plain rules, a section name is refused when it would not read back.
            const QByteArray probe = '[' + s.toByteArray() + "]\nk=v\n";
            if (storable && Profile::value(probe, s, "k", encoding) == QByteArray("v"))
                fail("a storable name was refused", encoding);
            continue;
        }
        if (!storable) fail("a name the layout cannot hold was written", encoding);
        if (file.startsWith("\xEF\xBB\xBF") != after->startsWith("\xEF\xBB\xBF"))
            fail("byte-order mark changed", encoding);
        if (Profile::value(*after, section, key, encoding) != readBack(value))
            fail("written value does not read back", encoding);
        if (folded(other) != folded(key) && Profile::value(*after, section, other, encoding) != otherBefore)
            fail("another key's value changed", encoding);
        // One line is rewritten, or the last one gets its line end; up to two are new, and a file
        // that had no final line end now ends in one (an empty last piece).
        const QList<QByteArray> oldLines = sortedLines(file), newLines = sortedLines(*after);
        if (countMissing(oldLines, newLines) > 1 || countMissing(newLines, oldLines) > 4)
            fail("lines that were not touched changed", encoding);
        // Writing the same value again changes nothing: the line's bytes stay, but for blanks
        // around an empty value and blanks that lead the value, which stay with the line.
        const std::optional<QByteArray> again = Profile::withValue(*after, section, key, value, encoding);
        if (!again || Profile::value(*again, section, key, encoding) != readBack(value))
            fail("a second write does not read back", encoding);
        if (!readBack(value).isEmpty() && !isBlank(value[0]) && again != after)
            fail("a second write changed the file", encoding);
    }

    // The settings cut values to a reading buffer without splitting a character.
    const qsizetype max = file.isEmpty() ? 0 : qsizetype(uchar(file[0]));
    const QByteArray cut = Profile::cutGbk(file, max);
    if (cut.size() > max || !file.startsWith(cut) || (file.size() > max && cut.size() + 4 <= max))
        fail("cutGbk cut in the wrong place", TextEncoding::Gbk);
    convert(file.first(std::min<qsizetype>(file.size(), 64)));
    return 0;
}
