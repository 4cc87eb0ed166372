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
};

inline constexpr int kRequestsPerWindow = 500;
inline constexpr int kWindowSeconds = 30 * 60;

class SyncWorker : public QObject {
    Q_OBJECT
public:
    // root: the application folder; guard: called on this worker's thread (may be null).
    SyncWorker(QString root, LocalGuard* guard);
    ~SyncWorker() override;

public slots:
    void run(const Sync::TargetSetting& target, bool deletesConfirmed);

signals:
    void finished(const Sync::Report& report);

private:
    QString m_root;
    LocalGuard* m_guard;
    std::unique_ptr<class SyncState> m_state;
    // One budget for every run, below what free accounts allow (坚果云: about 600 in 30 minutes).
    std::shared_ptr<RequestBudget> m_budget = std::make_shared<RequestBudget>(kRequestsPerWindow, kWindowSeconds);
};

class SyncRunner : public QObject {
    Q_OBJECT
public:
    SyncRunner(QString root, LocalGuard* guard, QObject* parent = nullptr);
    // Waits for the sync under way to end; the ones queued behind it are dropped.
    ~SyncRunner() override;

    void syncWith(const TargetSetting& target, bool deletesConfirmed = false);
    bool isBusy() const { return m_pending > 0; }

signals:
    void finished(const Sync::Report& report);
    void requestRun(const Sync::TargetSetting& target, bool deletesConfirmed);

private:
    QThread* m_thread = nullptr;
    SyncWorker* m_worker = nullptr;
    int m_pending = 0;
};

} // namespace Sync

Q_DECLARE_METATYPE(Sync::TargetSetting)
Q_DECLARE_METATYPE(Sync::Report)
