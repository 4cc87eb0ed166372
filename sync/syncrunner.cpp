/*
 * SyncRunner owns a QThread and a SyncWorker moved onto it. Its calls emit queued signals that the
 * worker handles one at a time, in the order asked. The worker's finished and progress signals
 * come back queued to the runner's thread. One atomic stop flag is shared: stop() sets it, and the
 * worker, engine and WebDAV targets read it. The worker opens the state database on first need, on
 * its own thread, and keeps it for later requests; each run and forget makes a fresh target.
 */
#include "sync/syncrunner.h"

#include "sync/foldertarget.h"
#include "sync/syncstate.h"

#include <QDir>
#include <QThread>

#include <atomic>

namespace Sync {

namespace {
// Gives each SyncState a name unique within the process ("sync-1", "sync-2" …), so two workers
// never share one.
std::atomic<int> g_connections{0};
}

SyncWorker::SyncWorker(QString root, LocalGuard* guard, std::shared_ptr<std::atomic<bool>> stop)
    : m_root(std::move(root)), m_guard(guard), m_stop(std::move(stop))
{}

SyncWorker::~SyncWorker() = default;

// A failed open is reset, so the next request tries again; the error goes to the caller.
bool SyncWorker::openState(QString* error)
{
    if (m_state) return true;
    // Opened on this thread, which alone uses the connection.
    m_state = std::make_unique<SyncState>(QDir(m_root).filePath(SyncState::fileName()),
                                          QStringLiteral("sync-%1").arg(++g_connections));
    if (m_state->open()) return true;
    *error = m_state->error();
    m_state.reset();
    return false;
}

// A non-empty folder decides the kind. Every DAV target shares m_budget, so its count of requests
// carries over from run to run.
std::unique_ptr<Target> SyncWorker::makeTarget(const TargetSetting& where) const
{
    if (!where.folder.isEmpty()) return std::make_unique<FolderTarget>(where.folder);
    auto dav = std::make_unique<DavTarget>(where.dav, m_budget);
    dav->setPutMode(where.putMode);
    dav->setStop(m_stop.get());
    return dav;
}

// stop() only ever sets the flag and nothing clears it. So once stopped, every run still queued
// ends here at once with a stopped report. Each path emits finished exactly once, which SyncRunner
// relies on to lower m_pending.
void SyncWorker::run(const TargetSetting& where, bool deletesConfirmed)
{
    if (m_stop && m_stop->load()) {
        Report stopped;
        stopped.stopped = true;
        emit finished(stopped);
        return;
    }
    QString error;
    if (!openState(&error)) {
        Report failed;
        failed.error = error;
        emit finished(failed);
        return;
    }
    std::unique_ptr<Target> target = makeTarget(where);
    Engine engine(m_root, *m_state, *target, m_guard);
    engine.setStop(m_stop.get());
    // Emitted on the worker's thread; the runner's queued connection delivers it on its own.
    engine.setProgress([this](int done, int total) { emit progress(done, total); });
    if (!where.daysId.isEmpty()) engine.setDays(where.daysId, where.days);
    emit finished(engine.run(deletesConfirmed));
}

// A failure here is only logged; nothing reports it back to the caller.
void SyncWorker::noteMove(const QString& from, const QString& to, bool folder)
{
    QString error;
    if (!openState(&error) || !m_state->noteMove(from, to, folder))
        qWarning("sync: a rename was not noted: %s", qUtf8Printable(m_state ? m_state->error() : error));
}

void SyncWorker::forget(const TargetSetting& where)
{
    QString error;
    if (!openState(&error)) return;
    const std::unique_ptr<Target> target = makeTarget(where);
    // Nothing is forgotten when the state has no id for this target's address.
    const std::optional<qint64> id = m_state->target(target->address(), false);
    // An empty text, not a null one: the column holds no nulls.
    if (id && (!m_state->forgetAll(*id) || !m_state->setLibrary(*id, QStringLiteral(""))))
        qWarning("sync: the pairing was not forgotten: %s", qUtf8Printable(m_state->error()));
}

SyncRunner::SyncRunner(QString root, LocalGuard* guard, QObject* parent) : QObject(parent)
{
    // Registered before any queued connection has to copy these types across threads.
    qRegisterMetaType<Sync::TargetSetting>();
    qRegisterMetaType<Sync::Report>();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("sync"));
    m_worker = new SyncWorker(std::move(root), guard, m_stop);
    m_worker->moveToThread(m_thread);
    // The worker is deleted on its own thread, once that thread's event loop has ended.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(this, &SyncRunner::requestRun, m_worker, &SyncWorker::run, Qt::QueuedConnection);
    connect(this, &SyncRunner::requestMove, m_worker, &SyncWorker::noteMove, Qt::QueuedConnection);
    connect(this, &SyncRunner::requestForget, m_worker, &SyncWorker::forget, Qt::QueuedConnection);
    connect(m_worker, &SyncWorker::progress, this, &SyncRunner::progress, Qt::QueuedConnection);
    // The context object is this, so m_pending is only touched on the runner's thread.
    connect(m_worker, &SyncWorker::finished, this, [this](const Sync::Report& report) {
        --m_pending;
        emit finished(report);
    });
    m_thread->start(QThread::LowPriority);
}

SyncRunner::~SyncRunner()
{
    // Setting the flag first makes the run under way end after its step. Runs queued behind it
    // then end at once, and quit() can take effect once the current slot returns.
    stop();
    disconnect(this, nullptr, m_worker, nullptr);
    m_thread->quit();
    if (m_thread->wait(kEndWaitMs)) return;
    // Stuck in the file system: the process's end takes the thread with it. Waiting here would
    // keep the program from ending, and deleting a running thread ends it at once.
    qWarning("sync: the sync's thread did not end; left to the end of the program");
    // Without a parent, this object's destruction does not delete the still-running QThread.
    m_thread->setParent(nullptr);
}

void SyncRunner::syncWith(const TargetSetting& target, bool deletesConfirmed)
{
    // Raised before the request is queued, so isBusy() is already true on return. Two calls give
    // 2, and each finished lowers it by one.
    ++m_pending;
    emit requestRun(target, deletesConfirmed);
}

void SyncRunner::noteMove(const QString& from, const QString& to, bool folder) { emit requestMove(from, to, folder); }

void SyncRunner::forget(const TargetSetting& target) { emit requestForget(target); }

void SyncRunner::stop() { m_stop->store(true); }

} // namespace Sync
