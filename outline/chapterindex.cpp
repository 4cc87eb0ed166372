/*
 * Implements ChapterIndex: the constructor normalizes each chapter's own name and its full title
 * once, and find compares a normalized reference against both by prefix. Only when nothing matches
 * and no chapter is named 第N章/回/节 does find treat the reference as a position in tree order.
 */
#include "outline/chapterindex.h"

#include "works/treeorder.h"

#include <QRegularExpression>

namespace {
// Begins with prefix, and no digit follows a prefix that ends in one.
bool beginsWith(const QString& name, const QString& prefix)
{
    if (prefix.isEmpty() || !name.startsWith(prefix)) return false;
    // A prefix ending in a digit must not run into another digit: reference "12" matches "12 风起"
    // but not "120 夜".
    return name.size() == prefix.size() || !prefix.back().isDigit() || !name.at(prefix.size()).isDigit();
}
} // namespace

namespace Outline {
QString ChapterIndex::normalized(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace() || c == u'\\' || c == u'/') continue;
        // Full-width forms U+FF01 to U+FF5E shift down by 0xFEE0 onto ASCII, so '１' (U+FF11)
        // becomes '1' (U+0031).
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E) out += QChar(c.unicode() - 0xFEE0);
        else if (c.isDigit() && c.digitValue() >= 0) out += QChar(u'0' + c.digitValue());
        else out += c;
    }
    return Works::sortName(out).toCaseFolded();
}

ChapterIndex::ChapterIndex(QList<Works::ChapterRef> chapters) : m_chapters(std::move(chapters))
{
    static const QRegularExpression numbered(QStringLiteral("^第\\d+[章回节]"));
    for (const Works::ChapterRef& c : std::as_const(m_chapters)) {
        const QString title = c.title;
        const qsizetype cut = title.lastIndexOf(QLatin1Char('\\'));
        m_names.append(normalized(QStringView(title).mid(cut + 1)));
        m_joined.append(normalized(title));
        // The check runs on the normalized own name, after digits were made ASCII.
        m_numbered = m_numbered || numbered.match(m_names.back()).hasMatch();
    }
}

ChapterIndex::Found ChapterIndex::find(QStringView reference) const
{
    const QString ref = normalized(reference);
    Found found;
    if (ref.isEmpty()) return found;
    for (int i = 0; i < m_chapters.size(); ++i) {
        if (!beginsWith(m_names[i], ref) && !beginsWith(m_joined[i], ref)) continue;
        if (found.index < 0) found.index = i;
        ++found.matches;
    }
    if (found.matches > 0 || m_numbered) return found;
    static const QRegularExpression ordinal(QStringLiteral("^第?(\\d+)章?$"));
    if (const QRegularExpressionMatch m = ordinal.match(ref); m.hasMatch()) {
        const qint64 n = m.captured(1).toLongLong();
        // For example, "第3章" in an unnumbered book gives index 2 with one match; a number beyond
        // the chapter count finds nothing.
        if (n >= 1 && n <= m_chapters.size()) return {int(n - 1), 1};
    }
    return found;
}
} // namespace Outline
