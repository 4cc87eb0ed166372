#pragma once
// The window's answers about the chapters it has open, for a sync that runs on a thread of its
// own: each question is handed to the window's thread and waited for there, and what sync did is
// told to the window without waiting. Once closed (the window is going, and its thread may wait
// for the sync's) every question is answered at once with "not now", so the two threads never
// wait for each other.
#include "sync/engine.h"

#include <QHash>
#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace Sync {

// What the window does, on its own thread.
struct WindowHooks {
    // False while the file (absolute path) has typing not yet saved.
    std::function<bool(const QString& path)> mayReplace;
    // The file's bytes before sync replaces or deletes it: into the history. False when not kept.
    std::function<bool(const QString& path, const QByteArray& bytes)> keepVersion;
    // savedSince: the window saved the file after it was asked whether sync may replace it.
    std::function<void(const QString& path, bool savedSince)> written;
    std::function<void(const QString& from, const QString& to)> moved;
    std::function<void(const QString& path)> deleted;
};

class WindowGuard : public LocalGuard {
public:
    // context: an object of the window's thread the questions are run on.
    WindowGuard(QObject* context, WindowHooks hooks);
    ~WindowGuard() override;

    // From now on nothing waits for the window's thread. Called on the window's thread.
    void close();

    bool mayReplace(const QString& path) override;
    bool aboutToReplace(const QString& path, const QByteArray& bytes) override;
    void written(const QString& path) override;
    void moved(const QString& from, const QString& to) override;
    void deleted(const QString& path) override;

    // The window saved a file (absolute path): a write of sync's after its question meets it.
    void saved(const QString& path);

private:
    // Runs question on the window's thread and waits for it; nullopt when closed first.
    std::optional<bool> ask(std::function<bool()> question);
    // Runs step on the window's thread without waiting, unless closed.
    void tell(std::function<void()> step);

    QObject* m_context;
    WindowHooks m_hooks;
    std::mutex m_lock;
    std::condition_variable m_answered;
    bool m_closed = false;
    // Files asked about (window's thread only), and whether the window saved them since.
    QHash<QString, bool> m_savedSince;
};

} // namespace Sync
