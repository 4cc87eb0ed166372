#pragma once
// The one way into SQLite for the program's databases (history.db and stats.db): opening with one
// busy timeout, the whole-file check, schema versions, setting a damaged file aside, SQLite's result
// codes turned into one reason a person can read, and owning handles for the C interface where a
// read is too hot for Qt SQL.
#include <QSqlDatabase>
#include <QString>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QSqlError;
class QSqlQuery;

namespace db {

// What went wrong, from SQLite's primary result code.
enum class Fault { None, Busy, ReadOnly, DiskFull, Io, Corrupt, CantOpen, Other };

Fault classify(int sqliteCode);
Fault classify(const QSqlError& error);
// The reason in Chinese; name is the database as the author knows it ("统计数据库", "数据库").
// detail is added for faults without a name of their own.
QString describe(Fault fault, const QString& name, const QString& detail = {});
QString describe(const QSqlError& error, const QString& name);

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Handle = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// A read-only connection of the calling thread's own; null when the file cannot be opened.
Handle openReadOnly(const QString& file, int busyTimeoutMs);
Statement prepare(sqlite3* db, const char* sql, int* code = nullptr);
// PRAGMA quick_check: None when sound, Corrupt when damaged, else what kept it from running.
Fault quickCheck(sqlite3* db);

// A Qt SQL connection of the given name on file, added when new; false with the error in *error.
bool openConnection(const QString& connection, const QString& file, int busyTimeoutMs, QSqlError* error);
void closeConnection(const QString& connection);
Fault quickCheck(const QSqlDatabase& db, QSqlError* error);

// Brings the file from its PRAGMA user_version to steps.size(), each step in a transaction of its
// own with the version it reaches. A file of a newer program (a higher version) is left alone.
// False with the error of the step that failed, the file at the last version reached.
using Step = std::function<bool(QSqlQuery&)>;
bool migrate(const QSqlDatabase& db, const std::vector<Step>& steps, QSqlError* error);
int userVersion(const QSqlDatabase& db);

// Moves a damaged file (and its WAL and shared-memory files) to "<file>.损坏-<time>"; the new name,
// or empty when it could not be moved.
QString setAside(const QString& file);

// Paths as both databases store them: relative to the application folder when inside it, so the
// folder can be moved; absolute otherwise.
class StoredPaths {
public:
    explicit StoredPaths(const QString& root);
    QString stored(const QString& path) const;
    QString absolute(const QString& stored) const;
    const QString& root() const { return m_root; }

private:
    QString m_root;
};

// Everything below a folder, in SQL: `column > ? AND column < ?` bound to belowBounds(folder). A
// byte range rather than LIKE (which reads % and _) or substr on a length (SQLite counts characters
// where QString counts UTF-16 units).
QString belowSql(const QString& column);
std::pair<QString, QString> belowBounds(const QString& folder);
// The new path of a row below from moved to to: `? || substr(column, length(?) + 1)` bound to
// to + "/" and from + "/".
QString movedSql(const QString& column);

} // namespace db
