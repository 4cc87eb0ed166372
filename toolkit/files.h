#pragma once
// File-system steps that user data goes through: atomic writes, checked names, the trash.
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

// What stopped a write, in the few kinds a short note can name.
enum class WriteTrouble { None, DiskFull, ReadOnly, FolderGone, Other };

// The kind of a failed write from the system's error number (0 when the step left none), the error
// Qt gives for the file, and whether a folder on the way is missing or is no folder.
WriteTrouble writeTroubleOf(int err, QFileDevice::FileError qtError, bool folderMissing);

struct FileResult {
    bool ok = true;
    QString error; // the platform's description when !ok
    // Set by the writes that know it (writeFileAtomically); None where nobody looked.
    WriteTrouble trouble = WriteTrouble::None;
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
// so a crash or a full disk never leaves half a file. A name too long to take the usual
// temporary suffix gets a temporary file with a short name of its own. The error is a reason in
// Chinese; the caller names the path. With `written`, the stamp the target has afterwards, taken
// from the open temporary file rather than by another look at the path.
FileResult writeFileAtomically(const QString& path, const QByteArray& bytes, FileStamp* written = nullptr);

// The temporary file of a save whose target name is too long for the usual suffix: this prefix and
// six letters or digits, in the target's folder.
inline const QString kShortTemporaryPrefix = QStringLiteral(".qinghe-");
bool isShortTemporaryName(const QString& fileName);

// What a read that fails part way gives: nothing, or the bytes that arrived before the failure
// (with the reason in *error all the same).
enum class PartialRead { Refused, Kept };

// Reads a whole file; nullopt with the description in *error when it cannot be read. Only plain
// files are read (never a FIFO or a device), and none larger than limit bytes when limit >= 0.
std::optional<QByteArray> readWholeFile(const QString& path, QString* error = nullptr, qint64 limit = -1,
                                        PartialRead partial = PartialRead::Refused);

// The largest chapter that opens: far above any real chapter, small enough for the text box.
inline constexpr qint64 kChapterLimit = 64 * 1024 * 1024;

// True when the folder that would hold path lies in folder once links are resolved.
bool liesInside(const QString& path, const QString& folder);

// The longest name, in bytes on disk, that a folder or a file (with ".txt" and the save's
// temporary suffix ".XXXXXX") can take within the 255-byte limit of a file name.
constexpr int kMaxNameBytes = 255 - 4 - 7;

// What a checked name becomes; a phrase category's name may not hold ".." anywhere either.
enum class NameUse { Entry, PhraseCategory };

// Checks a name the author typed before it becomes part of a path. Returns the message to show
// when the name is refused, nullopt when it is safe.
std::optional<QString> checkEntryName(const QString& name, NameUse use = NameUse::Entry);

// The reason for the system's error number err, in Chinese, without looking at any path.
QString errorReason(int err);

// Why a step on path failed with the system's error number err, in Chinese. A missing folder or a
// file in the place of a folder on the way is named.
QString failureReason(const QString& path, int err);

// A path as messages show it.
QString shownPath(const QString& path);

// Something is at path: a file, a folder, or a link (even one that leads nowhere).
bool entryExists(const QString& path);

// Makes one folder, not its parents. The error names the folder and the reason.
FileResult makeFolder(const QString& path);

// Makes an empty file, never truncating one that appeared meanwhile; *existed tells that case
// apart from other failures. The error is the reason alone.
FileResult createNewFile(const QString& path, bool* existed);

// Renames over whatever is at `to`: 0, or the system's error number.
int renameReplacing(const QString& from, const QString& to);

// Gives a file or folder a new name, never replacing an entry that has that name already. The
// error names both paths and the reason.
FileResult renameWithoutReplacing(const QString& from, const QString& to);

// Moves a file or an (empty) folder to the desktop's trash; deletes it where there is no trash.
// The error names the path and the reason.
FileResult removeToTrash(const QString& path);

// Names on disk may be in any encoding (code page 936 from archives made on Windows): the steps
// below take and give paths as the bytes the file system uses.

// The path with every link resolved, or empty when some part of it does not exist.
QByteArray resolvedPath(const QByteArray& path);

// True when the resolved path is the resolved folder or lies below it.
bool isWithin(const QByteArray& resolved, const QByteArray& resolvedFolder);

// One entry of a folder as a listing sees it, without opening it.
struct FolderEntry {
    QByteArray name;
    bool isLink = false;
    bool isFolder = false; // a folder, or a link that leads to one
    // What the entry leads to, from the look the listing takes anyway; not exists for a link to nothing.
    FileStamp stamp;
};

// The folder's entries in the order the file system gives them, without "." and "..". An entry
// that vanishes while listed is left out; a folder that cannot be read lists nothing.
std::vector<FolderEntry> listFolder(const QByteArray& folder);

// The device and inode of the folder at path, links followed; nullopt when it is no folder.
std::optional<std::pair<quint64, quint64>> folderIdentity(const QByteArray& path);

// Gives an entry a new name, never replacing an entry that has that name already: 0, or the
// system's error number (EEXIST when the name is taken).
int renameBytesWithoutReplacing(const QByteArray& from, const QByteArray& to);
