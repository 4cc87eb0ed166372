/*
 * Carries a sync thread's questions and reports to the window's thread. ask() posts the question
 * to the context object's thread and blocks on m_answered until it is answered or the guard is
 * closed; tell() posts without waiting. Both look at m_closed under m_lock when they post and
 * again when the posted code runs, so nothing reaches the window after close(). mayReplace()
 * starts tracking a file in m_savedSince, saved() marks it, and written() reports the mark and
 * drops the entry.
 */
#include "sync/windowguard.h"

#include <QThread>

#include <memory>

namespace Sync {

WindowGuard::WindowGuard(QObject* context, WindowHooks hooks) : m_context(context), m_hooks(std::move(hooks)) {}

WindowGuard::~WindowGuard() { close(); }

void WindowGuard::close()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_closed = true;
    }
    // Wakes an ask() that is waiting, so it returns nullopt instead of waiting for an answer that
    // will not come.
    m_answered.notify_all();
}

std::optional<bool> WindowGuard::ask(std::function<bool()> question)
{
    // Already on the window's thread: posting and then waiting would block the thread that has to
    // run the question, so it runs here.
    if (QThread::currentThread() == m_context->thread()) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_closed) return std::nullopt;
        }
        return question();
    }
    struct Answer {
        bool given = false;
        bool value = false;
    };
    // Shared, so the posted code still has somewhere to write when ask() has already returned
    // after a close.
    auto answer = std::make_shared<Answer>();
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_closed) return std::nullopt;
    // Posted under the lock, so the window cannot close the guard and take the context down in
    // between. The guard outlives what the context runs: both go on the window's thread, which
    // runs nothing queued while it takes them down.
    QMetaObject::invokeMethod(
        m_context,
        [this, question = std::move(question), answer] {
            {
                std::lock_guard<std::mutex> held(m_lock);
                if (m_closed) return;
            }
            const bool value = question();
            {
                std::lock_guard<std::mutex> held(m_lock);
                answer->given = true;
                answer->value = value;
            }
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    // Wakes on an answer or on close(); when closed first the question is dropped, and the result
    // is nullopt.
    m_answered.wait(hold, [&] { return answer->given || m_closed; });
    if (!answer->given) return std::nullopt;
    return answer->value;
}

void WindowGuard::tell(std::function<void()> step)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed) return;
    QMetaObject::invokeMethod(
        m_context,
        [this, step = std::move(step)] {
            {
                std::lock_guard<std::mutex> held(m_lock);
                if (m_closed) return;
            }
            step();
        },
        Qt::QueuedConnection);
}

bool WindowGuard::mayReplace(const QString& path)
{
    if (!m_hooks.mayReplace) return true;
    return ask([this, path] {
               if (!m_hooks.mayReplace(path)) return false;
               // The file is tracked from a yes onward, at false until saved() marks it.
               m_savedSince.insert(path, false);
               return true;
           })
        .value_or(false);
}

bool WindowGuard::aboutToReplace(const QString& path, const QByteArray& bytes)
{
    if (!m_hooks.keepVersion) return true;
    return ask([this, path, bytes] { return m_hooks.keepVersion(path, bytes); }).value_or(false);
}

void WindowGuard::written(const QString& path)
{
    // take() also removes the entry; a file never asked about reports false.
    if (m_hooks.written) tell([this, path] { m_hooks.written(path, m_savedSince.take(path)); });
}

void WindowGuard::moved(const QString& from, const QString& to)
{
    tell([this, from, to] {
        m_savedSince.remove(from);
        if (m_hooks.moved) m_hooks.moved(from, to);
    });
}

void WindowGuard::deleted(const QString& path)
{
    tell([this, path] {
        m_savedSince.remove(path);
        if (m_hooks.deleted) m_hooks.deleted(path);
    });
}

void WindowGuard::saved(const QString& path)
{
    // Only a file already asked about is marked; a save of any other file changes nothing.
    if (const auto asked = m_savedSince.find(path); asked != m_savedSince.end()) asked.value() = true;
}

} // namespace Sync
