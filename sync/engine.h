#pragma once
// Carries out one sync between the application folder and a target: scan, first look, the plan,
// then each step with its precondition checked again at the moment it is taken, and the state
// recorded only after a transfer is verified. Widget-free and synchronous; the program runs it on
// a thread of its own.
#include "sync/plan.h"
#include "sync/scan.h"
#include "sync/target.h"
#include "toolkit/files.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace Sync {

class SyncState;

// What the window answers for the chapters it has open. Called on the sync's thread; the window's
// side must hand the question over to its own thread.
class LocalGuard {
public:
    virtual ~LocalGuard() = default;
    // False while path (absolute) has typing not yet saved: sync writes nothing there now.
    virtual bool mayReplace(const QString& path) = 0;
    // The bytes at path just before sync replaces or deletes it, so they go to the history; false
    // when they could not be kept, and sync leaves the file as it is.
    virtual bool aboutToReplace(const QString& path, const QByteArray& bytes) = 0;
    // Sync wrote, moved or deleted path: an open chapter follows without asking the author about
    // an outside edit.
    virtual void written(const QString& path) = 0;
    virtual void moved(const QString& from, const QString& to) = 0;
    virtual void deleted(const QString& path) = 0;
};

struct Done {
    Action action;
    bool ok = false;
    QString reason; // why not, or the plan's reason
};

struct Report {
    Refusal refusal = Refusal::None;
    QString refusalReason;
    std::vector<Done> steps;            // everything carried out or tried, in order
    std::vector<Action> heldDeletes;    // waiting for the author's yes
    std::vector<LeftOut> leftOut;       // local names that cannot sync
    QString error;                      // why the run stopped early, or the state or target failed
    Outcome::Code stop = Outcome::Done; // Denied, Throttled, Full or Unreachable when the target ended the run
    int retryAfterS = 0;                // Throttled: when the target asked to be tried again
    bool stopped = false;               // the program asked the run to end early; the rest waits
    // Local files new, changed or gone since the last agreement, by their first look: what waits
    // for the target while it cannot be reached.
    int waiting = 0;
    // Files whose bytes the first look read: only those whose size and time (or tag) moved.
    int localRead = 0;
    int remoteRead = 0;
    // The other computers' days files (their id and bytes; empty bytes: not read), all there are,
    // read when the target was listed whole; nullopt when not read this time.
    std::optional<QList<QPair<QString, QByteArray>>> otherDays;
    // Whether the target was listed whole; false when its change stamp said nothing changed there
    // since this run of the program last listed it, and what was agreed stood for the listing.
    bool listedWhole = false;
    int failed() const;
};

// The target is listed whole at least this often, whatever its change stamp says.
inline constexpr int kFullListingSeconds = 60 * 60;

class Engine {
public:
    // root: the application folder. guard may be null (nothing open).
    Engine(QString root, SyncState& state, Target& target, LocalGuard* guard);

    // This computer's days of writing, kept on the target as a small file of its own
    // (.qinghe-sync/days/<id>.txt) beside the other computers'. id: letters, digits and "-".
    void setDays(const QString& id, const QByteArray& bytes);

    Report run(bool deletesConfirmed = false, const QDateTime& now = QDateTime::currentDateTime());

    // Told after each step of the plan: steps done so far and how many there are.
    void setProgress(std::function<void(int done, int total)> progress) { m_progress = std::move(progress); }
    // Looked at between steps: once set, the run ends after the step under way.
    void setStop(const std::atomic<bool>* stop) { m_stop = stop; }

private:
    struct Context;
    bool step(Context& c, const Action& a, QString* why);
    // Notes the target's failure in why (and in c when it ends the run); false.
    bool failed(Context& c, const Outcome& o, QString* why);
    bool upload(Context& c, const QString& path, const QByteArray& hash, const QString& expectTag, QString* why);
    bool writeLocal(Context& c, const QString& path, const QByteArray& bytes, const QByteArray& expectHash,
                    QString* why, FileStamp* stamp);
    std::optional<QByteArray> remoteBytes(Context& c, const QString& path, QString* why);
    bool record(Context& c, const QString& path, const QByteArray& hash, const FileStamp& local,
                const RemoteFile& remote, QString* why);
    void removeEmptiedFolders(const QString& path) const;
    // Writes a new change stamp; false when it could not, or when another computer wrote one
    // since this run read it (then this one is written over it all the same).
    bool touchStamp(Context& c);
    // Before the run's first change of the target.
    void beforeChange(Context& c);
    // Writes this computer's days file where it changed; reads the others' on a whole listing.
    void syncDays(Context& c, Report& report);
    QString abs(const QString& path) const { return m_root + QLatin1Char('/') + path; }

    QString m_root;
    SyncState& m_state;
    Target& m_target;
    LocalGuard* m_guard;
    std::function<void(int, int)> m_progress;
    const std::atomic<bool>* m_stop = nullptr;
    bool stopAsked() const { return m_stop && m_stop->load(); }
    QString m_daysId;
    QByteArray m_days;
};

} // namespace Sync
