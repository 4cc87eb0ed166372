/*
 * Wraps Linux mount calls for tests: a ScratchMount either mounts a sized tmpfs or binds a path
 * onto itself and remounts it read-only, keeps the error text when a call is refused, and lazily
 * unmounts on release or destruction. Moving hands the mount to the new object, so only one
 * destructor unmounts. fillUp writes into a file until writes stop succeeding.
 */
#include "scratchmount.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {
QString lastError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

bool enterPrivateMounts()
{
    if (unshare(CLONE_NEWNS) != 0) return false;
    // Keep our mounts from reaching the parent namespace through shared propagation.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

ScratchMount::ScratchMount(const QString& path, qint64 sizeBytes) : m_path(path)
{
    QDir().mkpath(path);
    // For sizeBytes 65536 the options read "size=65536,mode=0755".
    const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0755";
    if (mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) != 0)
        m_why = lastError("mounting a tmpfs is not allowed here");
    else m_mounted = true;
}

ScratchMount ScratchMount::readOnlyBind(const QString& path)
{
    ScratchMount m;
    m.m_path = path;
    m.m_bind = true;
    const QByteArray p = QFile::encodeName(path);
    if (mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) != 0) {
        m.m_why = lastError("a bind mount is not allowed here");
        return m;
    }
    m.m_mounted = true;
    // Read-only takes a separate remount; if that is refused, the writable bind is undone, so ok()
    // turns false while why() keeps the remount's reason.
    if (!m.setReadOnly(true)) m.release();
    return m;
}

ScratchMount::ScratchMount(ScratchMount&& other) noexcept
    : m_path(std::move(other.m_path)), m_why(std::move(other.m_why)), m_mounted(other.m_mounted), m_bind(other.m_bind)
{
    // Clearing the source's flag makes its destructor's release() do nothing, so the mount is
    // unmounted once.
    other.m_mounted = false;
}

ScratchMount::~ScratchMount() { release(); }

bool ScratchMount::setReadOnly(bool readOnly)
{
    if (!m_mounted) return false;
    unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    // With MS_BIND the remount changes only this bind's flags, not the whole file system's.
    if (m_bind) flags |= MS_BIND;
    if (mount(nullptr, QFile::encodeName(m_path).constData(), nullptr, flags, nullptr) != 0) {
        m_why = lastError("remounting is not allowed here");
        return false;
    }
    return true;
}

void ScratchMount::release()
{
    if (!m_mounted) return;
    // Lazy, so a file a test still has open never keeps the mount.
    umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    m_mounted = false;
}

qint64 fillUp(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return 0;
    const QByteArray block(4096, 'x');
    qint64 total = 0;
    for (;;) {
        const qint64 n = f.write(block);
        // Stops at the first write that fails or writes nothing, when the file system has no room
        // for a whole block.
        if (n <= 0) break;
        total += n;
    }
    // The last partial block too, byte by byte in larger steps.
    const QByteArray one(1, 'x');
    while (f.write(one) == 1) ++total;
    // Also 0 when the file could not be opened at all.
    return total;
}
