#include "textbox/editorform.h"

#include "textbox/textbox.h"

#include <iterator>

namespace EditorForm {

namespace {
constexpr char16_t kSeparators[] = {0x2029, 0xFDD0, 0xFDD1};
constexpr char16_t kStandIns[] = {0xFDD2, 0xFDD3, 0xFDD4};
} // namespace

QString withStandIns(QString text)
{
    // Each replace only scans when the character is absent.
    for (size_t i = 0; i < std::size(kSeparators); ++i) text.replace(QChar(kSeparators[i]), QChar(kStandIns[i]));
    return text;
}

QString withSeparators(QString raw)
{
    for (size_t i = 0; i < std::size(kStandIns); ++i) raw.replace(QChar(kStandIns[i]), QChar(kSeparators[i]));
    return raw;
}

bool holdsStandIn(QStringView s)
{
    for (const char16_t c : kStandIns)
        if (s.contains(QChar(c))) return true;
    return false;
}

QString toEditorBreaks(QString text)
{
    text = withStandIns(std::move(text));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString toCrLf(QString raw)
{
    // The raw text writes each break as U+2029, so restoring separators first would turn a genuine
    // U+2029 into CR LF.
    raw.replace(QChar(TextBox::kBreak), QStringLiteral("\r\n"));
    return withSeparators(std::move(raw));
}

bool hasLoneBreakHalf(QStringView s) { return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')); }

bool toRawNeedle(QStringView what, QString* raw)
{
    if (holdsStandIn(what)) return false;
    QString r = withStandIns(what.toString());
    r.replace(QStringLiteral("\r\n"), QString(QChar(TextBox::kBreak)));
    // Once CR LF pairs have become breaks, any CR or LF left stands alone; e.g. "a\r\nb" passes
    // and "a\rb" fails.
    if (hasLoneBreakHalf(r)) return false;
    *raw = r;
    return true;
}

} // namespace EditorForm
