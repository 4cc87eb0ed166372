/*
 * Picks how a listed word's mark looks. `designed` gives a fixed colour: one for any typo,
 * otherwise one for each level. `checkMarkColour` passes that colour through `readableOn` against
 * the page colour at `kMarkContrast`. `checkMarkTip` names the word's list, and for a typo also
 * its right form.
 */
#include "checks/checkmarks.h"

#include "editor/marks.h"
#include "toolkit/contrast.h"

namespace {
QColor designed(const CheckWord& word)
{
    if (word.kind == CheckKind::Typo) return QColor(0x8e, 0x24, 0xaa);
    switch (word.level) {
    case CheckLevel::Hint: return QColor(0x19, 0x76, 0xd2);
    case CheckLevel::Warning: return QColor(0xef, 0x6c, 0x00);
    case CheckLevel::Forbidden: return QColor(0xd3, 0x2f, 0x2f);
    }
    // Reached only when `level` holds none of the three values handled above.
    return Qt::red;
}
} // namespace

QColor checkMarkColour(const CheckWord& word, const QColor& page)
{
    return readableOn(designed(word), page, kMarkContrast);
}

QString checkMarkTip(const CheckLists& lists, const CheckWord& word)
{
    const QString list = lists.files().value(word.list).name;
    if (word.kind == CheckKind::Typo) return QStringLiteral("错别字：应为“%1”（%2）").arg(word.right, list);
    return QStringLiteral("敏感词（%1）：%2").arg(CheckLists::levelName(word.level), list);
}
