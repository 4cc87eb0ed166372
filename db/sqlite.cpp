/*
 * Wraps the SQLite C interface and Qt SQL for the program's databases. Result codes and
 * `QSqlError`s are reduced to a `Fault` and then to a readable sentence by `describe`. There are
 * owning handles for raw connections and statements, and `quick_check` in both interfaces.
 * `migrate` steps `user_version` up one transaction at a time. `setAside` renames a damaged file,
 * and `StoredPaths` with the SQL helpers keep folder-relative paths in rows and match or rewrite
 * everything below a folder.
 */
#include "db/sqlite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstring>

namespace db {

Fault classify(int sqliteCode)
{
    // Extended result codes keep their primary code in the low byte; for example,
    // SQLITE_IOERR_READ (266) masks to SQLITE_IOERR (10), which gives `Io`.
    switch (sqliteCode & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    // Row and done results are normal step outcomes, not faults.
    case SQLITE_DONE: return Fault::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Fault::Busy;
    case SQLITE_READONLY: return Fault::ReadOnly;
    case SQLITE_FULL: return Fault::DiskFull;
    case SQLITE_IOERR: return Fault::Io;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return Fault::Corrupt;
    case SQLITE_CANTOPEN: return Fault::CantOpen;
    default: return Fault::Other;
    }
}

Fault classify(const QSqlError& error)
{
    if (error.type() == QSqlError::NoError) return Fault::None;
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // A native code that is not a number cannot be classified.
    return ok ? classify(code) : Fault::Other;
}

QString describe(Fault fault, const QString& name, const QString& detail)
{
    switch (fault) {
    case Fault::Busy: return QStringLiteral("%1被别的程序占用").arg(name);
    case Fault::ReadOnly: return QStringLiteral("%1是只读的").arg(name);
    case Fault::DiskFull: return QStringLiteral("磁盘已满，%1写不进去").arg(name);
    case Fault::Io: return QStringLiteral("读写%1时磁盘出错").arg(name);
    case Fault::Corrupt: return QStringLiteral("%1已损坏").arg(name);
    case Fault::CantOpen: return QStringLiteral("无法打开%1文件").arg(name);
    case Fault::None:
    case Fault::Other: break;
    }
    // `None`, `Other` and any other fault get the generic sentence, with the trimmed detail in
    // parentheses when there is any.
    return detail.trimmed().isEmpty() ? QStringLiteral("%1出错").arg(name)
                                      : QStringLiteral("%1出错（%2）").arg(name, detail.trimmed());
}

QString describe(const QSqlError& error, const QString& name) { return describe(classify(error), name, error.text()); }

Handle openReadOnly(const QString& file, int busyTimeoutMs)
{
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned even on failure, because SQLite may return a handle alongside an error, and that
    // handle must still be closed.
    Handle handle(raw);
    if (rc != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(handle.get(), busyTimeoutMs);
    return handle;
}

Statement prepare(sqlite3* db, const char* sql, int* code)
{
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    // On failure the returned `Statement` is empty, and the code tells why.
    if (code) *code = rc;
    return Statement(raw);
}

Fault quickCheck(sqlite3* db)
{
    int rc = SQLITE_OK;
    const Statement q = prepare(db, "PRAGMA quick_check", &rc);
    if (rc != SQLITE_OK) return classify(rc);
    const int step = sqlite3_step(q.get());
    if (step == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
        // Only a first row reading exactly "ok" means sound. Any other text reports damage.
        return text && std::strcmp(text, "ok") == 0 ? Fault::None : Fault::Corrupt;
    }
    // No row at all is no answer either.
    return step == SQLITE_DONE ? Fault::Other : classify(step);
}

bool openConnection(const QString& connection, const QString& file, int busyTimeoutMs, QSqlError* error)
{
    // An existing connection of that name is reused without being opened here, and then pointed at
    // `file`.
    QSqlDatabase db = QSqlDatabase::contains(connection)
                          ? QSqlDatabase::database(connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (db.open()) return true;
    if (error) *error = db.lastError();
    return false;
}

void closeConnection(const QString& connection)
{
    if (!QSqlDatabase::contains(connection)) return;
    {
        // The scope destroys this copy before `removeDatabase`, which warns when the connection is
        // still in use.
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

Fault quickCheck(const QSqlDatabase& db, QSqlError* error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) {
        if (error) *error = q.lastError();
        const Fault fault = classify(q.lastError());
        // A failure that carries no error must not read as sound, so it becomes `Other`.
        return fault == Fault::None ? Fault::Other : fault;
    }
    return q.value(0).toString() == QLatin1String("ok") ? Fault::None : Fault::Corrupt;
}

int userVersion(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) return -1;
    return q.value(0).toInt();
}

bool migrate(const QSqlDatabase& db, const std::vector<Step>& steps, QSqlError* error)
{
    QSqlDatabase conn = db;
    QSqlQuery q(conn);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        if (error) *error = q.lastError();
        return false;
    }
    const int from = q.value(0).toInt();
    q.finish();
    // `steps[i]` brings version i to i+1. For example, a file at version 1 with 3 steps runs
    // `steps[1]` and `steps[2]` and ends at 3. A file at or above `steps.size()` runs none.
    for (int version = from; version < int(steps.size()); ++version) {
        if (!conn.transaction()) {
            if (error) *error = conn.lastError();
            return false;
        }
        QSqlQuery step(conn);
        // PRAGMA takes no bound value; the number is ours.
        const bool done =
            steps[size_t(version)](step) && step.exec(QStringLiteral("PRAGMA user_version = %1").arg(version + 1));
        if (!done || !conn.commit()) {
            // Prefers the step's own error; otherwise the connection's, as when `transaction` or
            // `commit` fails.
            if (error) *error = step.lastError().type() != QSqlError::NoError ? step.lastError() : conn.lastError();
            step.finish();
            conn.rollback();
            return false;
        }
    }
    return true;
}

QString setAside(const QString& file)
{
    const QString aside =
        file + QStringLiteral(".损坏-%1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // If the rename fails, the WAL and shared-memory files are left alone and the result is empty.
    if (!QFile::rename(file, aside)) return QString();
    // Removed after the rename; left under the old name, they would be taken for a new file made
    // there.
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    return aside;
}

StoredPaths::StoredPaths(const QString& root) : m_root(QDir::cleanPath(root)) {}

QString StoredPaths::stored(const QString& path) const
{
    const QString clean = QDir::cleanPath(path);
    // The slash keeps root "/app" from matching "/apps/x". For example, "/app/books/a.txt" is
    // stored as "books/a.txt".
    if (clean.startsWith(m_root + QLatin1Char('/'))) return clean.mid(m_root.size() + 1);
    return clean;
}

QString StoredPaths::absolute(const QString& storedPath) const
{
    // Any relative path is read as lying under the root.
    return QDir::isRelativePath(storedPath) ? m_root + QLatin1Char('/') + storedPath : storedPath;
}

QString belowSql(const QString& column) { return QStringLiteral("(%1 > ? AND %1 < ?)").arg(column); }

// For example, folder "books" gives "books/" and "books0": "books/a" lies between them, while
// "books" and "books-x" sort before "books/".
std::pair<QString, QString> belowBounds(const QString& folder)
{
    // Every text that starts with "folder/" sorts after it and before "folder0" ('0' follows '/').
    return {folder + QLatin1Char('/'), folder + QLatin1Char('0')};
}

// For example, moving "a" to "b" binds "b/" and "a/". The row "a/x.txt" keeps `substr` from
// character 3, "x.txt", and becomes "b/x.txt".
QString movedSql(const QString& column) { return QStringLiteral("? || substr(%1, length(?) + 1)").arg(column); }

} // namespace db
