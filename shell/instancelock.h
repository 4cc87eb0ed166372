#pragma once
// One running copy per application folder. Two copies on the same folder would each save their own
// text over the other's, so the first copy holds a lock file there for as long as it runs; a copy
// that crashed is recognised by its process id and its lock taken over.
#include "toolkit/appfolder.h"

#include <QLockFile>
#include <QString>

class InstanceLock {
public:
    enum class State {
        Held,          // this copy holds the lock
        HeldElsewhere, // another running copy holds it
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

private:
    QString m_path;
    QLockFile m_lock;
};
