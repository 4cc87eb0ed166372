#pragma once
// 伏笔 as the author keeps them: setting cards of the kind 伏笔 (Data/<书名>/伏笔/<名>.txt), marked
// in the text as every card is, whose lines say where the 伏笔 stands, a name, a colon (full- or
// half-width) and a chapter reference (chapterindex.h), with a note after it:
//
//   埋：第12章 主角捡到玉佩        where it was planted (once)
//   推进：第30章 玉佩发光          where it was taken further (any number)
//   收：第80章                     where it was paid off (once)
//   计划回收：第60-80章            where it is meant to be paid off (第60章-第80章, 第60至80章 alike)
//
// Any other line is the card's own text.
#include "toolkit/appfolder.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace Outline {
inline const QString kForeshadowKind = QStringLiteral("伏笔");

// One line of a card naming a chapter.
struct ChapterMention {
    QString reference; // 第12章, as written
    QString note;      // what follows it
    int line = 0;      // 1-based
    friend bool operator==(const ChapterMention&, const ChapterMention&) = default;
};

// 计划回收's range; a single chapter has from == to.
struct PlannedRange {
    QString from;
    QString to;
    int line = 0;
    friend bool operator==(const PlannedRange&, const PlannedRange&) = default;
};

struct Foreshadow {
    QString name;
    QString path;
    std::optional<ChapterMention> planted;
    QList<ChapterMention> advanced;
    std::optional<ChapterMention> paid;
    std::optional<PlannedRange> planned;
    // Lines the card could not use, each "第N行：why".
    QStringList problems;
};

// The 伏笔 lines of one card's decoded text.
Foreshadow parseForeshadow(const QString& name, QStringView text);
// A range as written: 第60-80章, 第60章-第80章, 第60至80章, 第60到第80章, or one chapter; nullopt when
// a side is empty.
std::optional<PlannedRange> parseRange(QStringView written);
// The 伏笔 cards of a book in the order the tree lists them, read through the one chapter reader;
// files that cannot be read are left out.
QList<Foreshadow> foreshadowsOf(const AppFolder& folder, const QString& book);
} // namespace Outline
