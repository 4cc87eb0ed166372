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

// Writes through a temporary file beside the target and renames it over the target,
// so a crash or a full disk never leaves half a file.
FileResult writeFileAtomically(const QString& path, const QByteArray& bytes);

// Reads a whole file; nullopt with the description in *error when it cannot be read. Only plain
// files are read (never a FIFO or a device), and none larger than limit bytes when limit >= 0.
std::optional<QByteArray> readWholeFile(const QString& path, QString* error = nullptr, qint64 limit = -1);

// The largest chapter that opens: far above any real chapter, small enough for the text box.
inline constexpr qint64 kChapterLimit = 64 * 1024 * 1024;

// True when the folder that would hold path lies in folder once links are resolved.
bool liesInside(const QString& path, const QString& folder);

// Checks a name the author typed before it becomes part of a path. Returns the message to show
// when the name is refused, nullopt when it is safe.
std::optional<QString> checkEntryName(const QString& name);

// Moves a file or an (empty) folder to the desktop's trash; deletes it where there is no trash.
FileResult removeToTrash(const QString& path);
