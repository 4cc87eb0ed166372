#include "shell/instancelock.h"

#include <QFileInfo>
#include <QSysInfo>

InstanceLock::InstanceLock(const AppFolder& folder) : m_path(folder.path(fileName())), m_lock(m_path)
{
    // The lock is held for the whole session, hours as well as seconds: only a holder that is no
    // longer running makes it stale, never its age.
    m_lock.setStaleLockTime(0);
}

InstanceLock::State InstanceLock::acquire()
{
    if (m_lock.isLocked()) return State::Held;
    if (m_lock.tryLock(0)) return State::Held;
    if (m_lock.error() != QLockFile::LockFailedError) return State::Unavailable;
    const QString host = holderHost();
    return !host.isEmpty() && host != QSysInfo::machineHostName() ? State::OtherHost : State::HeldElsewhere;
}

QString InstanceLock::holderHost() const
{
    QString host;
    return m_lock.getLockInfo(nullptr, &host, nullptr) ? host : QString();
}

QDateTime InstanceLock::lockedAt() const { return QFileInfo(m_path).lastModified(); }

InstanceLock::State InstanceLock::takeOver()
{
    // Removing fails while a copy on this computer still holds the file open and locked.
    if (!m_lock.isLocked()) m_lock.removeStaleLockFile();
    return acquire();
}

qint64 InstanceLock::holderPid() const
{
    qint64 pid = 0;
    return m_lock.getLockInfo(&pid, nullptr, nullptr) ? pid : 0;
}
