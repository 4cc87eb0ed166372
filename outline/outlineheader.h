#pragma once
// What a 细纲 says about its chapter: optional header lines at the top, each a name, a colon (full-
// or half-width) and a value, then the chapter's summary on the first line after them.
//
//   计划字数：4000        the planned 字数 (4,000, ４０００, 4千, 0.4万, 四千 read alike)
//   状态：待写            待写, 已写, 修改中, or the author's own words
//   时间：第三天傍晚      as written
//   线：主线、感情线      the story lines, split at 、，,；; and spaces
//
// A header line further down (below the summary) is the author's text, not a header.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace Outline {
// The planned 字数 as written: not given, a number, or no number (an error to show, never 0).
struct PlannedCount {
    bool given = false;
    std::optional<qint64> value;
    QString written;
    bool isError() const { return given && !value; }
};

// The states the outline tells apart; the author's own words are Other.
enum class Status { None, ToWrite, Written, Revising, Other };

struct OutlineHeader {
    PlannedCount planned;
    QString status; // as written
    QString time;
    QStringList threads;
    QString summary;
    // The lines at the top the header took (blank lines among them), before the summary.
    int headerLines = 0;
    Status statusKind() const;
};

// A count as authors write it: digits (ASCII or full-width) with thousands separators, a
// multiplier 千/万/k/w after a number that may have a fraction, or Chinese numerals; 约 before and
// 字 or 左右 after are allowed. nullopt for anything else, a negative or a fractional count.
std::optional<qint64> parseCount(QStringView written);
// A line "名：值" (full- or half-width colon within the first eight characters): its name and value,
// trimmed; false for a line that is none. A byte-order mark before it is skipped.
bool splitNamedLine(QStringView line, QStringView* name, QStringView* value);
// The header of a 细纲's text, whatever its line ends.
OutlineHeader parseHeader(QStringView text);
} // namespace Outline
