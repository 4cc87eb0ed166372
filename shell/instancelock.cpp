#include "shell/instancelock.h"

InstanceLock::InstanceLock(const AppFolder& folder)
    : m_path(folder.path(fileName())), m_lock(m_path)
{
    // The lock is held for the whole session, hours as well as seconds: only a holder that is no
    // longer running makes it stale, never its age.
    m_lock.setStaleLockTime(0);
}

InstanceLock::State InstanceLock::acquire()
{
    if (m_lock.isLocked()) return State::Held;
    if (m_lock.tryLock(0)) return State::Held;
    return m_lock.error() == QLockFile::LockFailedError ? State::HeldElsewhere : State::Unavailable;
}

qint64 InstanceLock::holderPid() const
{
    qint64 pid = 0;
    return m_lock.getLockInfo(&pid, nullptr, nullptr) ? pid : 0;
}
