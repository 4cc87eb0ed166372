/*
 * Turns a parsed card into facts by finding each reference in the chapter index, then judges those
 * facts: stage, errors, warnings and the overdue and too-quiet flags. stateOf reads only the
 * indices factsOf resolved, so factsOf comes first. Errors begin with the card's own problems.
 */
#include "outline/foreshadowstate.h"

namespace Outline {
namespace {
NamedChapter named(const QString& reference, const ChapterIndex& chapters)
{
    return NamedChapter{reference, chapters.find(reference).index};
}
} // namespace

ForeshadowFacts factsOf(const Foreshadow& card, const ChapterIndex& chapters)
{
    ForeshadowFacts f;
    f.name = card.name;
    f.path = card.path;
    if (card.planted) f.planted = named(card.planted->reference, chapters);
    for (const ChapterMention& a : card.advanced) f.advanced.append(named(a.reference, chapters));
    if (card.paid) f.paid = named(card.paid->reference, chapters);
    if (card.planned) {
        f.rangeFrom = named(card.planned->from, chapters);
        f.rangeTo = named(card.planned->to, chapters);
    }
    f.problems = card.problems;
    return f;
}

ForeshadowState stateOf(const ForeshadowFacts& facts, int lastWritten, const QString& lastName, int quiet)
{
    ForeshadowState s;
    // The furthest mention decides the stage even without a 埋, so a card with only 收 is PaidOff.
    if (facts.paid) s.stage = ForeshadowStage::PaidOff;
    else if (!facts.advanced.isEmpty()) s.stage = ForeshadowStage::Advanced;
    else if (facts.planted) s.stage = ForeshadowStage::Planted;
    s.errors = facts.problems;

    auto missing = [&s](const QString& what, const NamedChapter& c) {
        if (!c.exists()) s.warnings << QStringLiteral("%1在%2，书中没有这一章").arg(what, c.reference);
    };
    if (facts.planted) {
        const NamedChapter& planted = *facts.planted;
        missing(QStringLiteral("埋"), planted);
        // Order is checked only against a 埋 the book has; references it lacks are warned of, never
        // compared.
        if (planted.exists()) {
            if (facts.paid && facts.paid->exists() && facts.paid->index < planted.index)
                s.errors << QStringLiteral("收在%1，早于埋下的%2").arg(facts.paid->reference, planted.reference);
            for (const NamedChapter& a : facts.advanced)
                if (a.exists() && a.index < planted.index)
                    s.errors << QStringLiteral("推进在%1，早于埋下的%2").arg(a.reference, planted.reference);
        }
    } else if (facts.paid || !facts.advanced.isEmpty()) {
        s.warnings << QStringLiteral("没有写明埋在哪一章");
    }
    for (const NamedChapter& a : facts.advanced) missing(QStringLiteral("推进"), a);
    if (facts.paid) missing(QStringLiteral("收"), *facts.paid);
    // A range is judged reversed only when the book has both its ends.
    if (facts.rangeFrom && facts.rangeTo && facts.rangeFrom->exists() && facts.rangeTo->exists()
        && facts.rangeTo->index < facts.rangeFrom->index)
        s.errors << QStringLiteral("计划回收的范围倒过来了：%1到%2")
                        .arg(facts.rangeFrom->reference, facts.rangeTo->reference);

    if (!facts.paid && lastWritten >= 0) {
        // Overdue needs nothing paid and writing strictly past the range's end: with rangeTo at
        // index 80 it flags at lastWritten 81, not 80. factsOf sets rangeFrom and rangeTo
        // together; single compares the references as written.
        if (facts.rangeTo && facts.rangeTo->exists() && lastWritten > facts.rangeTo->index) {
            s.overdue = true;
            const bool single = facts.rangeFrom->reference == facts.rangeTo->reference;
            s.flags << (single
                            ? QStringLiteral("计划在%1回收，已写到%2，仍未回收").arg(facts.rangeTo->reference, lastName)
                            : QStringLiteral("计划在%1到%2回收，已写到%3，仍未回收")
                                  .arg(facts.rangeFrom->reference, facts.rangeTo->reference, lastName));
        }
        // Worked: planted at index 10 with quiet 50, lastWritten 60 is 50 on and passes, while 61
        // is 51 and flags 已过51章. Any 推进 clears it, and both flags can stand at once.
        if (facts.planted && facts.planted->exists() && facts.advanced.isEmpty()
            && lastWritten - facts.planted->index > quiet) {
            s.tooQuiet = true;
            s.flags << QStringLiteral("%1埋下，已过%2章，既未推进也未回收")
                           .arg(facts.planted->reference)
                           .arg(lastWritten - facts.planted->index);
        }
    }
    return s;
}

QString stageText(ForeshadowStage stage)
{
    switch (stage) {
    case ForeshadowStage::Unplanted: return QStringLiteral("未埋");
    case ForeshadowStage::Planted: return QStringLiteral("已埋");
    case ForeshadowStage::Advanced: return QStringLiteral("推进中");
    case ForeshadowStage::PaidOff: return QStringLiteral("已回收");
    }
    // A stage value outside the enum gives empty text.
    return {};
}
} // namespace Outline
