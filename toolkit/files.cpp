/*
 * Wraps POSIX calls and Qt file classes into steps that report failure as a FileResult with a
 * Chinese reason and, for writes, a WriteTrouble kind. writeFileAtomically hands names with room
 * for the seven-byte suffix to QSaveFile and the rest to writeThroughShortTemporary, which opens
 * its own temporary beside the target, writes, syncs and renames it. Both fill the caller's
 * FileStamp from an fstat of the written file. Reasons go through failureReason, which names a
 * missing or non-folder step on the way (problemOnTheWay) before falling back to errorReason. The
 * byte-path helpers work on raw file-system names, so a name in any encoding passes through
 * unchanged.
 */
#include "toolkit/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Folds seconds and nanoseconds into one count, so two writes in the same second still stamp
// apart: 5 s and 250 ns give 5000000250.
FileStamp fromStat(const struct stat& st)
{
    FileStamp s;
    s.exists = true;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    return s;
}

// The first folder on the way to path that is missing or is no folder, told as the reason.
std::optional<QString> problemOnTheWay(const QString& path)
{
    // An absolute path split on '/' has an empty first part, which the loop skips by starting at
    // 1, and it stops before the last part, so only the folders are checked, never the entry
    // itself: for /a/b/c.txt it tests /a, then /a/b.
    const QStringList parts = QFileInfo(path).absoluteFilePath().split(QLatin1Char('/'));
    QString prefix;
    for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
        prefix += QLatin1Char('/') + parts.at(i);
        const QFileInfo step(prefix);
        // Missing is checked before not-a-folder, and the first failing step is the one named.
        if (!step.exists()) return QStringLiteral("找不到文件夹“%1”").arg(shownPath(prefix));
        if (!step.isDir()) return QStringLiteral("“%1”是一个文件，不是文件夹").arg(shownPath(prefix));
    }
    return std::nullopt;
}

// The limit is counted in encoded bytes: in a UTF-8 locale, 82 Chinese characters take 246 bytes
// and fit with the suffix, while 83 take 249, reach 256 with it, and go the short-temporary way.
bool fitsUsualTemporaryName(const QString& path)
{
    // QSaveFile names its temporary file after the target with ".XXXXXX" appended.
    return QFile::encodeName(QFileInfo(path).fileName()).size() + 7 <= 255;
}

// Each of the n characters is drawn uniformly from the 62 ASCII letters and digits, the same set
// isShortTemporaryName accepts after the prefix.
QString randomLetters(int n)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString out;
    for (int i = 0; i < n; ++i) out += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    return out;
}

// Only ENOENT and ENOTDIR can come from a folder on the way, and the path is walked to confirm it,
// because the same numbers also mean that the entry itself is absent.
bool folderMissing(const QString& path, int err)
{
    return (err == ENOENT || err == ENOTDIR) && problemOnTheWay(path).has_value();
}

// A failed write of path with the system's error number err.
FileResult writeFailed(const QString& path, int err)
{
    // Passing NoError makes the kind rest on err alone; with err 0 the kind would come out Other.
    return {false, failureReason(path, err), writeTroubleOf(err, QFileDevice::NoError, folderMissing(path, err))};
}

// A failed QSaveFile step: errno when the step left one, else what Qt says.
FileResult saveFailed(const QString& path, int err, const QSaveFile& file)
{
    // A folder standing at the target is named before any errno is looked at, and it counts as
    // Other.
    if (QFileInfo(path).isDir())
        return {false, QStringLiteral("“%1”是一个文件夹").arg(shownPath(path)), WriteTrouble::Other};
    if (err) return writeFailed(path, err);
    // With no errno, the path is still walked, so a folder that vanished or was replaced shows as
    // FolderGone rather than as Qt's own text.
    if (const auto problem = problemOnTheWay(path)) return {false, *problem, WriteTrouble::FolderGone};
    // An err of 0 sends writeTroubleOf straight to the Qt error, where ResourceError counts as a
    // full disk.
    return {false, file.errorString(), writeTroubleOf(0, file.error(), false)};
}

// The same steps as QSaveFile, with a temporary file whose name does not grow with the target's.
FileResult writeThroughShortTemporary(const QString& path, const QByteArray& bytes, FileStamp* written)
{
    QString target = path;
    const QFileInfo info(path);
    // A link is followed to the file it names, so the rename replaces that file and leaves the
    // link in place; a broken link has no canonical path, so the link itself is replaced.
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty()) target = info.canonicalFilePath();
    if (QFileInfo(target).isDir())
        return {false, QStringLiteral("“%1”是一个文件夹").arg(shownPath(target)), WriteTrouble::Other};
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray targetName = QFile::encodeName(target);

    QByteArray temporary;
    int fd = -1;
    // Because of O_EXCL, a name that someone else holds fails with EEXIST instead of being reused.
    // Only that error earns another draw, up to 100 of them, and any other error ends the write.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = QFile::encodeName(folder + QLatin1Char('/') + kShortTemporaryPrefix + randomLetters(6));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return writeFailed(target, errno);
    }
    // If all 100 draws are taken, that is reported as a name that already exists.
    if (fd < 0) return writeFailed(target, EEXIST);
    // Once the temporary exists, every failure must close and remove it. errno is read as the
    // argument, before close or unlink can change it.
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temporary.constData());
        return writeFailed(target, err);
    };
    struct stat existing {};
    // The new file takes the permission bits of the file it replaces, including setuid, setgid and
    // sticky through 07777. With no file to copy from, it keeps 0666 narrowed by the umask. A
    // failed fchmod does not stop the write.
    if (::stat(targetName.constData(), &existing) == 0) (void)::fchmod(fd, existing.st_mode & 07777);
    // write may take fewer bytes than asked, so the loop resumes at done. EINTR retries, and a
    // return of 0, which makes no progress, is reported as a full disk rather than looping for
    // ever.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    // fsync puts the bytes on disk before the rename makes them the target. EINVAL, from a
    // descriptor that does not support syncing, is let through.
    if (::fsync(fd) != 0 && errno != EINVAL) return fail(errno);
    struct stat st {};
    // The stamp comes from the open descriptor, so it describes the file written here even if the
    // path changes after the rename.
    const bool stamped = written && ::fstat(fd, &st) == 0;
    // close can report a delayed write error. fail is not used here because it would close fd a
    // second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temporary.constData());
        return writeFailed(target, err);
    }
    // Within one folder the rename swaps in the new file in one step, so readers see either the
    // old contents or the new.
    if (::rename(temporary.constData(), targetName.constData()) != 0) {
        const int err = errno;
        ::unlink(temporary.constData());
        return writeFailed(target, err);
    }
    // When fstat failed, the stamp falls back to a fresh stat of the target.
    if (written) *written = stamped ? fromStat(st) : stampOf(target);
    return {};
}
} // namespace

// Any stat failure, not only a missing file, gives the default stamp: exists false, size -1.
FileStamp stampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return fromStat(st);
}

bool isShortTemporaryName(const QString& fileName)
{
    // The name must be exactly the prefix plus six characters, each an ASCII letter or digit, so a
    // file that only starts with the prefix is not taken for a temporary.
    if (fileName.size() != kShortTemporaryPrefix.size() + 6 || !fileName.startsWith(kShortTemporaryPrefix))
        return false;
    for (qsizetype i = kShortTemporaryPrefix.size(); i < fileName.size(); ++i)
        if (fileName.at(i).unicode() > 127 || !fileName.at(i).isLetterOrNumber()) return false;
    return true;
}

FileResult writeFileAtomically(const QString& path, const QByteArray& bytes, FileStamp* written)
{
    // The choice is made on the name alone, before anything touches the disk.
    if (!fitsUsualTemporaryName(path)) return writeThroughShortTemporary(path, bytes, written);
    QSaveFile file(path);
    // errno is cleared before each Qt step so that a stale value is not taken for this step's
    // cause; when it stays 0, saveFailed uses Qt's error.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) return saveFailed(path, errno, file);
    errno = 0;
    // The reason is built before cancelWriting discards the temporary file, so errno and the
    // file's error are still those of the failed write.
    if (file.write(bytes) != bytes.size()) {
        const FileResult failed = saveFailed(path, errno, file);
        file.cancelWriting();
        return failed;
    }
    // commit() does not look at the flush it makes itself: a short write there (full disk, file
    // size limit) would still be renamed over the target.
    errno = 0;
    if (!file.flush()) {
        const FileResult failed = saveFailed(path, errno, file);
        file.cancelWriting();
        return failed;
    }
    // The rename keeps the inode, size and modification time of the file written here.
    struct stat st {};
    // While the file is open, handle() is the temporary's descriptor. A negative handle or a
    // failed fstat leaves the stamp to a later stat of the path.
    const bool stamped = written && file.handle() >= 0 && ::fstat(file.handle(), &st) == 0;
    errno = 0;
    if (!file.commit()) return saveFailed(path, errno, file);
    if (written) *written = stamped ? fromStat(st) : stampOf(path);
    return {};
}

// Whole megabytes drop the decimal: exactly 3 MB shows as "3 MB" and 3670016 bytes as "3.5 MB".
// Below a megabyte the kilobytes round up, so 1 byte shows as 1 KB and 0 bytes as 0 KB.
static QString sizeText(qint64 bytes)
{
    const qint64 mb = 1024 * 1024;
    if (bytes >= mb) return QStringLiteral("%1 MB").arg(double(bytes) / mb, 0, 'f', bytes % mb ? 1 : 0);
    return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
}

std::optional<QByteArray> readWholeFile(const QString& path, QString* error, qint64 limit, PartialRead partial)
{
    // Returns nullopt and fills *error only when the caller passed one.
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    // Without O_NONBLOCK a FIFO would hold the program in open() until some writer came along.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(failureReason(path, errno));
    struct stat st {};
    // fstat on the open descriptor checks the very file that was opened. If fstat itself fails, st
    // stays zeroed and is reported as not a plain file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return fail(QStringLiteral("是一个文件夹"));
        // A device (a link to /dev/zero) or a FIFO never ends; only files are read.
        return fail(QStringLiteral("不是普通文件（可能是管道或设备），不能作为文本打开"));
    }
    // The fstat size refuses an oversized file before a byte is read; with a limit of -1 every
    // size passes.
    if (limit >= 0 && st.st_size > limit) {
        ::close(fd);
        return fail(QStringLiteral("文件大小为 %1，超过了 %2 的上限").arg(sizeText(st.st_size), sizeText(limit)));
    }
    QFile file;
    // AutoCloseHandle gives the descriptor to QFile, which closes it from here on; only a failed
    // open still needs the explicit close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    // A file that grows while it is read still stops at the limit.
    const qint64 most = limit >= 0 ? limit + 1 : std::numeric_limits<qint64>::max();
    QByteArray bytes;
    // The reservation is capped at most, so a large reported size never allocates more than the
    // limit allows.
    bytes.reserve(qsizetype(std::min<qint64>(st.st_size, most)));
    char buffer[65536];
    // Reading stops one byte past the limit: with a limit of 10, a file that grew to 50 bytes
    // yields 11, which is enough to know it is over without reading the rest.
    while (bytes.size() < most) {
        const qint64 got = file.read(buffer, std::min<qint64>(sizeof buffer, most - bytes.size()));
        if (got == 0) break;
        if (got < 0) {
            if (partial == PartialRead::Refused) return fail(file.errorString());
            if (error) *error = file.errorString();
            return bytes;
        }
        bytes.append(buffer, qsizetype(got));
    }
    // This catches growth after the fstat: the extra byte shows the file passed the limit.
    if (limit >= 0 && bytes.size() > limit)
        return fail(QStringLiteral("文件大小超过了 %1 的上限").arg(sizeText(limit)));
    return bytes;
}

bool liesInside(const QString& path, const QString& folder)
{
    // Resolved as the file system sees them, so a link to a folder elsewhere does not count as inside.
    const QByteArray inside = resolvedPath(QFile::encodeName(QFileInfo(path).path()));
    const QByteArray root = resolvedPath(QFile::encodeName(folder));
    // Only the folder part of path is resolved, so the entry itself need not exist yet. If either
    // side cannot be resolved, the answer is false.
    return !inside.isEmpty() && !root.isEmpty() && isWithin(inside, root);
}

std::optional<QString> checkEntryName(const QString& name, NameUse use)
{
    // The checks run in order, and the first refusal wins; a blank or whitespace-only name is
    // refused before any other check.
    if (name.trimmed().isEmpty()) return QStringLiteral("名称不能为空");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("名称不能包含“/”或“\\”");
    if (name.startsWith(QLatin1Char('.'))) return QStringLiteral("名称不能以“.”开头");
    if (name.contains(QChar(0))) return QStringLiteral("名称含有不能使用的字符");
    // Encoded bytes are counted. The message's character estimate divides by three, the UTF-8 size
    // of a common Chinese character: 244 bytes gives about 81.
    if (QFile::encodeName(name).size() > kMaxNameBytes)
        return QStringLiteral("名称太长：最多%1个字节，约%2个汉字").arg(kMaxNameBytes).arg(kMaxNameBytes / 3);
    // For plain entries, a ".." inside a longer name such as "a..b" passes, and a name that is
    // ".." exactly is already refused by the leading-dot check.
    if (use == NameUse::PhraseCategory && name.contains(QLatin1String(".."))) return QStringLiteral("名称不能包含“..”");
    return std::nullopt;
}

QString failureReason(const QString& path, int err)
{
    // The path is walked only for the two numbers a folder on the way can cause.
    if (err == ENOENT || err == ENOTDIR) {
        if (const auto problem = problemOnTheWay(path)) return *problem;
    }
    return errorReason(err);
}

WriteTrouble writeTroubleOf(int err, QFileDevice::FileError qtError, bool folderMissing)
{
    // A missing folder outranks the error number, since ENOENT alone would give Other.
    if (folderMissing) return WriteTrouble::FolderGone;
    switch (err) {
    // Only when err is 0 does Qt's error decide the kind.
    case 0: break;
    case ENOSPC:
    case EDQUOT: return WriteTrouble::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM: return WriteTrouble::ReadOnly;
    default: return WriteTrouble::Other;
    }
    // Qt reports a full disk on write as a resource error.
    switch (qtError) {
    case QFileDevice::ResourceError: return WriteTrouble::DiskFull;
    case QFileDevice::PermissionsError: return WriteTrouble::ReadOnly;
    default: return WriteTrouble::Other;
    }
}

QString errorReason(int err)
{
    switch (err) {
    case ENOENT: return QStringLiteral("找不到这个文件或文件夹");
    case ENOTDIR: return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR: return QStringLiteral("这是一个文件夹");
    case EACCES:
    case EPERM: return QStringLiteral("没有权限");
    case EROFS: return QStringLiteral("磁盘是只读的");
    case ENOSPC: return QStringLiteral("磁盘已满");
    case EDQUOT: return QStringLiteral("超出了磁盘配额");
    case EEXIST: return QStringLiteral("已经存在");
    case ENOTEMPTY: return QStringLiteral("文件夹不是空的");
    case ENAMETOOLONG: return QStringLiteral("名称太长");
    case EFBIG: return QStringLiteral("文件太大");
    case EIO: return QStringLiteral("磁盘读写出错");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("正在被使用");
    case EXDEV: return QStringLiteral("不能跨磁盘移动");
    case ELOOP: return QStringLiteral("符号链接绕成了圈");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件太多");
    case EINVAL: return QStringLiteral("名称或操作无效");
    case ENOMEM: return QStringLiteral("内存不足");
    // strerror's text is decoded with the local encoding and shown beside the number.
    default: return QStringLiteral("系统错误 %1（%2）").arg(err).arg(QString::fromLocal8Bit(std::strerror(err)));
    }
}

QString shownPath(const QString& path) { return QDir::toNativeSeparators(path); }

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links, so it is false for a dangling link; isSymLink catches that case.
    return info.exists() || info.isSymLink();
}

FileResult makeFolder(const QString& path)
{
    // A single mkdir with 0777 narrowed by the umask; a missing parent is turned into a named
    // reason by failureReason.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) return {};
    const int err = errno;
    return {false, QStringLiteral("无法建立文件夹“%1”：%2").arg(shownPath(path), failureReason(path, err))};
}

FileResult createNewFile(const QString& path, bool* existed)
{
    if (existed) *existed = false;
    // O_EXCL makes the existence check and the creation one step, so existed is set exactly when
    // the kernel reports EEXIST.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        if (existed) *existed = err == EEXIST;
        return {false, failureReason(path, err)};
    }
    ::close(fd);
    return {};
}

int renameReplacing(const QString& from, const QString& to)
{
    // Returns errno from std::rename, so the caller gets the system's number rather than a
    // message.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

int renameBytesWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    // With RENAME_NOREPLACE the kernel refuses an existing target in the same step. Only EINVAL,
    // ENOSYS and EOPNOTSUPP, read as the flag being unsupported, lead to the fallback.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // File systems without the flag: look first, then rename.
    struct stat st {};
    // lstat is used so that even a dangling link at the target counts as taken.
    if (::lstat(to.constData(), &st) == 0) return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

FileResult renameWithoutReplacing(const QString& from, const QString& to)
{
    const int err = renameBytesWithoutReplacing(QFile::encodeName(from), QFile::encodeName(to));
    if (err == 0) return {};
    // A taken name gets its own message naming only the target.
    if (err == EEXIST) return {false, QStringLiteral("“%1”已经存在").arg(shownPath(to))};
    return {false,
            QStringLiteral("无法把“%1”改名为“%2”：%3").arg(shownPath(from), shownPath(to), failureReason(from, err))};
}

FileResult removeToTrash(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return {false, QStringLiteral("找不到“%1”").arg(shownPath(path))};
    }
    // Qt tries new names for ever when the one of the trash's ".trashinfo" file is too long for the
    // file system: such an entry goes to the trash under a shorter name, its contents unchanged.
    QString trashed = path;
    // The +10 leaves room for ".trashinfo": a 246-byte name becomes 256 bytes and takes the
    // shorter-name way.
    if (QFile::encodeName(info.fileName()).size() + 10 > 255) {
        QString base = info.completeBaseName();
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        // Chops one UTF-16 unit, and a second when that leaves a high surrogate at the end, so a
        // character outside the BMP is never split in half.
        auto cut = [&] {
            base.chop(1);
            if (!base.isEmpty() && base.back().isHighSurrogate()) base.chop(1);
        };
        while (!base.isEmpty() && QFile::encodeName(base + suffix).size() > 200) cut();
        // The base is cut until it and the suffix fit in 200 bytes. Candidates then run from base…
        // through base…99 in the same folder, each tried without replacing an existing entry.
        for (int n = 1; n < 100; ++n) {
            const QString candidate =
                info.dir().filePath(base + (n > 1 ? QStringLiteral("…%1").arg(n) : QStringLiteral("…")) + suffix);
            const int err = renameBytesWithoutReplacing(QFile::encodeName(path), QFile::encodeName(candidate));
            if (err == 0) {
                trashed = candidate;
                break;
            }
            // Any error other than a taken name ends the attempt, and the message names the
            // original path.
            if (err != EEXIST)
                return {false, QStringLiteral("无法删除“%1”：%2").arg(shownPath(path), failureReason(path, err))};
        }
        // All 99 shorter names were taken.
        if (trashed == path) return {false, QStringLiteral("无法删除“%1”").arg(shownPath(path))};
    }
    // Without its data folder Qt cannot set up the trash and moves the entry into the working
    // folder instead, reporting success.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // When the data folder is unknown or cannot be made, or moveToTrash fails, the entry is
    // deleted instead.
    if (!data.isEmpty() && QDir().mkpath(data)) {
        QFile f(trashed);
        if (f.moveToTrash()) return {};
    }
    const QByteArray name = QFile::encodeName(trashed);
    // A real folder goes through rmdir, which removes only an empty one; a file or any link, even
    // one to a folder, is unlinked.
    if ((info.isDir() && !info.isSymLink() ? ::rmdir(name.constData()) : ::unlink(name.constData())) == 0) return {};
    const int err = errno;
    return {false, QStringLiteral("无法删除“%1”：%2").arg(shownPath(path), failureReason(path, err))};
}

QByteArray resolvedPath(const QByteArray& path)
{
    // With nullptr, realpath allocates the result, which must be released with free.
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved) return {};
    QByteArray out(resolved);
    std::free(resolved);
    return out;
}

bool isWithin(const QByteArray& resolved, const QByteArray& resolvedFolder)
{
    if (resolved.isEmpty() || resolvedFolder.isEmpty()) return false;
    if (resolved == resolvedFolder) return true;
    // The trailing '/' keeps /home/ab from counting as inside /home/a. A folder given as "/"
    // already ends in one, so every resolved path lies within it.
    return resolved.startsWith(resolvedFolder.endsWith('/') ? resolvedFolder : resolvedFolder + '/');
}

std::vector<FolderEntry> listFolder(const QByteArray& folder)
{
    std::vector<FolderEntry> out;
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        FolderEntry entry;
        entry.name = QByteArray(e->d_name);
        if (entry.name == "." || entry.name == "..") continue;
        const QByteArray full = folder + '/' + entry.name;
        struct stat st {};
        // An entry that vanished between readdir and lstat is skipped.
        if (::lstat(full.constData(), &st) != 0) continue;
        entry.isLink = S_ISLNK(st.st_mode);
        // lstat runs first so that a link is seen as a link; for a link, a second stat follows it,
        // and if that fails the stamp stays not-exists.
        if (!entry.isLink) entry.stamp = fromStat(st);
        else if (::stat(full.constData(), &st) == 0) entry.stamp = fromStat(st);
        // st now describes what the entry leads to. A dangling link has no stamp, so it is never a
        // folder.
        entry.isFolder = entry.stamp.exists && S_ISDIR(st.st_mode);
        out.push_back(std::move(entry));
    }
    ::closedir(dir);
    return out;
}

std::optional<std::pair<quint64, quint64>> folderIdentity(const QByteArray& path)
{
    struct stat st {};
    // stat follows links, so a link to a folder gives the folder's own device and inode, and two
    // paths to one folder give equal pairs.
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return std::pair<quint64, quint64>(st.st_dev, st.st_ino);
}
