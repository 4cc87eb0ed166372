#pragma once
// What the read-aloud commands need of a speech engine: speak a text and return once it has been
// spoken. speak() may run on a worker thread; requestStop() may come from another thread and ends
// a running speak() early.
#include <QString>

#include <atomic>

class Voice {
public:
    virtual ~Voice() = default;

    // Speaks text and returns when it has been spoken or a stop was requested. False when the
    // engine could not speak it; errorString() then says why, in words for the author.
    virtual bool speak(const QString& text) = 0;
    QString errorString() const { return m_error; }

    virtual void requestStop() { m_stop.store(true); }
    void clearStop() { m_stop.store(false); }
    bool stopRequested() const { return m_stop.load(); }

protected:
    void setErrorString(const QString& error) { m_error = error; }
    const std::atomic<bool>& stopFlag() const { return m_stop; }

private:
    std::atomic<bool> m_stop{false};
    QString m_error;
};
