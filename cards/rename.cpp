/*
 * Finds where a renamed card's old name stands in chapter texts and swaps it for the new name. The
 * constructor puts the old name back on the renamed card and builds a name index from that list,
 * so places are judged as the marks judged them before the rename. placesIn does the judging for
 * both preview and replace, so the two always agree. The preview lists each chapter's places and
 * flags those the chapter's encoding can't hold. The replace finds the places again and refuses a
 * text whose places no longer match the preview.
 */
#include "cards/rename.h"

#include "match/fold.h"
#include "toolkit/chapterfile.h"

#include <algorithm>

namespace {
QString cardLabel(const Card& c) { return QStringLiteral("%1/%2").arg(c.kind, c.name); }

bool isBreak(QChar c) { return c == u'\r' || c == u'\n'; }

// A place with where it starts in the text.
struct Placed {
    qsizetype start = 0;
    Match match;
};
} // namespace

CardRename::CardRename(const QString& book, const QList<Card>& cards, int card, const QString& oldName,
                       const QString& newName)
    : m_book(book), m_cards(cards), m_card(card), m_oldName(oldName), m_newName(newName)
{
    // The cards as the marks knew them: the renamed one under its old name, its aliases as they are.
    if (m_card >= 0 && m_card < m_cards.size()) m_cards[m_card].name = m_oldName;
    // Built once here; copies of this object, such as the one replacer captures, share it rather
    // than rebuild it.
    m_index = std::make_shared<const NameIndex>(m_cards);
}

namespace {
QList<Placed> placesIn(const QString& text, const NameIndex& index, const QList<Card>& cards, int card,
                       const QString& oldName, const QString& newName)
{
    QList<Placed> out;
    // -1 when the matcher knows no such name; then there is nothing to list.
    const int word = index.indexOf(oldName);
    if (word < 0) return out;
    // Can differ from card when a namesake card keeps the name under the index's rules.
    const int owner = index.ownerOf(oldName);
    QList<NameHit> mine;
    // Every form the matcher sees alike (林远, 林 远, 林遠) shares one index, so this keeps them all.
    for (const NameHit& h : index.findAll(text))
        if (h.name == word) mine.append(h);
    if (mine.isEmpty()) return out;
    // findAll orders by end, but the walk below needs start order: it counts breaks only forward
    // and moves k only forward.
    std::sort(mine.begin(), mine.end(), [](const NameHit& a, const NameHit& b) { return a.start < b.start; });
    // What the marks show: one name at each place, the longest.
    const QList<NameHit> kept = index.find(text);
    qsizetype k = 0;
    int line = 0;
    qsizetype lineStart = 0, scanned = 0;
    for (const NameHit& h : mine) {
        // Counts breaks from where the last place stopped, CR LF as one: for "ab\r\ncd" and a
        // place at 4, i=2 sees CR and skips the LF, so line=1, lineStart=4, column 0.
        for (qsizetype i = scanned; i < h.start; ++i) {
            if (!isBreak(text[i])) continue;
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            ++line;
            lineStart = i + 1;
        }
        scanned = qMax(scanned, h.start);
        while (k < kept.size() && kept[k].start + kept[k].length <= h.start) ++k;
        // After the kept names ending at or before this place are skipped, kept[k] is the only one
        // that can overlap it.
        Placed p;
        p.start = h.start;
        Match& m = p.match;
        m.line = line;
        m.column = h.start - lineStart;
        m.length = h.length;
        m.matched = text.mid(h.start, h.length);
        m.replacement = newName;
        qsizetype lineEnd = h.start + h.length;
        while (lineEnd < text.size() && !isBreak(text[lineEnd])) ++lineEnd;
        // Up to kContextChars on each side, clipped to the place's line.
        qsizetype from = qMax(lineStart, h.start - kContextChars);
        qsizetype to = qMin(lineEnd, h.start + h.length + kContextChars);
        // Never half a surrogate pair at either edge.
        if (from > lineStart && text[from].isLowSurrogate()) --from;
        if (to < lineEnd && text[to - 1].isHighSurrogate()) ++to;
        m.context = text.mid(from, to - from);
        m.contextAt = h.start - from;
        const bool overlaps = k < kept.size() && kept[k].start < h.start + h.length;
        // Marked: the marks show exactly this span as this very name.
        const bool marked = overlaps && kept[k].start == h.start && kept[k].length == h.length && kept[k].name == word;
        // The only branch that leaves offered as Match sets it; a note is added only when the text
        // writes the name another way, such as 林遠.
        if (marked && owner == card) {
            if (m.matched != oldName) m.note = QStringLiteral("写作“%1”").arg(m.matched);
        } else if (marked) {
            m.offered = false;
            m.note = QStringLiteral("这里标为同名的设定卡“%1”").arg(cardLabel(cards.value(owner)));
        } else if (overlaps) {
            m.offered = false;
            const QString longer = text.mid(kept[k].start, kept[k].length);
            m.note = kept[k].card == card ? QStringLiteral("在本卡的别名“%1”里").arg(longer)
                                          : QStringLiteral("在“%1”里，那是设定卡“%2”的名字")
                                                .arg(longer, cardLabel(cards.value(kept[k].card)));
        } else {
            m.offered = false;
            m.note = QStringLiteral("不是标出的名字");
        }
        out.append(std::move(p));
    }
    return out;
}
} // namespace

QList<Match> CardRename::places(const QString& text) const
{
    QList<Match> out;
    for (Placed& p : placesIn(text, *m_index, m_cards, m_card, m_oldName, m_newName)) out.append(std::move(p.match));
    return out;
}

// Each chapter ends up left out, read or unreadable; sum.searched counts read and unreadable ones
// alike.
QList<ChapterHits> CardRename::preview(const QList<Works::ChapterRef>& chapters, SearchSummary* summary) const
{
    QList<ChapterHits> out;
    SearchSummary sum;
    for (int i = 0; i < chapters.size(); ++i) {
        ChapterHits hits;
        hits.index = i;
        hits.chapter = chapters[i];
        QString why;
        if (!hits.chapter.leftOut.isEmpty()) {
            hits.leftOut = true;
            hits.error = hits.chapter.leftOut;
            ++sum.leftOut;
        } else if (const std::optional<ChapterText> decoded = ChapterFile::read(hits.chapter.path, &why)) {
            ++sum.searched;
            hits.encoding = decoded->encoding;
            hits.matches = places(decoded->text);
            hits.count = int(hits.matches.size());
            // A chapter read with no place is not listed; left-out and unreadable chapters are.
            if (hits.count == 0) continue;
            // Only offered places would be written, so only they are flagged when the new name
            // doesn't fit the chapter's encoding.
            const bool fits = fitsEncoding(m_newName, hits.encoding);
            for (Match& m : hits.matches)
                if (m.offered && !fits) {
                    m.beyondEncoding = true;
                    ++hits.beyondEncoding;
                }
            sum.matches += hits.count;
            sum.beyondEncoding += hits.beyondEncoding;
            ++sum.chapters;
        } else {
            hits.error = why;
            ++sum.searched;
            ++sum.unreadable;
        }
        out.append(std::move(hits));
    }
    if (summary) *summary = sum;
    return out;
}

QList<ChapterHits> CardRename::previewBook(const AppFolder& folder, SearchSummary* summary) const
{
    QList<Works::ChapterRef> chapters = Cards::chaptersOf(folder, m_book);
    // Named as the book search names them.
    for (Works::ChapterRef& chapter : chapters) chapter.title = m_book + QLatin1Char('\\') + chapter.title;
    return preview(chapters, summary);
}

std::function<std::optional<QString>(const QString&, const ChapterHits&, const QSet<std::pair<int, qsizetype>>&, int*)>
CardRename::replacer() const
{
    // Captures a copy of this object, so the function outlives it; the index is shared, not
    // rebuilt.
    return [rename = *this](const QString& text, const ChapterHits& expected,
                            const QSet<std::pair<int, qsizetype>>& skipped,
                            int* replaced) { return rename.replace(text, expected, skipped, replaced); };
}

std::optional<QString> CardRename::replace(const QString& text, const ChapterHits& expected,
                                           const QSet<std::pair<int, qsizetype>>& skipped, int* replaced) const
{
    const QList<Placed> now = placesIn(text, *m_index, m_cards, m_card, m_oldName, m_newName);
    // A change in count, line, column, length or offered since the preview means nullopt, and
    // nothing is written.
    if (now.size() != expected.matches.size()) return std::nullopt;
    for (qsizetype i = 0; i < now.size(); ++i) {
        const Match& a = now[i].match;
        const Match& b = expected.matches[i];
        if (a.line != b.line || a.column != b.column || a.length != b.length || a.offered != b.offered)
            return std::nullopt;
    }
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    int changed = 0;
    // Offered places are each one of find's names, which never overlap, so copied never passes
    // p.start.
    for (const Placed& p : now) {
        if (!p.match.offered || skipped.contains({p.match.line, p.match.column})) continue;
        out += QStringView(text).mid(copied, p.start - copied);
        out += m_newName;
        copied = p.start + p.match.length;
        ++changed;
    }
    out += QStringView(text).mid(copied);
    if (replaced) *replaced = changed;
    return out;
}
