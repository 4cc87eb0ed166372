/*
 * Keeps writing statistics in a SQLite file through one named Qt connection per instance: cached
 * chapter counts, figures per day and book, settings, room stays and other computers' days. Each
 * public call wraps a private operation in guarded. If any query in that operation reported
 * corruption through failed, guarded closes the connection, sets the file aside, opens a fresh
 * file and runs the operation once more. Any other error goes through pause, and from then on each
 * operation returns early, so reads come back empty or zero for the rest of the run. The
 * constructor calls open, and falls back to startAfresh when the file is damaged.
 */
#include "stats/statsdb.h"

#include "db/sqlite.h"
#include "stats/countcache.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <type_traits>
#include <utility>

namespace {
// Passed to db::describe with each error, so the reason built for the user names this database.
const QString kName = QStringLiteral("统计数据库");

// Counts across all instances, so each StatsDb gets its own connection name (stats-1, stats-2,
// ...). Qt keeps connections by name, and the destructor closes by name, so two objects sharing a
// name would close each other's connection.
std::atomic<int> g_connections{0};
} // namespace

// The connection name comes from a pre-increment, so the first instance is stats-1. m_paths gets
// the file's folder, against which chapter paths are stored relative.
StatsDb::StatsDb(const QString& filePath, std::function<void(const QString&)> onPause)
    : m_file(filePath), m_paths(QFileInfo(filePath).absolutePath()),
      m_connection(QStringLiteral("stats-%1").arg(++g_connections)), m_onPause(std::move(onPause))
{
    // A file found corrupt at opening is set aside at once. A file that could not be opened at all
    // has already paused inside open.
    if (open() == Opened::Damaged) startAfresh();
}

void StatsDb::startAfresh()
{
    // Corrupt: the file is kept aside (its daily rows may still be read by hand) and a fresh one made;
    // the cache fills again from the files.
    db::closeConnection(m_connection);
    // The connection is closed first so that no handle holds the file while it is moved. An empty
    // result means the move failed. With the damaged file still in place, the only option left is
    // to pause.
    m_setAside = db::setAside(m_file);
    if (m_setAside.isEmpty()) {
        pause(QStringLiteral("统计数据库已损坏，也无法移开"));
        return;
    }
    // The second open decides what happens. Ready reports where the old file went through onPause
    // but leaves m_paused false, so statistics carry on. Damaged again means even a fresh file is
    // unusable, so it pauses. Paused has already been reported inside open.
    switch (open()) {
    case Opened::Ready:
        if (m_onPause)
            m_onPause(QStringLiteral("统计数据库已损坏，已另存为“%1”，字数从文件重新统计。")
                          .arg(QFileInfo(m_setAside).fileName()));
        return;
    case Opened::Damaged: pause(QStringLiteral("统计数据库已损坏")); return;
    case Opened::Paused: return;
    }
}

// The named connection is closed together with the object. The name is not reused, because the
// counter only grows.
StatsDb::~StatsDb() { db::closeConnection(m_connection); }

std::vector<db::Step> StatsDb::migrations() const
{
    // The steps are listed in the order they were added, and new steps go at the end. Each step
    // returns whether all its statements succeeded, and && stops at the first failure, so open
    // gets that failure's error to classify.
    return {
        // The tables as the first version made them.
        [](QSqlQuery& q) {
            return q.exec(QStringLiteral(
                       "CREATE TABLE IF NOT EXISTS chapter_count (path TEXT PRIMARY KEY, size INTEGER NOT NULL, "
                       "mtime INTEGER NOT NULL, zi INTEGER NOT NULL, hanzi INTEGER NOT NULL)"))
                   && q.exec(QStringLiteral(
                       "CREATE TABLE IF NOT EXISTS daily (day TEXT NOT NULL, book TEXT NOT NULL, added INTEGER NOT "
                       "NULL DEFAULT 0, removed INTEGER NOT NULL DEFAULT 0, active_seconds INTEGER NOT NULL DEFAULT "
                       "0, total INTEGER NOT NULL DEFAULT -1, PRIMARY KEY (day, book))"))
                   && q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS setting (key TEXT PRIMARY KEY, value TEXT)"));
        },
        // Chapter paths relative to the application folder, so a moved folder keeps its counts.
        [root = m_paths.root()](QSqlQuery& q) {
            // belowBounds gives a low and a high key for paths below root. low is bound first, so
            // that substr drops its length from the front. It is then bound again, with high, for
            // the range of belowSql. UPDATE OR REPLACE lets a stripped path that is already
            // present as a relative row overwrite that row instead of failing the primary key.
            const auto [low, high] = db::belowBounds(root);
            q.prepare(QStringLiteral("UPDATE OR REPLACE chapter_count SET path = substr(path, length(?) + 1) WHERE ")
                      + db::belowSql(QStringLiteral("path")));
            q.addBindValue(low);
            q.addBindValue(low);
            q.addBindValue(high);
            return q.exec();
        },
        // Stays in 小黑屋.
        [](QSqlQuery& q) {
            return q.exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS room_stay (id INTEGER PRIMARY KEY, start TEXT NOT NULL, goal_kind TEXT "
                "NOT NULL, goal INTEGER NOT NULL, reached INTEGER NOT NULL DEFAULT 0, left_early INTEGER NOT NULL "
                "DEFAULT 0, minutes INTEGER NOT NULL DEFAULT 0, words INTEGER NOT NULL DEFAULT 0)"));
        },
        // The days of the other computers that sync the same library, as their files on the target say.
        [](QSqlQuery& q) {
            // The key (computer, day) allows one row per computer and day. The computer's name is
            // repeated on each of its rows.
            return q.exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS other_day (computer TEXT NOT NULL, name TEXT NOT NULL, day TEXT NOT "
                "NULL, added INTEGER NOT NULL, removed INTEGER NOT NULL, active_seconds INTEGER NOT NULL, PRIMARY "
                "KEY (computer, day))"));
        },
    };
}

StatsDb::Opened StatsDb::open()
{
    QSqlError error;
    // On failure, openConnection fills error. A file that cannot even be opened pauses rather than
    // being set aside.
    if (!db::openConnection(m_connection, m_file, kBusyTimeoutMs, &error)) {
        pause(db::describe(error, kName));
        return Opened::Paused;
    }
    const QSqlDatabase conn = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(conn);
    // Runs one statement. Only on failure does the comma expression store the statement's error
    // and still yield true. Because && short-circuits, error holds the first failure.
    auto fails = [&](const QString& sql) { return !q.exec(sql) && (error = q.lastError(), true); };
    // A file that is no database fails here; damage inside one is found by the check that comes
    // with the first read of the cache (CountCache::read), off the window's thread.
    const bool ready = !fails(QStringLiteral("PRAGMA journal_mode=WAL"))
                       && !fails(QStringLiteral("PRAGMA synchronous=NORMAL"))
                       && db::migrate(conn, migrations(), &error);
    // finish releases the statement, so nothing stays active on the connection if startAfresh
    // closes it next.
    q.finish();
    if (ready) return Opened::Ready;
    // Only a corruption fault leads to setting the file aside. Any other classification pauses
    // with the described reason.
    if (db::classify(error) == db::Fault::Corrupt) return Opened::Damaged;
    pause(db::describe(error, kName));
    return Opened::Paused;
}

void StatsDb::pause(const QString& reason)
{
    // Only the first reason is kept and reported. Later failures in the same run stay silent, so
    // the user is told once.
    if (m_paused) return;
    m_paused = true;
    m_reason = reason;
    qWarning("stats: %s", qUtf8Printable(reason));
    // The callback gets the reason with a fixed note appended, while qWarning logs the bare
    // reason.
    if (m_onPause) m_onPause(QStringLiteral("%1，统计已暂停；写作和保存不受影响。").arg(reason));
}

// Runs a query that is already prepared and bound. A failure goes to failed, which either marks
// damage or pauses.
bool StatsDb::exec(QSqlQuery& q)
{
    if (q.exec()) return true;
    failed(q.lastError());
    return false;
}

bool StatsDb::exec(const QString& sql)
{
    // Refuses while paused or once damage is marked, so BEGIN, COMMIT or DELETE is not sent to a
    // file that is waiting to be set aside.
    if (m_paused || m_damaged) return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (q.exec(sql)) return true;
    failed(q.lastError());
    return false;
}

void StatsDb::failed(const QSqlError& error)
{
    // Damage is dealt with once the operation's queries are gone (guarded); anything else pauses.
    if (db::classify(error) == db::Fault::Corrupt) m_damaged = true;
    else pause(db::describe(error, kName));
}

bool StatsDb::recoverFromDamage()
{
    // std::exchange clears the flag whether or not recovery follows, so one damage report is
    // handled once. Damage that arrives while paused is dropped.
    if (!std::exchange(m_damaged, false) || m_paused) return false;
    // A file made fresh this run and damaged again: something keeps breaking it; stop for the run.
    if (!m_setAside.isEmpty()) {
        pause(QStringLiteral("统计数据库又损坏了"));
        return false;
    }
    // On success, startAfresh sets m_setAside, so a second damage in this run reaches the branch
    // above and pauses instead.
    startAfresh();
    return !m_paused;
}

// Example: a read meets corruption. recoverFromDamage sets the file aside and returns true, and
// the read runs again on the fresh file. If that run meets damage too, the second
// recoverFromDamage pauses, because a file was already set aside, and the second result (empty) is
// returned.
template <typename Operation> auto StatsDb::guarded(Operation operation) -> decltype(operation())
{
    // if constexpr separates void operations, which have no result to keep, from operations whose
    // second result replaces the first.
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
    QHash<QString, CachedCount> out;
    if (m_paused) return out;
    // The one reader of the table is the cache's own.
    bool damaged = false;
    // CountCache::read opens the file by its path, not through m_connection. It reports damage
    // through its own flag rather than m_damaged, so the damage is handed to damageFound here.
    const CountCache cache = CountCache::read(m_file, &damaged);
    if (damaged) {
        damageFound();
        return out;
    }
    cache.forEach([&](const QString& path, const CachedCount& count) { out.insert(path, count); });
    return out;
}

void StatsDb::damageFound()
{
    // Only the first damage of a run leads to setting the file aside. After that, damage found by
    // the cache returns here without pausing.
    if (m_paused || !m_setAside.isEmpty()) return;
    startAfresh();
}

void StatsDb::storeCounts(const QList<QPair<QString, CachedCount>>& rows)
{
    guarded([&] { writeCounts(rows); });
}

void StatsDb::writeCounts(const QList<QPair<QString, CachedCount>>& rows)
{
    // An empty list returns before BEGIN, so no empty transaction is opened.
    if (m_paused || rows.isEmpty()) return;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // All rows go in one transaction, so a failing row rolls back the rows written before it in
    // the same call.
    if (!exec(QStringLiteral("BEGIN"))) return;
    QSqlQuery q(db);
    // Prepared once and bound afresh for each row of the loop.
    q.prepare(
        QStringLiteral("INSERT OR REPLACE INTO chapter_count (path, size, mtime, zi, hanzi) VALUES (?, ?, ?, ?, ?)"));
    for (const auto& [path, c] : rows) {
        // m_paths.stored turns each caller's path into the form kept in the table, matching what
        // forgetOne and the rename methods look up.
        q.addBindValue(m_paths.stored(path));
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

void StatsDb::forgetOne(const QString& path)
{
    if (m_paused) return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM chapter_count WHERE path = ?"));
    q.addBindValue(m_paths.stored(path));
    exec(q);
}

void StatsDb::renameEntry(const QString& oldPath, const QString& newPath, bool isChapter)
{
    guarded([&] { moveEntry(oldPath, newPath, isChapter); });
}

void StatsDb::moveEntry(const QString& oldPath, const QString& newPath, bool isChapter)
{
    if (m_paused) return;
    const QString from = m_paths.stored(oldPath);
    const QString to = m_paths.stored(newPath);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // A chapter's row is copied under the new path, and the old row is deleted only if the copy
    // ran. INSERT OR REPLACE overwrites a row already at the new path. If the old path has no row,
    // nothing is copied and the delete removes nothing.
    if (isChapter) {
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO chapter_count SELECT ?, size, mtime, zi, hanzi FROM "
                                 "chapter_count WHERE path = ?"));
        q.addBindValue(to);
        q.addBindValue(from);
        if (exec(q)) forgetOne(oldPath);
        return;
    }
    // For a folder, one UPDATE renames every row below the old path. The binds follow the
    // placeholders in order: the new prefix with a trailing slash and low for movedSql's
    // expression, then low and high for belowSql's range.
    const auto [low, high] = db::belowBounds(from);
    q.prepare(QStringLiteral("UPDATE OR REPLACE chapter_count SET path = %1 WHERE %2")
                  .arg(db::movedSql(QStringLiteral("path")), db::belowSql(QStringLiteral("path"))));
    q.addBindValue(to + QLatin1Char('/'));
    q.addBindValue(low);
    q.addBindValue(low);
    q.addBindValue(high);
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
    // Deletes every row whose stored path falls in the folder's range from belowBounds.
    const auto [low, high] = db::belowBounds(m_paths.stored(path));
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM chapter_count WHERE ") + db::belowSql(QStringLiteral("path")));
    q.addBindValue(low);
    q.addBindValue(high);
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
    // The conflict clause adds up added, removed and active seconds, and keeps the larger total.
    // Example: the old book has 300 added on a day when the new one has 200, giving one row of 500
    // under the new name.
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
    // The old rows are deleted in the same transaction after being copied. A failure rolls back
    // both steps, so no day is counted twice or lost.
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
    // An invalid date binds 0000. Days are stored as yyyy-MM-dd text, which sorts in date order,
    // and every such text sorts after 0000, so every row matches.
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
        // Rows whose day text does not parse are skipped rather than returned with an invalid
        // date.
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
    // The row's figures are added to what the day already holds. The total, by contrast, is a
    // snapshot, with -1 meaning unknown. Example: with a stored total of 1200, a row total of -1
    // keeps 1200, while a row total of 1500 replaces it.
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
    // A missing key and a failed query both give an empty string. The typed getters below read
    // that as their default.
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

// Missing or non-numeric text makes toInt return 0, and a negative stored value is clamped to 0.
int StatsDb::goal() { return qMax(0, setting(QStringLiteral("goal")).toInt()); }
void StatsDb::setGoal(int goal) { setSetting(QStringLiteral("goal"), QString::number(qMax(0, goal))); }
// Only the exact text 1 means on, so a missing key reads as off.
bool StatsDb::hanziOnly() { return setting(QStringLiteral("hanziOnly")) == QLatin1String("1"); }
void StatsDb::setHanziOnly(bool on)
{
    setSetting(QStringLiteral("hanziOnly"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

// The same reading as goal, over qint64: empty, bad or negative text gives 0.
qint64 StatsDb::chapterLength() { return qMax<qint64>(0, setting(QStringLiteral("chapterLength")).toLongLong()); }
void StatsDb::setChapterLength(qint64 length)
{
    setSetting(QStringLiteral("chapterLength"), QString::number(qMax<qint64>(0, length)));
}

namespace {
// These two words are what room_stay.goal_kind holds. readStays compares against kindText(true),
// so any other stored text reads as a goal in words.
QString kindText(bool minutes) { return minutes ? QStringLiteral("minutes") : QStringLiteral("words"); }
// Local time with its offset, so a stay reads back as the same moment wherever the clock was set.
QString timeText(const QDateTime& t) { return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate); }
} // namespace

qint64 StatsDb::addStay(const RoomStay& stay)
{
    return guarded([&] { return insertStay(stay); });
}

qint64 StatsDb::insertStay(const RoomStay& stay)
{
    // 0 doubles as not written, and updateStay skips ids of 0 or less.
    if (m_paused) return 0;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO room_stay (start, goal_kind, goal, reached, left_early, minutes, words) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(timeText(stay.start));
    q.addBindValue(kindText(stay.goalInMinutes));
    q.addBindValue(stay.goal);
    q.addBindValue(int(stay.reached));
    q.addBindValue(int(stay.leftEarly));
    q.addBindValue(stay.minutes);
    q.addBindValue(stay.words);
    if (!exec(q)) return 0;
    return q.lastInsertId().toLongLong();
}

void StatsDb::updateStay(const RoomStay& stay)
{
    // A stay that was never written has id 0, so there is no row to update.
    if (stay.id <= 0) return;
    guarded([&] { writeStay(stay); });
}

void StatsDb::writeStay(const RoomStay& stay)
{
    if (m_paused) return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE room_stay SET reached = ?, left_early = ?, minutes = ?, words = ? WHERE id = ?"));
    q.addBindValue(int(stay.reached));
    q.addBindValue(int(stay.leftEarly));
    q.addBindValue(stay.minutes);
    q.addBindValue(stay.words);
    q.addBindValue(stay.id);
    exec(q);
}

QList<RoomStay> StatsDb::stays()
{
    return guarded([&] { return readStays(); });
}

QList<RoomStay> StatsDb::readStays()
{
    QList<RoomStay> out;
    if (m_paused) return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT id, start, goal_kind, goal, reached, left_early, minutes, words FROM room_stay ORDER BY id DESC"));
    if (!exec(q)) return out;
    while (q.next()) {
        RoomStay s;
        s.id = q.value(0).toLongLong();
        // The stored offset fixes the moment, and toLocalTime shows it in this computer's current
        // zone.
        s.start = QDateTime::fromString(q.value(1).toString(), Qt::ISODate).toLocalTime();
        s.goalInMinutes = q.value(2).toString() == kindText(true);
        s.goal = q.value(3).toInt();
        s.reached = q.value(4).toInt() != 0;
        s.leftEarly = q.value(5).toInt() != 0;
        s.minutes = q.value(6).toInt();
        s.words = q.value(7).toLongLong();
        out.append(s);
    }
    return out;
}

QString StatsDb::computerId()
{
    // Read first. Only when it is absent is a fresh UUID made, in its plain 32-hex-digit form, and
    // stored. When paused, setting returns empty and no id is made, so the result is empty.
    QString id = setting(QStringLiteral("computerId"));
    if (id.isEmpty() && !m_paused) {
        id = QUuid::createUuid().toString(QUuid::Id128);
        setSetting(QStringLiteral("computerId"), id);
        // A database that cannot keep it would give this computer a new name at every run.
        if (setting(QStringLiteral("computerId")) != id) return {};
    }
    return id;
}

// Anything except an explicit 0 counts as on, including a missing key.
bool StatsDb::allComputers() { return setting(QStringLiteral("allComputers")) != QLatin1String("0"); }
void StatsDb::setAllComputers(bool on)
{
    setSetting(QStringLiteral("allComputers"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

void StatsDb::setOtherComputers(const QMap<QString, ComputerDays>& others)
{
    guarded([&] { writeOthers(others); });
}

void StatsDb::writeOthers(const QMap<QString, ComputerDays>& others)
{
    if (m_paused) return;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // The table is emptied and refilled in one transaction. Ids absent from others disappear, and
    // a failure rolls back to the old contents.
    if (!exec(QStringLiteral("BEGIN"))) return;
    if (!exec(QStringLiteral("DELETE FROM other_day"))) {
        db.rollback();
        return;
    }
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        for (const ComputerDay& d : it->days) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT OR REPLACE INTO other_day (computer, name, day, added, removed, "
                                     "active_seconds) VALUES (?, ?, ?, ?, ?, ?)"));
            q.addBindValue(it.key());
            // A null name would bind as SQL NULL, which the NOT NULL column refuses.
            q.addBindValue(it->name.isNull() ? QStringLiteral("") : it->name);
            q.addBindValue(d.day.toString(Qt::ISODate));
            q.addBindValue(d.added);
            q.addBindValue(d.removed);
            q.addBindValue(d.activeSeconds);
            if (!exec(q)) {
                db.rollback();
                return;
            }
        }
    exec(QStringLiteral("COMMIT"));
}

QMap<QString, ComputerDays> StatsDb::otherComputers(QDate from)
{
    return guarded([&] { return readOthers(from); });
}

QMap<QString, ComputerDays> StatsDb::readOthers(QDate from)
{
    QMap<QString, ComputerDays> out;
    if (m_paused) return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT computer, name, day, added, removed, active_seconds FROM other_day WHERE day >= "
                             "? ORDER BY computer, day"));
    q.addBindValue(from.isValid() ? from.toString(Qt::ISODate) : QStringLiteral("0000"));
    if (!exec(q)) return out;
    while (q.next()) {
        // operator[] creates the computer's entry at its first row. Each of a computer's rows
        // carries the same name, as writeOthers stores it. An entry whose rows all have unparsable
        // days stays in the map with an empty list.
        ComputerDays& c = out[q.value(0).toString()];
        c.name = q.value(1).toString();
        ComputerDay d;
        d.day = QDate::fromString(q.value(2).toString(), Qt::ISODate);
        d.added = q.value(3).toLongLong();
        d.removed = q.value(4).toLongLong();
        d.activeSeconds = q.value(5).toLongLong();
        if (d.day.isValid()) c.days.append(d);
    }
    return out;
}
