#pragma once
// A voice that keeps every text it is given instead of speaking it, for checking what the
// read-aloud commands hand to the engine. It can be told to take its time (to stand for a long
// reading) and to fail (to stand for an engine that cannot speak).
#include "speech/voice.h"

#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>

class RecordingVoice : public Voice {
public:
    bool speak(const QString& text) override;

    void requestStop() override;
    QStringList pieces() const;

    // Each speak() lasts this long unless stopped earlier.
    void setDuration(int ms);
    // speak() fails with this reason; empty to speak again.
    void setFailure(const QString& reason);
    // Runs on the speaking thread at the start of every speak().
    std::function<void(const QString&)> onSpeak;

    int stoppedPieces() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QStringList m_pieces;
    int m_durationMs = 0;
    int m_stopped = 0;
    QString m_failure;
};
