#pragma once
// What this computer and each sync target last agreed on, per file: the hash of the bytes both
// held and the first look (sizes, time, ETag) that lets the next sync skip reading unchanged
// files. One SQLite file of its own ("sync.db" in the application folder), used on the sync's own
// thread. Losing it is safe: an empty state makes the next sync a union that deletes nothing.
#include "sync/plan.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

class QSqlError;

namespace Sync {

// A rename or move made in the program, waiting to be made on a target as one move.
struct PendingMove {
    qint64 id = 0;
    QString from;
    QString to;
    bool folder = false;
};

// A target's change stamp as this run of the program last saw it match what was agreed, and when
// the target was last listed whole.
struct StampSeen {
    QString stamp;
    QDateTime listed;
};

class SyncState {
public:
    static QString fileName() { return QStringLiteral("sync.db"); }

    // connection: a name unique in the process.
    SyncState(QString file, QString connection);
    ~SyncState();
    SyncState(const SyncState&) = delete;
    SyncState& operator=(const SyncState&) = delete;

    // Opens or makes the file at the newest schema. A damaged file is set aside and a fresh one
    // made (setAside() names it). False with the reason in error().
    bool open();
    QString error() const { return m_error; }
    QString setAside() const { return m_setAside; }

    // A target by its address (a folder's path, a server's URL with its folder); made when asked.
    std::optional<qint64> target(const QString& address, bool make);
    // The library identity this computer synced with at the target; empty before the first sync.
    std::optional<QString> library(qint64 target);
    bool setLibrary(qint64 target, const QString& identity);

    std::optional<std::vector<Agreed>> agreed(qint64 target);
    // Records (or replaces) what both sides hold now at a.path.
    bool record(qint64 target, const Agreed& a);
    bool forget(qint64 target, const QString& path);
    // Forgets every file of the target: the next sync with it is a first sync again.
    bool forgetAll(qint64 target);

    // The program renamed or moved a chapter or folder (relative paths): each target that agreed
    // on something there gets the move queued, to be made there as one move before its next
    // listing, so that it is never seen as files deleted and new ones made.
    bool noteMove(const QString& from, const QString& to, bool folder);
    std::optional<std::vector<PendingMove>> pendingMoves(qint64 target);
    // The move was made on the target: what was agreed follows it, and it leaves the queue.
    bool moveDone(qint64 target, const PendingMove& move);
    // The move cannot be made there (gone, or its new place taken): the next plan sorts it out.
    bool dropMove(qint64 id);

    // Kept in memory only: each run of the program lists every target whole at its first sync.
    std::optional<StampSeen> stampSeen(qint64 target) const;
    void setStampSeen(qint64 target, std::optional<StampSeen> seen);
    // This computer's days file as last written to the target (bytes and tag); in memory only.
    std::optional<std::pair<QByteArray, QString>> daysWritten(qint64 target) const;
    void setDaysWritten(qint64 target, std::optional<std::pair<QByteArray, QString>> written);

private:
    enum class Opened { Ready, Damaged, Failed };
    Opened openOnce();
    bool fail(const QSqlError& error);

    QString m_file;
    QString m_connection;
    QString m_error;
    QString m_setAside;
    std::map<qint64, StampSeen> m_stamps;
    std::map<qint64, std::pair<QByteArray, QString>> m_days;
};

} // namespace Sync
