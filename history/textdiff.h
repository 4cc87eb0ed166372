#pragma once
// Differences between two versions of a chapter. Chinese has no spaces to split words at, so
// paragraphs are compared first and characters only within the paragraphs that changed.
#include <QList>
#include <QString>
#include <QStringView>

// One difference: the range of the old text that went and the range of the new text that came in
// its place (either may be empty). Positions count UTF-16 units of the texts compared.
struct DiffPart {
    qsizetype oldPos = 0;
    qsizetype oldLen = 0;
    qsizetype newPos = 0;
    qsizetype newLen = 0;
    bool operator==(const DiffPart&) const = default;
};

struct TextDiff {
    QList<DiffPart> parts;
    // 字数 of what came in and of what went.
    qint64 added = 0;
    qint64 removed = 0;
};

// Breaks may be "\n" or "\r\n"; compare texts with the same kind, as positions count every unit.
TextDiff diffTexts(QStringView oldText, QStringView newText);
