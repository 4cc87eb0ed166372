/*
 * Keeps the writing per day and book in m_pending until flush() adds it to the database, and
 * answers today's figures as the stored part plus what is pending. loadDay keeps the stored part
 * of one day and reads it again only when the day changes; flush adds each row it writes to that
 * stored part, so the database is not read again. Active time is gathered in milliseconds between
 * records, written as whole seconds, and the rest is kept per key in m_carryMs for the next flush
 * and for today's total.
 */
#include "stats/writinglog.h"

WritingLog::WritingLog(StatsDb* db, Clock clock) : m_db(db), m_clock(std::move(clock))
{
    // With no clock given, local time is used, so the date keys follow the local calendar.
    if (!m_clock) m_clock = [] { return QDateTime::currentDateTime(); };
}

void WritingLog::loadDay(QDate day) const
{
    if (m_storedDay == day) return;
    m_storedDay = day;
    m_storedNet = 0;
    m_storedActive = 0;
    if (!m_db) return;
    for (const DayRow& r : m_db->days(day)) {
        // Rows of other days that the query returns are skipped; only the day asked for is summed.
        if (r.day != day) continue;
        m_storedNet += r.added - r.removed;
        m_storedActive += r.activeSeconds;
    }
}

void WritingLog::record(const QString& book, qint64 delta)
{
    const QDateTime now = m_clock();
    Pending& p = m_pending[Key{now.date(), book}];
    // A negative delta is added to removed as a positive amount: -30 makes removed grow by 30. A
    // zero delta changes neither.
    if (delta > 0) p.added += delta;
    else p.removed -= delta;
    if (m_lastActivity.isValid()) {
        const qint64 gap = m_lastActivity.msecsTo(now);
        // The gap since the previous record counts toward the current key: records 40 s apart add
        // 40000 ms, and a gap of six minutes adds nothing. A clock that went back gives a negative
        // gap, which is also dropped.
        if (gap > 0 && gap <= kPauseMs) p.activeMs += gap;
    }
    m_lastActivity = now;
}

void WritingLog::setBookTotal(const QString& book, qint64 total)
{
    // Creates today's pending row for the book if there is none, so a total can be flushed with no
    // words recorded.
    m_pending[Key{m_clock().date(), book}].total = total;
}

qint64 WritingLog::todayNet() const
{
    const QDate today = m_clock().date();
    loadDay(today);
    qint64 net = m_storedNet;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        if (it.key().day == today) net += it->added - it->removed;
    return net;
}

qint64 WritingLog::todayActiveSeconds() const
{
    const QDate today = m_clock().date();
    loadDay(today);
    // Stored seconds, pending milliseconds and carried remainders are added before dividing, so
    // 600 ms pending plus 700 ms carried make one more second.
    qint64 ms = m_storedActive * 1000;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        if (it.key().day == today) ms += it->activeMs;
    for (auto it = m_carryMs.cbegin(); it != m_carryMs.cend(); ++it)
        if (it.key().day == today) ms += *it;
    return ms / 1000;
}

qint64 WritingLog::speedPerHour() const
{
    const qint64 seconds = todayActiveSeconds();
    if (seconds < 60) return -1;
    // For example 500 net over 1800 s gives 500 × 3600 / 1800 = 1000 per hour; a net loss gives a
    // negative speed.
    return todayNet() * 3600 / seconds;
}

void WritingLog::flush()
{
    if (!m_db || m_db->isPaused()) return;
    const QDate today = m_clock().date();
    loadDay(today);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // Milliseconds carried from the last flush join this one: 2500 pending plus 700 carried
        // write 3 seconds and carry 200.
        const qint64 ms = it->activeMs + m_carryMs.value(it.key());
        DayRow row;
        row.day = it.key().day;
        row.book = it.key().book;
        row.added = it->added;
        row.removed = it->removed;
        row.activeSeconds = ms / 1000;
        row.total = it->total;
        m_db->addToDay(row);
        // Paused: what is left stays in memory for the rest of the run.
        if (m_db->isPaused()) return;
        m_carryMs.insert(it.key(), ms % 1000);
        // Today's rows also go into the stored figures, so todayNet stays right after the pending
        // row is erased.
        if (row.day == today) {
            m_storedNet += row.added - row.removed;
            m_storedActive += row.activeSeconds;
        }
        it = m_pending.erase(it);
    }
}

QList<DayRow> WritingLog::days(QDate from) const
{
    QList<DayRow> rows = m_db ? m_db->days(from) : QList<DayRow>{};
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (from.isValid() && it.key().day < from) continue;
        // Relies on the database rows being ordered by day. A missing row is inserted after the
        // rows of the same day, which keeps that order.
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const DayRow& r) { return r.day == it.key().day && r.book == it.key().book; });
        if (row == rows.end()) {
            DayRow r;
            r.day = it.key().day;
            r.book = it.key().book;
            row = rows.insert(std::upper_bound(rows.begin(), rows.end(), r,
                                               [](const DayRow& a, const DayRow& b) { return a.day < b.day; }),
                              r);
        }
        row->added += it->added;
        row->removed += it->removed;
        // Only whole seconds of pending time are shown here; carried remainders are left out.
        row->activeSeconds += it->activeMs / 1000;
        // A total of -1 means none was set, so the database's total stays.
        if (it->total >= 0) row->total = it->total;
    }
    return rows;
}

qint64 dailyPaceOf(const QList<DayRow>& rows, const QString& book, QDate today, int days)
{
    // With days = 7, the window starts six days before today and includes today.
    const QDate from = today.addDays(1 - days);
    QDate first;
    qint64 net = 0;
    for (const DayRow& r : rows) {
        if (r.book != book || r.day < from || r.day > today) continue;
        if (!first.isValid() || r.day < first) first = r.day;
        net += r.added - r.removed;
    }
    if (!first.isValid() || net <= 0) return 0;
    // The divisor runs from the first day with a row to today inclusive: a first row three days
    // ago gives net / 4.
    return net / (first.daysTo(today) + 1);
}
