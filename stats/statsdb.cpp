#include "stats/statsdb.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <type_traits>
#include <utility>

namespace {
// SQLite's primary result codes, as the driver reports them.
enum SqliteCode {
    Busy = 5,
    Locked = 6,
    ReadOnly = 8,
    IoError = 10,
    Corrupt = 11,
    Full = 13,
    CantOpen = 14,
    NotADb = 26
};

int primaryCode(const QSqlError& error) { return error.nativeErrorCode().toInt() & 0xff; }

QString reasonFor(const QSqlError& error)
{
    switch (primaryCode(error)) {
    case Busy:
    case Locked: return QStringLiteral("统计数据库被别的程序占用");
    case ReadOnly: return QStringLiteral("统计数据库是只读的");
    case Full: return QStringLiteral("磁盘已满，统计数据库写不进去");
    case CantOpen: return QStringLiteral("统计数据库打不开");
    case Corrupt:
    case NotADb: return QStringLiteral("统计数据库已损坏");
    default: return QStringLiteral("统计数据库出错（%1）").arg(error.text());
    }
}

bool isCorrupt(const QSqlError& error)
{
    const int code = primaryCode(error);
    return code == Corrupt || code == NotADb;
}

std::atomic<int> g_connections{0};
} // namespace

StatsDb::StatsDb(const QString& filePath, std::function<void(const QString&)> onPause)
    : m_file(filePath), m_connection(QStringLiteral("stats-%1").arg(++g_connections)), m_onPause(std::move(onPause))
{
    if (open()) return;
    if (m_paused) return;
    startAfresh();
}

void StatsDb::startAfresh()
{
    // Corrupt: the file is kept aside (its daily rows may still be read by hand) and a fresh one made;
    // the cache fills again from the files.
    {
        QSqlDatabase::database(m_connection, false).close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_setAside =
        m_file
        + QStringLiteral(".损坏-%1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const bool moved = QFile::rename(m_file, m_setAside);
    QFile::remove(m_file + QStringLiteral("-wal"));
    QFile::remove(m_file + QStringLiteral("-shm"));
    if (!moved) {
        m_setAside.clear();
        pause(QStringLiteral("统计数据库已损坏，也无法移开"));
        return;
    }
    if (open()) {
        if (m_onPause)
            m_onPause(QStringLiteral("统计数据库已损坏，已另存为“%1”，字数从文件重新统计。")
                          .arg(QFileInfo(m_setAside).fileName()));
        return;
    }
    if (!m_paused) pause(QStringLiteral("统计数据库已损坏"));
}

StatsDb::~StatsDb()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// False without pausing: the file is corrupt.
bool StatsDb::open()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_file);
    // A lock held elsewhere is waited for only briefly: the author's keystrokes come first.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
    if (!db.open()) {
        pause(reasonFor(db.lastError()));
        return true;
    }
    QSqlQuery q(db);
    auto fails = [&](const QString& sql) {
        if (q.exec(sql)) return false;
        if (isCorrupt(q.lastError())) return true;
        pause(reasonFor(q.lastError()));
        return true;
    };
    // A file that is no database fails here; damage inside one is found by the check that comes
    // with the first read of the cache (readCounts), off the window's thread.
    if (fails(QStringLiteral("PRAGMA journal_mode=WAL"))) return m_paused;
    if (fails(QStringLiteral("PRAGMA synchronous=NORMAL"))) return m_paused;
    const char* const schema[] = {
        "CREATE TABLE IF NOT EXISTS chapter_count (path TEXT PRIMARY KEY, size INTEGER NOT NULL, "
        "mtime INTEGER NOT NULL, zi INTEGER NOT NULL, hanzi INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS daily (day TEXT NOT NULL, book TEXT NOT NULL, added INTEGER NOT NULL DEFAULT 0, "
        "removed INTEGER NOT NULL DEFAULT 0, active_seconds INTEGER NOT NULL DEFAULT 0, total INTEGER NOT NULL DEFAULT "
        "-1, PRIMARY KEY (day, book))",
        "CREATE TABLE IF NOT EXISTS setting (key TEXT PRIMARY KEY, value TEXT)",
    };
    for (const char* sql : schema)
        if (fails(QString::fromUtf8(sql))) return m_paused;
    return true;
}

void StatsDb::pause(const QString& reason)
{
    if (m_paused) return;
    m_paused = true;
    m_reason = reason;
    qWarning("stats: %s", qUtf8Printable(reason));
    if (m_onPause) m_onPause(QStringLiteral("%1，统计已暂停；写作和保存不受影响。").arg(reason));
}

bool StatsDb::exec(QSqlQuery& q)
{
    if (q.exec()) return true;
    failed(q.lastError());
    return false;
}

bool StatsDb::exec(const QString& sql)
{
    if (m_paused || m_damaged) return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (q.exec(sql)) return true;
    failed(q.lastError());
    return false;
}

void StatsDb::failed(const QSqlError& error)
{
    // Damage is dealt with once the operation's queries are gone (guarded); anything else pauses.
    if (isCorrupt(error)) m_damaged = true;
    else pause(reasonFor(error));
}

bool StatsDb::recoverFromDamage()
{
    if (!std::exchange(m_damaged, false) || m_paused) return false;
    // A file made fresh this run and damaged again: something keeps breaking it; stop for the run.
    if (!m_setAside.isEmpty()) {
        pause(QStringLiteral("统计数据库又损坏了"));
        return false;
    }
    startAfresh();
    return !m_paused;
}

template <typename Operation> auto StatsDb::guarded(Operation operation) -> decltype(operation())
{
    if constexpr (std::is_void_v<decltype(operation())>) {
        operation();
        if (recoverFromDamage()) {
            operation();
            recoverFromDamage();
        }
    } else {
        auto result = operation();
        if (recoverFromDamage()) {
            result = operation();
            recoverFromDamage();
        }
        return result;
    }
}

QHash<QString, CachedCount> StatsDb::cachedCounts()
{
    return guarded([this] { return readCounts(); });
}

QHash<QString, CachedCount> StatsDb::readCounts()
{
    QHash<QString, CachedCount> out;
    if (m_paused) return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT path, size, mtime, zi, hanzi FROM chapter_count"));
    if (!exec(q)) return out;
    while (q.next())
        out.insert(q.value(0).toString(), CachedCount{q.value(1).toLongLong(), q.value(2).toLongLong(),
                                                      q.value(3).toLongLong(), q.value(4).toLongLong()});
    return out;
}

void StatsDb::damageFound()
{
    if (m_paused || !m_setAside.isEmpty()) return;
    startAfresh();
}

void StatsDb::storeCounts(const QList<QPair<QString, CachedCount>>& rows)
{
    guarded([&] { writeCounts(rows); });
}

void StatsDb::writeCounts(const QList<QPair<QString, CachedCount>>& rows)
{
    if (m_paused || rows.isEmpty()) return;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!exec(QStringLiteral("BEGIN"))) return;
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("INSERT OR REPLACE INTO chapter_count (path, size, mtime, zi, hanzi) VALUES (?, ?, ?, ?, ?)"));
    for (const auto& [path, c] : rows) {
        q.addBindValue(path);
        q.addBindValue(c.size);
        q.addBindValue(c.mtimeNs);
        q.addBindValue(c.zi);
        q.addBindValue(c.hanzi);
        if (!exec(q)) {
            db.rollback();
            return;
        }
    }
    exec(QStringLiteral("COMMIT"));
}

void StatsDb::forgetCount(const QString& path)
{
    guarded([&] { forgetOne(path); });
}

void StatsDb::forgetOne(const QString& path)
{
    if (m_paused) return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM chapter_count WHERE path = ?"));
    q.addBindValue(path);
    exec(q);
}

void StatsDb::renameEntry(const QString& oldPath, const QString& newPath, bool isChapter)
{
    guarded([&] { moveEntry(oldPath, newPath, isChapter); });
}

void StatsDb::moveEntry(const QString& oldPath, const QString& newPath, bool isChapter)
{
    if (m_paused) return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (isChapter) {
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO chapter_count SELECT ?, size, mtime, zi, hanzi FROM "
                                 "chapter_count WHERE path = ?"));
        q.addBindValue(newPath);
        q.addBindValue(oldPath);
        if (exec(q)) forgetOne(oldPath);
        return;
    }
    // Every chapter below the folder; substr keeps the match exact where LIKE would read % and _.
    const QString prefix = oldPath + QLatin1Char('/');
    q.prepare(
        QStringLiteral("UPDATE OR REPLACE chapter_count SET path = ? || substr(path, ?) WHERE substr(path, 1, ?) = ?"));
    q.addBindValue(newPath + QLatin1Char('/'));
    q.addBindValue(prefix.size() + 1);
    q.addBindValue(prefix.size());
    q.addBindValue(prefix);
    exec(q);
}

void StatsDb::deleteEntry(const QString& path, bool isChapter)
{
    guarded([&] { dropEntry(path, isChapter); });
}

void StatsDb::dropEntry(const QString& path, bool isChapter)
{
    if (m_paused) return;
    if (isChapter) {
        forgetOne(path);
        return;
    }
    const QString prefix = path + QLatin1Char('/');
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM chapter_count WHERE substr(path, 1, ?) = ?"));
    q.addBindValue(prefix.size());
    q.addBindValue(prefix);
    exec(q);
}

void StatsDb::renameBook(const QString& oldBook, const QString& newBook)
{
    guarded([&] { moveBook(oldBook, newBook); });
}

void StatsDb::moveBook(const QString& oldBook, const QString& newBook)
{
    if (m_paused) return;
    // Rows of the new name on a day the old one also has are added together.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!exec(QStringLiteral("BEGIN"))) return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO daily (day, book, added, removed, active_seconds, total) SELECT day, ?, added, removed, "
        "active_seconds, total FROM daily WHERE book = ? ON CONFLICT (day, book) DO UPDATE SET added = added + "
        "excluded.added, removed = removed + excluded.removed, active_seconds = active_seconds + "
        "excluded.active_seconds, total = max(total, excluded.total)"));
    q.addBindValue(newBook);
    q.addBindValue(oldBook);
    if (!exec(q)) {
        db.rollback();
        return;
    }
    QSqlQuery d(db);
    d.prepare(QStringLiteral("DELETE FROM daily WHERE book = ?"));
    d.addBindValue(oldBook);
    if (!exec(d)) {
        db.rollback();
        return;
    }
    exec(QStringLiteral("COMMIT"));
}

QList<DayRow> StatsDb::days(QDate from)
{
    return guarded([&] { return readDays(from); });
}

QList<DayRow> StatsDb::readDays(QDate from)
{
    QList<DayRow> out;
    if (m_paused) return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT day, book, added, removed, active_seconds, total FROM daily WHERE day >= ? "
                             "ORDER BY day, book"));
    q.addBindValue(from.isValid() ? from.toString(Qt::ISODate) : QStringLiteral("0000"));
    if (!exec(q)) return out;
    while (q.next()) {
        DayRow r;
        r.day = QDate::fromString(q.value(0).toString(), Qt::ISODate);
        r.book = q.value(1).toString();
        r.added = q.value(2).toLongLong();
        r.removed = q.value(3).toLongLong();
        r.activeSeconds = q.value(4).toLongLong();
        r.total = q.value(5).toLongLong();
        if (r.day.isValid()) out.append(r);
    }
    return out;
}

void StatsDb::addToDay(const DayRow& row)
{
    guarded([&] { writeDay(row); });
}

void StatsDb::writeDay(const DayRow& row)
{
    if (m_paused || !row.day.isValid()) return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral(
        "INSERT INTO daily (day, book, added, removed, active_seconds, total) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT "
        "(day, book) DO UPDATE SET added = added + excluded.added, removed = removed + excluded.removed, "
        "active_seconds = active_seconds + excluded.active_seconds, total = CASE WHEN excluded.total >= 0 THEN "
        "excluded.total ELSE total END"));
    q.addBindValue(row.day.toString(Qt::ISODate));
    q.addBindValue(row.book.isNull() ? QStringLiteral("") : row.book); // a null string would be NULL
    q.addBindValue(row.added);
    q.addBindValue(row.removed);
    q.addBindValue(row.activeSeconds);
    q.addBindValue(row.total);
    exec(q);
}

QString StatsDb::setting(const QString& key)
{
    return guarded([&] { return readSetting(key); });
}

QString StatsDb::readSetting(const QString& key)
{
    if (m_paused) return {};
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT value FROM setting WHERE key = ?"));
    q.addBindValue(key);
    if (!exec(q) || !q.next()) return {};
    return q.value(0).toString();
}

void StatsDb::setSetting(const QString& key, const QString& value)
{
    guarded([&] { writeSetting(key, value); });
}

void StatsDb::writeSetting(const QString& key, const QString& value)
{
    if (m_paused) return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO setting (key, value) VALUES (?, ?)"));
    q.addBindValue(key);
    q.addBindValue(value);
    exec(q);
}

int StatsDb::goal() { return qMax(0, setting(QStringLiteral("goal")).toInt()); }
void StatsDb::setGoal(int goal) { setSetting(QStringLiteral("goal"), QString::number(qMax(0, goal))); }
bool StatsDb::hanziOnly() { return setting(QStringLiteral("hanziOnly")) == QLatin1String("1"); }
void StatsDb::setHanziOnly(bool on)
{
    setSetting(QStringLiteral("hanziOnly"), on ? QStringLiteral("1") : QStringLiteral("0"));
}
