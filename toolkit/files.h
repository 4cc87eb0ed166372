#pragma once
// File-system steps that user data goes through: atomic writes, checked names, the trash.
#include <QByteArray>
#include <QString>
#include <optional>

struct FileResult {
    bool ok = true;
    QString error; // the platform's description when !ok
    explicit operator bool() const { return ok; }
};

// What one stat tells about a file: enough to notice that another program wrote it.
struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// One stat of the path (links followed).
FileStamp stampOf(const QString& path);

// Writes through a temporary file beside the target and renames it over the target,
// so a crash or a full disk never leaves half a file. With `written`, the stamp the target has
// afterwards, taken from the open temporary file rather than by another look at the path.
FileResult writeFileAtomically(const QString& path, const QByteArray& bytes, FileStamp* written = nullptr);

// Reads a whole file; nullopt with the description in *error when it cannot be read.
std::optional<QByteArray> readWholeFile(const QString& path, QString* error = nullptr);

// Checks a name the author typed before it becomes part of a path. Returns the message to show
// when the name is refused, nullopt when it is safe.
std::optional<QString> checkEntryName(const QString& name);

// Moves a file or an (empty) folder to the desktop's trash; deletes it where there is no trash.
FileResult removeToTrash(const QString& path);
