#include "toolkit/stoppablejob.h"

#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

#include <chrono>

bool JobRun::deliver(std::function<void()> f)
{
    const std::lock_guard lock(m_lock);
    if (stopped() || !m_owner) return false;
    // The owner cannot go while the lock is held: its end clears m_owner under the same lock.
    QMetaObject::invokeMethod(
        m_owner,
        [run = shared_from_this(), f = std::move(f)] {
            // Stopping happens on this thread, so a call that arrives after it is dropped here.
            if (!run->stopped()) f();
        },
        Qt::QueuedConnection);
    return true;
}

StoppableJob::~StoppableJob()
{
    stop();
    waitForEnd(kEndWaitMs);
    if (m_run) {
        const std::lock_guard lock(m_run->m_lock);
        m_run->m_owner = nullptr;
    }
}

void StoppableJob::stop()
{
    if (m_run) m_run->m_stopped = true;
}

bool StoppableJob::waitForEnd(int ms) const
{
    if (!m_run) return true;
    std::unique_lock lock(m_run->m_lock);
    const auto ended = [run = m_run.get()] { return run->m_working == 0; };
    if (ms < 0) {
        m_run->m_ended.wait(lock, ended);
        return true;
    }
    return m_run->m_ended.wait_for(lock, std::chrono::milliseconds(ms), ended);
}

void StoppableJob::start(QThreadPool* pool, int workers, std::function<void(JobRun&)> work,
                         std::function<void()> finished)
{
    stop();
    if (m_run) {
        // The old run's work may still post; it no longer reaches the owner.
        const std::lock_guard lock(m_run->m_lock);
        m_run->m_owner = nullptr;
    }
    auto run = std::make_shared<JobRun>();
    run->m_owner = m_owner;
    const int count = qMax(1, workers);
    run->m_working = count;
    m_run = run;
    auto shared = std::make_shared<std::function<void(JobRun&)>>(std::move(work));
    for (int i = 0; i < count; ++i) {
        pool->start(QRunnable::create([run, shared, finished] {
            (*shared)(*run);
            const std::lock_guard lock(run->m_lock);
            if (--run->m_working > 0) return;
            run->m_ended.notify_all();
            // Posted after every delivery of every worker, so it arrives after them.
            if (!run->stopped() && run->m_owner)
                QMetaObject::invokeMethod(
                    run->m_owner,
                    [run, finished] {
                        if (run->stopped()) return;
                        run->m_stopped = true; // ended: the run no longer counts as running
                        if (finished) finished();
                    },
                    Qt::QueuedConnection);
        }));
    }
}
