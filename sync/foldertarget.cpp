/*
 * A sync target that is a plain folder on disk. Each file's tag is its size and nanosecond
 * modification time read with lstat. Put, remove and move first compare the tag now with the
 * caller's expected tag, so a file changed since it was listed is never overwritten. Writing
 * creates missing parent folders through makeParents. Reading compares the tag before and after,
 * so bytes read while another client wrote are refused. The folder's identity lives in a small
 * file under the bookkeeping folder.
 */
#include "sync/foldertarget.h"

#include "sync/scan.h"
#include "toolkit/files.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace Sync {

namespace {
// For example, size 12 and time 1700000000123456789 ns give "12-1700000000123456789"; a rewrite
// that moves either number gives a new tag.
QString tagOf(qint64 size, qint64 mtimeNs) { return QStringLiteral("%1-%2").arg(size).arg(mtimeNs); }

QString identityFile() { return kBookkeepingFolder + QStringLiteral("/library"); }
} // namespace

// Walks every component but the last, which is the file name: for "a/b/c.txt" it makes root/a,
// then root/a/b. lstat does not follow links, so a link to a folder stops the walk as "not a
// folder". EEXIST is accepted because a folder made in between is as good as one made here.
bool makeParents(const QString& root, const QString& relative, QString* error)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    QByteArray at = QFile::encodeName(root);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        at += '/' + parts[i].toUtf8();
        struct stat st {};
        if (::lstat(at.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            if (error) *error = QStringLiteral("“%1”不是文件夹").arg(shownPath(QFile::decodeName(at)));
            return false;
        }
        if (::mkdir(at.constData(), 0777) != 0 && errno != EEXIST) {
            if (error) *error = failureReason(QFile::decodeName(at), errno);
            return false;
        }
    }
    return true;
}

FolderTarget::FolderTarget(QString root) : m_root(QDir::cleanPath(std::move(root))) {}

// Empty when lstat fails, which the callers take as "nothing there". "?" for a link, folder or
// other non-regular entry, which matches no real tag and no empty expectation.
QString FolderTarget::tagNow(const QString& path) const
{
    struct stat st {};
    if (::lstat(QFile::encodeName(full(path)).constData(), &st) != 0) return {};
    if (!S_ISREG(st.st_mode)) return QStringLiteral("?");
    return tagOf(st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
}

// An empty expectTag means the caller expects no file, and only a missing entry satisfies it. Any
// other difference is reported as Changed.
Outcome FolderTarget::expect(const QString& path, const QString& expectTag) const
{
    const QString now = tagNow(path);
    if (now == expectTag) return {};
    return {Outcome::Changed,
            expectTag.isEmpty() ? QStringLiteral("同步目标里已经有这个文件")
                                : QStringLiteral("同步目标里的文件刚被改过"),
            0};
}

// Returns nullopt, with the outcome set, when the folder is gone or the file cannot be read.
// Returns an empty string when the folder has no identity yet. Only the first line counts.
std::optional<QString> FolderTarget::identity(Outcome* outcome)
{
    if (!QFileInfo(m_root).isDir()) {
        if (outcome) *outcome = {Outcome::Missing, QStringLiteral("找不到文件夹“%1”").arg(shownPath(m_root)), 0};
        return std::nullopt;
    }
    if (!entryExists(full(identityFile()))) return QString();
    QString error;
    const std::optional<QByteArray> bytes = readWholeFile(full(identityFile()), &error, 4096);
    if (!bytes) {
        if (outcome) *outcome = {Outcome::Failed, error, 0};
        return std::nullopt;
    }
    return QString::fromUtf8(*bytes).section(QLatin1Char('\n'), 0, 0).trimmed();
}

Outcome FolderTarget::setIdentity(const QString& identity)
{
    QString error;
    if (!makeParents(m_root, identityFile(), &error)) return {Outcome::Failed, error, 0};
    // The identity and the format of what the folder holds.
    const FileResult put = writeFileAtomically(full(identityFile()), (identity + QStringLiteral("\n1\n")).toUtf8());
    return put ? Outcome{} : Outcome{Outcome::Failed, put.error, 0};
}

// Reuses the local scan. An incomplete scan still returns the files it found, with complete false
// and the unreadable paths named in error.
Listing FolderTarget::list()
{
    Listing out;
    if (!QFileInfo(m_root).isDir()) {
        out.error = QStringLiteral("找不到文件夹“%1”").arg(shownPath(m_root));
        return out;
    }
    const Scan scan = scanLocal(m_root);
    out.complete = scan.complete;
    if (!scan.complete) out.error = QStringLiteral("读不出“%1”").arg(scan.unreadable.join(QStringLiteral("”“")));
    for (const LocalFile& f : scan.files) out.files.push_back({f.path, f.size, tagOf(f.size, f.mtimeNs), {}, {}});
    return out;
}

// Missing only when no entry existed before the read. A read that fails on an existing entry is
// Failed.
std::optional<QByteArray> FolderTarget::get(const QString& path, QString* tag, Outcome* outcome)
{
    const QString before = tagNow(path);
    QString error;
    std::optional<QByteArray> bytes = readWholeFile(full(path), &error);
    if (!bytes) {
        if (outcome)
            *outcome = before.isEmpty() ? Outcome{Outcome::Missing, error, 0} : Outcome{Outcome::Failed, error, 0};
        return std::nullopt;
    }
    // Another client writing it meanwhile: the bytes may be neither version.
    if (tagNow(path) != before) {
        if (outcome) *outcome = {Outcome::Changed, QStringLiteral("读的时候文件正被改动"), 0};
        return std::nullopt;
    }
    // The tag before the read equals the tag after it, so it describes exactly these bytes.
    if (tag) *tag = before;
    if (outcome) *outcome = {};
    return bytes;
}

Outcome FolderTarget::put(const QString& path, const QByteArray& bytes, const QString& expectTag, QString* tag)
{
    if (Outcome o = expect(path, expectTag); !o) return o;
    QString error;
    if (!makeParents(m_root, path, &error)) return {Outcome::Failed, error, 0};
    FileStamp written;
    if (const FileResult r = writeFileAtomically(full(path), bytes, &written); !r) {
        // A full disk is told apart only by the text of the error message.
        return {r.error.contains(QStringLiteral("磁盘已满")) ? Outcome::Full : Outcome::Failed, r.error, 0};
    }
    // What arrived is what was sent.
    if (written.size != bytes.size()) return {Outcome::Failed, QStringLiteral("写入后大小不对"), 0};
    // The tag is taken from the stamp of the file just written, so the caller can pass it as
    // expectTag on the next change.
    if (tag) *tag = tagOf(written.size, written.mtimeNs);
    return {};
}

Outcome FolderTarget::remove(const QString& path, const QString& expectTag)
{
    if (Outcome o = expect(path, expectTag); !o) return o;
    // The file goes to the trash and is not unlinked.
    const FileResult r = removeToTrash(full(path));
    return r ? Outcome{} : Outcome{Outcome::Failed, r.error, 0};
}

Outcome FolderTarget::move(const QString& from, const QString& to, const QString& expectTag, QString* tag)
{
    if (Outcome o = expect(from, expectTag); !o) return o;
    QString error;
    if (!makeParents(m_root, to, &error)) return {Outcome::Failed, error, 0};
    const FileResult r = renameWithoutReplacing(full(from), full(to));
    // If "to" exists after a failed rename, the name was taken in between, so the failure is
    // Changed.
    if (!r) return {entryExists(full(to)) ? Outcome::Changed : Outcome::Failed, r.error, 0};
    if (tag) *tag = tagNow(to);
    return {};
}

// Checks no tag. The source must exist, must not be a link, and must be a folder exactly when
// folder is true.
Outcome FolderTarget::moveEntry(const QString& from, const QString& to, bool folder)
{
    const QFileInfo source(full(from));
    if (!source.exists() || source.isSymLink() || source.isDir() != folder)
        return {Outcome::Missing, QStringLiteral("同步目标里没有“%1”").arg(from), 0};
    QString error;
    if (!makeParents(m_root, to, &error)) return {Outcome::Failed, error, 0};
    const FileResult r = renameWithoutReplacing(full(from), full(to));
    if (!r) return {entryExists(full(to)) ? Outcome::Changed : Outcome::Failed, r.error, 0};
    return {};
}

std::optional<std::vector<RemoteFile>> FolderTarget::listBookkeeping(const QString& folder, Outcome* outcome)
{
    const QString relative = kBookkeepingFolder + QLatin1Char('/') + folder;
    const QDir dir(full(relative));
    std::vector<RemoteFile> out;
    // A bookkeeping folder that does not exist yet is an empty list, not an error.
    if (!dir.exists()) return out;
    if (!dir.isReadable()) {
        if (outcome) *outcome = {Outcome::Failed, QStringLiteral("读不出“%1”").arg(shownPath(dir.path())), 0};
        return std::nullopt;
    }
    // Regular files only, hidden ones included and links left out, sorted by name. Paths are
    // relative to the target's root.
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        const QString path = relative + QLatin1Char('/') + f.fileName();
        out.push_back({path, f.size(), tagNow(path), {}, {}});
    }
    return out;
}

} // namespace Sync
