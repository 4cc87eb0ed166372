#pragma once
// A thread pool of a subsystem's own, so its long jobs never hold up the jobs on the global pool.
// Held in a function's static: at exit running jobs get a moment to end (they look at their stop
// flag between steps), so none is still working while the libraries it uses go away; one that does
// not end by then is left to the process's end rather than waited for.
#include <QThreadPool>

class OwnPool {
public:
    explicit OwnPool(int threads) : m_pool(new QThreadPool) { m_pool->setMaxThreadCount(threads); }
    ~OwnPool()
    {
        if (m_pool->waitForDone(3000)) delete m_pool;
    }
    OwnPool(const OwnPool&) = delete;
    OwnPool& operator=(const OwnPool&) = delete;
    QThreadPool* get() const { return m_pool; }

private:
    QThreadPool* m_pool;
};
