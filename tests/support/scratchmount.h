#pragma once
// File systems made for one test: a small tmpfs (to fill up or to make read-only) and read-only
// bind mounts of single files. Needs the right to mount; tests skip with why() where it is missing.
#include <QString>

// Gives this process mounts of its own, so nothing a test mounts is seen outside it or outlives it.
// Call at the top of main, before any thread starts. False where it is not allowed.
bool enterPrivateMounts();

class ScratchMount {
public:
    // A tmpfs of sizeBytes at path (made when missing).
    ScratchMount(const QString& path, qint64 sizeBytes);
    // A read-only bind of an existing file or folder onto itself.
    static ScratchMount readOnlyBind(const QString& path);
    ScratchMount(ScratchMount&& other) noexcept;
    ScratchMount& operator=(ScratchMount&&) = delete;
    ~ScratchMount();

    bool ok() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_path; }
    bool setReadOnly(bool readOnly);
    // Unmounts now; what lay under the mount point shows again.
    void release();

private:
    ScratchMount() = default;
    QString m_path;
    QString m_why;
    bool m_mounted = false;
    bool m_bind = false;
};

// Writes to path until the file system is full; the bytes written.
qint64 fillUp(const QString& path);
