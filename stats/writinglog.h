#pragma once
// The day's writing as it happens: net 字数 per day and book, and the active time (a pause over five
// minutes is not counted). Kept in memory and added to the database in batches, so a keystroke never
// waits for a disk; the time comes from a clock the caller gives, so tests set it.
#include "stats/statsdb.h"

#include <QDateTime>
#include <QHash>

#include <functional>

// The net 字 a day written in book ("Book/长篇") over the `days` days up to today, counted from the
// first of those days with a row of the book (a log younger than that is not averaged over days
// before it); 0 when nothing was written.
qint64 dailyPaceOf(const QList<DayRow>& rows, const QString& book, QDate today, int days);

class WritingLog {
public:
    using Clock = std::function<QDateTime()>;
    // A pause longer than this is not writing time.
    static constexpr qint64 kPauseMs = 5 * 60 * 1000;

    // db may be paused or null: the log then lasts as long as the run.
    WritingLog(StatsDb* db, Clock clock);

    // delta 字 written (negative: taken out) in book, now.
    void record(const QString& book, qint64 delta);
    // The book's whole 字数 now, kept with today's row.
    void setBookTotal(const QString& book, qint64 total);

    // Today by the clock, over all books.
    qint64 todayNet() const;
    qint64 todayActiveSeconds() const;
    // 字 per hour of active time today; -1 while there is too little time to tell.
    qint64 speedPerHour() const;

    // Adds what is pending to the database.
    void flush();
    // Rows of the database with what is pending added, oldest first (every day when from is invalid).
    QList<DayRow> days(QDate from = {}) const;

    QDateTime now() const { return m_clock(); }
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    struct Key {
        QDate day;
        QString book;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.day, k.book); }
    struct Pending {
        qint64 added = 0;
        qint64 removed = 0;
        qint64 activeMs = 0;
        qint64 total = -1;
    };
    void loadDay(QDate day) const;

    StatsDb* m_db;
    Clock m_clock;
    QHash<Key, Pending> m_pending;
    // The day's figures already in the database, read once per day.
    mutable QDate m_storedDay;
    mutable qint64 m_storedNet = 0;
    mutable qint64 m_storedActive = 0;
    QDateTime m_lastActivity;
    // Active milliseconds flushed as whole seconds; the rest waits for the next flush.
    QHash<Key, qint64> m_carryMs;
};
