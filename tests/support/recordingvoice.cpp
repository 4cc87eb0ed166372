/*
 * Stands in for the speech engine: speak() records each text and, with a duration set, holds the
 * speaking thread until the time runs out or requestStop() wakes it. One mutex guards all recorded
 * state.
 */
#include "support/recordingvoice.h"

#include <chrono>

bool RecordingVoice::speak(const QString& text)
{
    // Called before the lock is taken, so the callback may call pieces() or the setters without
    // blocking on the mutex.
    if (onSpeak) onSpeak(text);
    std::unique_lock lock(m_mutex);
    if (!m_failure.isEmpty()) {
        setErrorString(m_failure);
        return false;
    }
    m_pieces.append(text);
    if (m_durationMs > 0) {
        // True when a stop arrived before the duration ran out; only then does the piece count as
        // stopped.
        const bool stopped =
            m_wake.wait_for(lock, std::chrono::milliseconds(m_durationMs), [this] { return stopRequested(); });
        if (stopped) ++m_stopped;
    }
    return true;
}

void RecordingVoice::requestStop()
{
    Voice::requestStop();
    {
        std::lock_guard lock(m_mutex);
    } // a waiter is either before its check or inside wait()
    m_wake.notify_all();
}

QStringList RecordingVoice::pieces() const
{
    std::lock_guard lock(m_mutex);
    return m_pieces;
}

void RecordingVoice::setDuration(int ms)
{
    std::lock_guard lock(m_mutex);
    m_durationMs = ms;
}

void RecordingVoice::setFailure(const QString& reason)
{
    std::lock_guard lock(m_mutex);
    m_failure = reason;
}

int RecordingVoice::stoppedPieces() const
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}
