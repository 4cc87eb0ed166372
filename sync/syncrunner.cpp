#include "sync/syncrunner.h"

#include "sync/foldertarget.h"
#include "sync/syncstate.h"

#include <QDir>
#include <QThread>

#include <atomic>

namespace Sync {

namespace {
std::atomic<int> g_connections{0};
}

SyncWorker::SyncWorker(QString root, LocalGuard* guard) : m_root(std::move(root)), m_guard(guard) {}

SyncWorker::~SyncWorker() = default;

void SyncWorker::run(const TargetSetting& where, bool deletesConfirmed)
{
    if (!m_state) {
        // Opened on this thread, which alone uses the connection.
        m_state = std::make_unique<SyncState>(QDir(m_root).filePath(SyncState::fileName()),
                                              QStringLiteral("sync-%1").arg(++g_connections));
        if (!m_state->open()) {
            Report failed;
            failed.error = m_state->error();
            m_state.reset();
            emit finished(failed);
            return;
        }
    }
    std::unique_ptr<Target> target;
    if (!where.folder.isEmpty()) {
        target = std::make_unique<FolderTarget>(where.folder);
    } else {
        auto dav = std::make_unique<DavTarget>(where.dav, m_budget);
        dav->setPutMode(where.putMode);
        target = std::move(dav);
    }
    Engine engine(m_root, *m_state, *target, m_guard);
    emit finished(engine.run(deletesConfirmed));
}

SyncRunner::SyncRunner(QString root, LocalGuard* guard, QObject* parent) : QObject(parent)
{
    qRegisterMetaType<Sync::TargetSetting>();
    qRegisterMetaType<Sync::Report>();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("sync"));
    m_worker = new SyncWorker(std::move(root), guard);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(this, &SyncRunner::requestRun, m_worker, &SyncWorker::run, Qt::QueuedConnection);
    connect(m_worker, &SyncWorker::finished, this, [this](const Sync::Report& report) {
        --m_pending;
        emit finished(report);
    });
    m_thread->start(QThread::LowPriority);
}

SyncRunner::~SyncRunner()
{
    disconnect(this, &SyncRunner::requestRun, nullptr, nullptr);
    m_thread->quit();
    m_thread->wait();
}

void SyncRunner::syncWith(const TargetSetting& target, bool deletesConfirmed)
{
    ++m_pending;
    emit requestRun(target, deletesConfirmed);
}

} // namespace Sync
