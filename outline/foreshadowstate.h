#pragma once
// Where each 伏笔 of a book stands against the chapters written so far: planted, advanced or paid
// off, and whether it is overdue (its 计划回收 range lies behind the last chapter written and it is
// still unpaid) or quiet too long (planted more than N chapters before the last one written with
// neither a 推进 nor a 收). Chapters are counted in tree order; a card's references are found among
// them by the chapter index (chapterindex.h).
#include "outline/chapterindex.h"
#include "outline/foreshadow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Outline {
// How many chapters a 伏笔 may lie planted without a 推进 or 收 before it is flagged, unless
// config.ini says otherwise.
inline constexpr int kDefaultQuietChapters = 50;

enum class ForeshadowStage { Unplanted, Planted, Advanced, PaidOff };

// A chapter a card's line names: as written, and where the book has it (-1: nowhere).
struct NamedChapter {
    QString reference;
    int index = -1;
    bool exists() const { return index >= 0; }
};

// One 伏笔 with its references found in the book.
struct ForeshadowFacts {
    QString name;
    QString path; // the card's file
    std::optional<NamedChapter> planted;
    QList<NamedChapter> advanced;
    std::optional<NamedChapter> paid;
    // 计划回收; a chapter the book does not have yet is no fault here, only not passed.
    std::optional<NamedChapter> rangeFrom;
    std::optional<NamedChapter> rangeTo;
    QStringList problems; // what the card's lines say that could not be used
};

struct ForeshadowState {
    ForeshadowStage stage = ForeshadowStage::Unplanted;
    bool overdue = false;  // the 计划回收 range has passed unpaid
    bool tooQuiet = false; // planted over N chapters ago, nothing since
    // Why it is flagged, said beside it in the outline and on its card.
    QStringList flags;
    QStringList errors;
    QStringList warnings;
    bool isFlagged() const { return overdue || tooQuiet; }
};

// The card's references found among the chapters.
ForeshadowFacts factsOf(const Foreshadow& card, const ChapterIndex& chapters);
// lastWritten: the index of the last chapter that has text (-1 when none), named lastName; quiet: N.
ForeshadowState stateOf(const ForeshadowFacts& facts, int lastWritten, const QString& lastName, int quiet);
// The stage as the lists show it: 未埋, 已埋, 推进中, 已回收.
QString stageText(ForeshadowStage stage);
} // namespace Outline
