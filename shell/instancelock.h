#pragma once
// One running copy per application folder. Two copies on the same folder would each save their own
// text over the other's, so the first copy holds a lock file there for as long as it runs; a copy
// that crashed is recognised by its process id and its lock taken over. A lock written on another
// computer (the folder carried or synced here) cannot be checked that way.
#include "toolkit/appfolder.h"

#include <QDateTime>
#include <QLockFile>
#include <QString>

class InstanceLock {
public:
    enum class State {
        Held,          // this copy holds the lock
        HeldElsewhere, // another running copy holds it
        OtherHost,     // a copy on another computer wrote the lock: whether it runs cannot be checked
        Unavailable,   // no lock file can be made here (read-only or full folder)
    };

    explicit InstanceLock(const AppFolder& folder);

    static QString fileName() { return QStringLiteral("qinghe.lock"); }
    QString path() const { return m_path; }

    // Takes the lock without waiting. Releasing happens when the object goes.
    State acquire();
    bool isHeld() const { return m_lock.isLocked(); }
    // The process holding the lock when acquire() said HeldElsewhere; 0 when unknown.
    qint64 holderPid() const;
    // The computer named in the lock, and when the lock was written.
    QString holderHost() const;
    QDateTime lockedAt() const;
    // Removes the lock another computer left and takes it; only for a holder the author says is gone.
    State takeOver();

private:
    QString m_path;
    QLockFile m_lock;
};
