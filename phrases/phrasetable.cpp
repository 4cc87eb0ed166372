/*
 * Rows are appended to m_rows and indexed by typ in m_byTyp, whose lists hold live row numbers in
 * ascending order. Filtered moves, finds and positioning search those lists, while unfiltered ones
 * walk m_rows and skip removed rows. Removal marks a row and drops it from its index, so row
 * numbers stay fixed.
 */
#include "phrases/phrasetable.h"

#include <algorithm>

void PhraseTable::addNew(qint32 typ, const QString& dat)
{
    const int row = int(m_rows.size());
    m_rows.push_back(Row{typ, false, dat});
    m_byTyp[typ].push_back(row); // rows only grow at the end, so the list stays sorted
    m_cur = row;
}

void PhraseTable::reserve(std::size_t rows) { m_rows.reserve(rows); }

const std::vector<int>* PhraseTable::rowsOf(qint32 typ) const
{
    const auto it = m_byTyp.find(typ);
    // An emptied category counts as absent, so callers never take front() of an empty list.
    return it == m_byTyp.end() || it->second.empty() ? nullptr : &it->second;
}

int PhraseTable::nextLiveRow(int from) const
{
    for (int r = from; r < int(m_rows.size()); ++r)
        if (!m_rows[std::size_t(r)].removed) return r;
    return kEnd;
}

void PhraseTable::moveFirst()
{
    if (m_filter) {
        const auto* rows = rowsOf(*m_filter);
        m_cur = rows ? rows->front() : kEnd;
    } else {
        m_cur = nextLiveRow(0);
    }
}

void PhraseTable::moveNext()
{
    if (m_cur == kEnd) return;
    if (m_filter) {
        const auto* rows = rowsOf(*m_filter);
        if (!rows) {
            m_cur = kEnd;
            return;
        }
        // upper_bound works even when m_cur has left the list: with rows {2, 7, 9} and m_cur 7,
        // the next row is 9.
        const auto it = std::upper_bound(rows->begin(), rows->end(), m_cur);
        m_cur = it == rows->end() ? kEnd : *it;
    } else {
        m_cur = nextLiveRow(m_cur + 1);
    }
}

bool PhraseTable::find(qint32 typ)
{
    if (m_cur == kEnd) return false;
    // With the filter on another category, no row of typ is visible, so the search goes to the
    // end.
    const auto* rows = (m_filter && *m_filter != typ) ? nullptr : rowsOf(typ);
    if (!rows) {
        m_cur = kEnd;
        return false;
    }
    // lower_bound counts the current row itself: with rows {2, 7, 9} and m_cur 5 the match is 7,
    // and with m_cur 10 there is none.
    const auto it = std::lower_bound(rows->begin(), rows->end(), m_cur);
    m_cur = it == rows->end() ? kEnd : *it;
    return m_cur != kEnd;
}

void PhraseTable::setFilter(qint32 typ)
{
    m_filter = typ;
    moveFirst();
}

void PhraseTable::clearFilter()
{
    m_filter.reset();
    moveFirst();
}

QString PhraseTable::filterText() const { return m_filter ? QStringLiteral("typ=%1").arg(*m_filter) : QString(); }

bool PhraseTable::setAbsolutePosition(int p)
{
    if (p < 1) return false;
    if (m_filter) {
        const auto* rows = rowsOf(*m_filter);
        if (!rows || p > int(rows->size())) return false;
        m_cur = (*rows)[std::size_t(p - 1)];
        return true;
    }
    if (p > rowCount()) return false;
    // Without removals, live row p is row p - 1; otherwise the loop counts live rows.
    if (m_removed == 0) {
        m_cur = p - 1;
        return true;
    }
    int seen = 0;
    for (int r = 0; r < int(m_rows.size()); ++r) {
        if (!m_rows[std::size_t(r)].removed && ++seen == p) {
            m_cur = r;
            return true;
        }
    }
    return false;
}

void PhraseTable::deleteCurrent()
{
    if (!onLiveRow()) return;
    Row& row = m_rows[std::size_t(m_cur)];
    auto& rows = m_byTyp[row.typ];
    const auto it = std::lower_bound(rows.begin(), rows.end(), m_cur);
    // The row leaves its category's index but stays in m_rows, so every other row number stays
    // valid.
    if (it != rows.end() && *it == m_cur) rows.erase(it);
    row.removed = true;
    row.dat = QString();
    ++m_removed;
}

qint32 PhraseTable::typ() const { return onLiveRow() ? m_rows[std::size_t(m_cur)].typ : 0; }

QString PhraseTable::dat() const { return onLiveRow() ? m_rows[std::size_t(m_cur)].dat : QString(); }

void PhraseTable::setDat(const QString& dat)
{
    if (onLiveRow()) m_rows[std::size_t(m_cur)].dat = dat;
}

int PhraseTable::recordCount() const
{
    if (m_filter) {
        const auto* rows = rowsOf(*m_filter);
        return rows ? int(rows->size()) : 0;
    }
    return rowCount();
}

int PhraseTable::categoryCount(qint32 typ) const
{
    const auto* rows = rowsOf(typ);
    return rows ? int(rows->size()) : 0;
}

QString PhraseTable::categoryDat(qint32 typ, int i) const
{
    const auto* rows = rowsOf(typ);
    if (!rows || i < 0 || i >= int(rows->size())) return QString();
    return m_rows[std::size_t((*rows)[std::size_t(i)])].dat;
}

std::optional<QString> takeNextEntry(PhraseTable& table, qint32 k)
{
    // Two rounds at most: a search that fails from the first row would fail forever.
    for (int round = 0; round < 2; ++round) {
        // At the end the search restarts from the first visible row. Otherwise it starts at the
        // current row, and a miss leaves the position at the end, so the second round starts from
        // the first row.
        const bool fromFirst = table.eof();
        if (fromFirst) table.moveFirst();
        if (table.find(k)) {
            QString dat = table.dat();
            // Moving past the taken row makes the next choice of k yield the following entry.
            table.moveNext();
            return dat;
        }
        if (fromFirst) break;
    }
    return std::nullopt;
}
