#pragma once
// PhraseTable: the in-memory record table of the phrase library. Rows (typ, dat) in append order,
// one current position shared by all users, and an optional filter "typ=<n>" that hides the rows
// of every other category. It owns its rows and a per-category index of row numbers, so that a
// filter, a find or a positioning costs a binary search instead of a scan of the whole library.
#include <QString>
#include <QtGlobal>

#include <optional>
#include <unordered_map>
#include <vector>

class PhraseTable {
public:
    PhraseTable() = default;

    // Appends a row after the last row; it becomes the current row (even when the filter hides it).
    void addNew(qint32 typ, const QString& dat);
    void reserve(std::size_t rows);

    // True when the position is past the last visible row (or no row is visible).
    bool eof() const { return m_cur == kEnd; }
    // To the first visible row, or the end when none is visible.
    void moveFirst();
    // To the next visible row, or the end after the last one. At the end it stays there.
    void moveNext();
    // Searches the visible rows from the current row, that row included, for typ == k. A match
    // becomes current; without one the position is the end. Returns whether a row was found.
    bool find(qint32 typ);

    // Filter "typ=<n>" or none; either way the first visible row becomes current.
    void setFilter(qint32 typ);
    void clearFilter();
    std::optional<qint32> filter() const { return m_filter; }
    // "typ=<n>", or "" without a filter.
    QString filterText() const;

    // Makes the p-th visible row (from 1) current. Out of range: nothing changes, returns false.
    bool setAbsolutePosition(int p);
    // Removes the current row. The position stays on the removed row until the next move;
    // moveNext then goes to the row after it.
    void deleteCurrent();

    // Fields of the current row: 0 and "" at the end or on a removed row.
    qint32 typ() const;
    QString dat() const;
    // Replaces the current row's dat; nothing at the end or on a removed row.
    void setDat(const QString& dat);

    // Past the last visible row, as a walk to the end leaves it.
    void moveEnd() { m_cur = kEnd; }

    // The rows of one category whatever the filter, without moving the position: how many, and
    // the dat of the i-th (from 0; "" out of range). With the filter on that category, row i
    // is visible row i + 1.
    int categoryCount(qint32 typ) const;
    QString categoryDat(qint32 typ, int i) const;

    // Number of visible rows.
    int recordCount() const;
    // Rows that are not removed, whatever the filter.
    int rowCount() const { return int(m_rows.size()) - m_removed; }

private:
    struct Row {
        qint32 typ;
        bool removed;
        QString dat;
    };
    static constexpr int kEnd = -1;

    bool onLiveRow() const { return m_cur != kEnd && !m_rows[std::size_t(m_cur)].removed; }
    // Row numbers of a category, ascending; nullptr when it has none.
    const std::vector<int>* rowsOf(qint32 typ) const;
    int nextLiveRow(int from) const;

    std::vector<Row> m_rows;
    std::unordered_map<qint32, std::vector<int>> m_byTyp;
    std::optional<qint32> m_filter;
    int m_cur = kEnd;
    int m_removed = 0;
};

// One auto-writing choice of category k: from the current row (the first row when at the end),
// the next row of k, wrapping once to the first row. Returns its dat and moves past it; nullopt
// when the table holds no visible row of k (the position is then the end).
std::optional<QString> takeNextEntry(PhraseTable& table, qint32 k);
