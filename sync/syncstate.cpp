/*
 * Keeps, in one SQLite file, what this computer and each sync target last agreed on per file, the
 * program's own renames still waiting to be made on each target, and each target's library
 * identity. open() must succeed first: every other method finds the connection by its name and
 * does not open it. open() calls openOnce(), which opens the file, sets WAL mode, runs a quick
 * check and brings the schema up to date; a damaged file is set aside and openOnce() runs once
 * more. Each failing method stores a readable reason through fail(). Change stamps and days files
 * live only in two maps and are lost when the object goes.
 */
#include "sync/syncstate.h"

#include "db/sqlite.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Sync {

namespace {
// The name error messages give this database, through db::describe.
const QString kName = QStringLiteral("同步数据库");
// Passed to db::openConnection as the busy timeout: how long a statement waits, in milliseconds,
// for a lock held elsewhere before it fails.
constexpr int kBusyTimeoutMs = 2000;

// The whole list goes to db::migrate at each open, in this order. Every statement uses IF NOT
// EXISTS, so running a step over tables that already exist changes nothing.
std::vector<db::Step> migrations()
{
    return {
        // The tables as the first version made them.
        [](QSqlQuery& q) {
            // address is UNIQUE, so target() finds at most one row per address; library defaults
            // to '', which library() returns as an empty string before the first sync. In agreed
            // the key (target, path) allows one row per file per target, which the INSERT OR
            // REPLACE in record() and the UPDATE OR REPLACE in moveDone() rely on.
            return q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS target (id INTEGER PRIMARY KEY, address TEXT NOT "
                                         "NULL UNIQUE, library TEXT NOT NULL DEFAULT '')"))
                   && q.exec(QStringLiteral(
                       "CREATE TABLE IF NOT EXISTS agreed (target INTEGER NOT NULL, path TEXT NOT NULL, hash BLOB NOT "
                       "NULL, local_size INTEGER NOT NULL, local_mtime INTEGER NOT NULL, remote_size INTEGER NOT "
                       "NULL, remote_tag TEXT NOT NULL, PRIMARY KEY (target, path))"));
        },
        // Renames and moves made in the program, waiting for each target.
        [](QSqlQuery& q) {
            // The id orders the queue: pendingMoves() returns the moves by id, the order
            // noteMove() added them in. folder holds 0 or 1.
            return q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS pending_move (id INTEGER PRIMARY KEY, target "
                                         "INTEGER NOT NULL, from_path TEXT NOT NULL, to_path TEXT NOT NULL, folder "
                                         "INTEGER NOT NULL)"));
        },
    };
}
} // namespace

// Only stores the file and the connection name; nothing is opened until open().
SyncState::SyncState(QString file, QString connection) : m_file(std::move(file)), m_connection(std::move(connection)) {}

// Closes the connection by its name, whether or not open() ever made it.
SyncState::~SyncState() { db::closeConnection(m_connection); }

// Returns false so that callers can end with "q.exec() || fail(...)", or use a comma expression to
// return nullopt after recording the reason.
bool SyncState::fail(const QSqlError& error)
{
    m_error = db::describe(error, kName);
    return false;
}

// Ready when everything passed; Damaged when the file itself is at fault, so open() may set it
// aside; Failed for anything else, such as a locked or unreachable file, which must not cost the
// user their state.
SyncState::Opened SyncState::openOnce()
{
    QSqlError error;
    if (!db::openConnection(m_connection, m_file, kBusyTimeoutMs, &error)) {
        fail(error);
        return db::classify(error) == db::Fault::Corrupt ? Opened::Damaged : Opened::Failed;
    }
    // The false keeps this from opening the connection again; openConnection() has opened it
    // already.
    const QSqlDatabase conn = QSqlDatabase::database(m_connection, false);
    bool ready = true;
    {
        QSqlQuery q(conn);
        // A row lost to a power cut is only a file compared again at the next sync.
        ready =
            (q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
            || (error = q.lastError(), false);
    }
    if (ready && db::quickCheck(conn, &error) != db::Fault::None) ready = false;
    if (ready) ready = db::migrate(conn, migrations(), &error);
    if (ready) return Opened::Ready;
    fail(error);
    // A failure that left error without any SQL error counts as damage as well, so the file is set
    // aside rather than reported as a plain failure.
    return db::classify(error) == db::Fault::Corrupt || error.type() == QSqlError::NoError ? Opened::Damaged
                                                                                           : Opened::Failed;
}

bool SyncState::open()
{
    const Opened first = openOnce();
    if (first == Opened::Ready) return true;
    // Failed is reported as it is; only Damaged leads to the file being set aside.
    if (first == Opened::Failed) return false;
    // A damaged state is only a memory of the last sync: set aside, it is made anew, and the next
    // sync compares both sides as at the first one, deleting nothing.
    db::closeConnection(m_connection);
    m_setAside = db::setAside(m_file);
    // An empty name means the file could not be set aside; it is reported as damaged and nothing
    // more is tried.
    if (m_setAside.isEmpty()) {
        m_error = db::describe(db::Fault::Corrupt, kName);
        return false;
    }
    // One more attempt only: a fresh file that still fails makes open() return false, without
    // another loop.
    return openOnce() == Opened::Ready;
}

// Three results: the target's id, 0 when it is not there and make is false, or nullopt on a
// database error. Ids made by the INSERT below are chosen by SQLite, which starts at 1 and never
// hands out 0 this way, so 0 can mean "no such target".
std::optional<qint64> SyncState::target(const QString& address, bool make)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT id FROM target WHERE address = ?"));
    q.addBindValue(address);
    if (!q.exec()) return fail(q.lastError()), std::nullopt;
    if (q.next()) return q.value(0).toLongLong();
    if (!make) return qint64(0);
    q.prepare(QStringLiteral("INSERT INTO target (address) VALUES (?)"));
    q.addBindValue(address);
    if (!q.exec()) return fail(q.lastError()), std::nullopt;
    return q.lastInsertId().toLongLong();
}

// An empty string both when no row has this id and when the row still holds the default '';
// nullopt only when the query itself fails.
std::optional<QString> SyncState::library(qint64 target)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT library FROM target WHERE id = ?"));
    q.addBindValue(target);
    if (!q.exec()) return fail(q.lastError()), std::nullopt;
    return q.next() ? q.value(0).toString() : QString();
}

// An id that matches no row updates nothing and still returns true.
bool SyncState::setLibrary(qint64 target, const QString& identity)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE target SET library = ? WHERE id = ?"));
    q.addBindValue(identity);
    q.addBindValue(target);
    return q.exec() || fail(q.lastError());
}

// Rows come sorted by path, as the planner reads them. Forward-only reading is enough, since each
// row is read once.
std::optional<std::vector<Agreed>> SyncState::agreed(qint64 target)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT path, hash, local_size, local_mtime, remote_size, remote_tag FROM agreed "
                             "WHERE target = ? ORDER BY path"));
    q.addBindValue(target);
    if (!q.exec()) return fail(q.lastError()), std::nullopt;
    std::vector<Agreed> out;
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toByteArray(), q.value(2).toLongLong(),
                       q.value(3).toLongLong(), q.value(4).toLongLong(), q.value(5).toString()});
    // A read error while stepping ends the loop the same way the last row does; checking here
    // keeps a partial list from passing as the whole.
    if (q.lastError().type() != QSqlError::NoError) return fail(q.lastError()), std::nullopt;
    return out;
}

// The values are bound in the order of the column list, which follows the fields of Agreed. An
// existing row at (target, a.path) is replaced.
bool SyncState::record(qint64 target, const Agreed& a)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO agreed (target, path, hash, local_size, local_mtime, remote_size, "
                             "remote_tag) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(target);
    q.addBindValue(a.path);
    q.addBindValue(a.hash);
    q.addBindValue(a.localSize);
    q.addBindValue(a.localMtimeNs);
    q.addBindValue(a.remoteSize);
    q.addBindValue(a.remoteTag);
    return q.exec() || fail(q.lastError());
}

// Forgetting a path that has no row is no error.
bool SyncState::forget(qint64 target, const QString& path)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM agreed WHERE target = ? AND path = ?"));
    q.addBindValue(target);
    q.addBindValue(path);
    return q.exec() || fail(q.lastError());
}

// Pending moves of the target stay queued; only the agreed rows go.
bool SyncState::forgetAll(qint64 target)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM agreed WHERE target = ?"));
    q.addBindValue(target);
    return q.exec() || fail(q.lastError());
}

// Inserts one row for each target that has an agreed row at from or below it; DISTINCT keeps one
// row per target however many files lie below from, and a target with nothing there gets none. The
// binds follow the placeholders: from, to and folder for the selected columns, from for "path =
// ?", then low and high for the two bounds of belowSql.
bool SyncState::noteMove(const QString& from, const QString& to, bool folder)
{
    QSqlDatabase conn = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(conn);
    const auto [low, high] = db::belowBounds(from);
    q.prepare(QStringLiteral("INSERT INTO pending_move (target, from_path, to_path, folder) SELECT DISTINCT target, ?, "
                             "?, ? FROM agreed WHERE path = ? OR ")
              + db::belowSql(QStringLiteral("path")));
    q.addBindValue(from);
    q.addBindValue(to);
    q.addBindValue(folder ? 1 : 0);
    q.addBindValue(from);
    q.addBindValue(low);
    q.addBindValue(high);
    return q.exec() || fail(q.lastError());
}

// Moves come back in the order noteMove() queued them.
std::optional<std::vector<PendingMove>> SyncState::pendingMoves(qint64 target)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT id, from_path, to_path, folder FROM pending_move WHERE target = ? ORDER BY id"));
    q.addBindValue(target);
    if (!q.exec()) return fail(q.lastError()), std::nullopt;
    std::vector<PendingMove> out;
    while (q.next())
        out.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt() != 0});
    return out;
}

// The paths are rewritten and the queue row deleted in one transaction, so a move is never left
// queued after its rows have moved, or dropped before they moved.
bool SyncState::moveDone(qint64 target, const PendingMove& move)
{
    QSqlDatabase conn = QSqlDatabase::database(m_connection, false);
    if (!conn.transaction()) return fail(conn.lastError());
    QSqlQuery q(conn);
    bool ok = true;
    if (move.folder) {
        const auto [low, high] = db::belowBounds(move.from);
        // For a folder, the old and new prefixes both end in '/', so a folder named 卷一 does not
        // also catch rows below 卷一二. UPDATE OR REPLACE lets a moved row take the place of a row
        // the target already had at the new path instead of failing on the primary key.
        q.prepare(QStringLiteral("UPDATE OR REPLACE agreed SET path = ") + db::movedSql(QStringLiteral("path"))
                  + QStringLiteral(" WHERE target = ? AND ") + db::belowSql(QStringLiteral("path")));
        q.addBindValue(move.to + QLatin1Char('/'));
        q.addBindValue(move.from + QLatin1Char('/'));
        q.addBindValue(target);
        q.addBindValue(low);
        q.addBindValue(high);
    } else {
        q.prepare(QStringLiteral("UPDATE OR REPLACE agreed SET path = ? WHERE target = ? AND path = ?"));
        q.addBindValue(move.to);
        q.addBindValue(target);
        q.addBindValue(move.from);
    }
    ok = q.exec();
    if (ok) {
        q.prepare(QStringLiteral("DELETE FROM pending_move WHERE id = ?"));
        q.addBindValue(move.id);
        ok = q.exec();
    }
    if (!ok || !conn.commit()) {
        // The error is copied before rollback() can replace it: conn's error when the commit
        // failed, q's when a statement did. q.finish() lets go of the statement before the
        // rollback.
        const QSqlError error = ok ? conn.lastError() : q.lastError();
        q.finish();
        conn.rollback();
        return fail(error);
    }
    return true;
}

// Deletes the queue row only; the agreed rows stay at the old paths, and the next plan sees the
// file as it finds it.
bool SyncState::dropMove(qint64 id)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM pending_move WHERE id = ?"));
    q.addBindValue(id);
    return q.exec() || fail(q.lastError());
}

// nullopt when nothing was set for this target during this run of the program.
std::optional<StampSeen> SyncState::stampSeen(qint64 target) const
{
    const auto it = m_stamps.find(target);
    if (it == m_stamps.end()) return std::nullopt;
    return it->second;
}

// nullopt removes the entry, so the next sync with the target lists it whole again.
void SyncState::setStampSeen(qint64 target, std::optional<StampSeen> seen)
{
    if (seen) m_stamps[target] = std::move(*seen);
    else m_stamps.erase(target);
}

// Same as stampSeen(): nullopt when nothing was written to this target during this run.
std::optional<std::pair<QByteArray, QString>> SyncState::daysWritten(qint64 target) const
{
    const auto it = m_days.find(target);
    if (it == m_days.end()) return std::nullopt;
    return it->second;
}

// nullopt removes the entry for the target.
void SyncState::setDaysWritten(qint64 target, std::optional<std::pair<QByteArray, QString>> written)
{
    if (written) m_days[target] = std::move(*written);
    else m_days.erase(target);
}

} // namespace Sync
