#pragma once
// One stoppable piece of background work and its way back to the owner on the window's thread.
// Every start is a run of its own. The work is handed its run, through which it learns that it was
// stopped and delivers results to the owner: a delivery is a queued call that runs only while its
// run still stands, so a run stopped or replaced delivers nothing more, not even what was already
// on its way. The work holds its run through a shared pointer and may outlive the owner: the
// owner's end stops the run and waits a moment for the work to notice, and then leaves it to end
// on its own (work must therefore hold what it uses, never the owner).
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

class JobRun : public std::enable_shared_from_this<JobRun> {
public:
    bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }
    // For code that takes a flag to look at between its steps.
    const std::atomic<bool>& stopFlag() const { return m_stopped; }
    // Runs f on the owner's thread unless the run is stopped by then; false when it is stopped
    // already, so the work may end.
    bool deliver(std::function<void()> f);

private:
    friend class StoppableJob;
    std::atomic<bool> m_stopped{false};
    // The owner while it wants to hear, cleared before it goes.
    std::mutex m_lock;
    QObject* m_owner = nullptr;
    int m_working = 0;
    std::condition_variable m_ended;
};

class StoppableJob {
public:
    // How long the owner's end waits for work it stopped.
    static constexpr int kEndWaitMs = 100;

    explicit StoppableJob(QObject* owner) : m_owner(owner) {}
    ~StoppableJob();
    StoppableJob(const StoppableJob&) = delete;
    StoppableJob& operator=(const StoppableJob&) = delete;

    // Stops the run there is, then runs work on `workers` threads of pool at once (each gets the
    // same run). When every one of them has returned and the run was not stopped, finished runs on
    // the owner's thread, after every delivery of the run.
    void start(QThreadPool* pool, int workers, std::function<void(JobRun&)> work, std::function<void()> finished = {});
    // Nothing more is delivered; the work ends when it next looks.
    void stop();
    // A run started and neither stopped nor finished.
    bool isRunning() const { return m_run && !m_run->stopped(); }
    // Waits until the work of the last run has returned, up to ms milliseconds (-1: however
    // long); true when it has.
    bool waitForEnd(int ms = -1) const;

private:
    QObject* m_owner;
    std::shared_ptr<JobRun> m_run;
};
