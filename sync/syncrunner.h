#pragma once
// Runs syncs on a thread of the sync's own, one after another, so the window never waits for the
// network or the hashing. The owner asks by calling syncWith(); the answer comes back as the
// signal finished() on the owner's thread. The worker opens the state database on its thread and
// makes each target there (a QNetworkAccessManager belongs to the thread that uses it).
#include "sync/davtarget.h"
#include "sync/engine.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace Sync {

// Where to sync: a folder's path, or a WebDAV account with its way of writing.
struct TargetSetting {
    QString folder;
    DavAccount dav;
    DavTarget::PutMode putMode = DavTarget::PutMode::Direct;
    // This computer's days of writing, kept on the target as a file of its own (empty id: none).
    QString daysId;
    QByteArray days;
};

inline constexpr int kRequestsPerWindow = 500;
inline constexpr int kWindowSeconds = 30 * 60;

class SyncWorker : public QObject {
    Q_OBJECT
public:
    // root: the application folder; guard: called on this worker's thread (may be null); stop:
    // once set, a run ends after the step under way.
    SyncWorker(QString root, LocalGuard* guard, std::shared_ptr<std::atomic<bool>> stop = {});
    ~SyncWorker() override;

public slots:
    void run(const Sync::TargetSetting& target, bool deletesConfirmed);
    // A rename or move made in the program (paths relative to the application folder).
    void noteMove(const QString& from, const QString& to, bool folder);
    // Forgets what this computer agreed on with the target and which library it held: the next
    // sync with it is a first one, a union that deletes nothing.
    void forget(const Sync::TargetSetting& target);

signals:
    void finished(const Sync::Report& report);
    void progress(int done, int total);

private:
    bool openState(QString* error);
    std::unique_ptr<Target> makeTarget(const TargetSetting& where) const;

    QString m_root;
    LocalGuard* m_guard;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::unique_ptr<class SyncState> m_state;
    // One budget for every run, below what free accounts allow (坚果云: about 600 in 30 minutes).
    std::shared_ptr<RequestBudget> m_budget = std::make_shared<RequestBudget>(kRequestsPerWindow, kWindowSeconds);
};

class SyncRunner : public QObject {
    Q_OBJECT
public:
    SyncRunner(QString root, LocalGuard* guard, QObject* parent = nullptr);
    // Asks the sync under way to end after its step (a request under way is abandoned) and waits
    // for that; the ones queued behind it are dropped. The guard must not wait for this thread
    // meanwhile. A thread still busy after kEndWaitMs (a file system that hangs) is left to the
    // process's end rather than waited for.
    ~SyncRunner() override;

    void syncWith(const TargetSetting& target, bool deletesConfirmed = false);
    bool isBusy() const { return m_pending > 0; }
    // Queued behind the runs asked before, on the sync's thread, which owns the state.
    void noteMove(const QString& from, const QString& to, bool folder);
    void forget(const TargetSetting& target);
    // The run under way ends after its step; nothing more starts.
    void stop();
    bool stopping() const { return m_stop->load(); }

    static constexpr int kEndWaitMs = 5000;

signals:
    void finished(const Sync::Report& report);
    // Steps of the run under way done so far, and how many it has.
    void progress(int done, int total);
    void requestRun(const Sync::TargetSetting& target, bool deletesConfirmed);
    void requestMove(const QString& from, const QString& to, bool folder);
    void requestForget(const Sync::TargetSetting& target);

private:
    QThread* m_thread = nullptr;
    SyncWorker* m_worker = nullptr;
    int m_pending = 0;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
};

} // namespace Sync

Q_DECLARE_METATYPE(Sync::TargetSetting)
Q_DECLARE_METATYPE(Sync::Report)
