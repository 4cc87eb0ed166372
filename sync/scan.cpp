/*
 * Walks the synced folders below the application folder with POSIX directory calls and collects
 * each regular file's UTF-8 relative path, size and modification time into a Scan, leaving hashes
 * for hashFile to read later. Walker carries the root and the growing Scan through a recursive
 * walk; scanLocal starts it once per synced folder and sorts the result. Names that are not UTF-8,
 * links and other non-regular entries go to leftOut with a reason, and unreadable folders clear
 * complete. syncs applies the same name rules to a path given as text.
 */
#include "sync/scan.h"

#include "toolkit/codec.h"
#include "toolkit/files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace Sync {

namespace {

// Accepts bytes only when they decode without error and encode back to the very same bytes, so the
// QString names exactly the entry on disk; otherwise the caller falls back to code page 936 for
// display or leaves the entry out.
std::optional<QString> utf8Name(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = decoder(bytes);
    if (decoder.hasError() || name.toUtf8() != bytes) return std::nullopt;
    return name;
}

// A relative path as the tree shows it: each name in UTF-8 when it is that, else code page 936.
QString shown(const QByteArray& path)
{
    QStringList parts;
    for (const QByteArray& part : path.split('/')) parts << utf8Name(part).value_or(Codec::decodeGbk(part));
    return parts.join(QLatin1Char('/'));
}

// A name that a save or a sync in progress gives its temporary file, or that sync keeps to itself.
bool isBookkeeping(const QString& name)
{
    return isShortTemporaryName(name) || name.startsWith(QLatin1String(".qinghe-"))
           || name == QLatin1String(".recovery");
}

struct Walker {
    QByteArray root;
    Scan out;

    void walk(const QByteArray& relative, bool mustExist)
    {
        const QByteArray folder = root + '/' + relative;
        DIR* dir = ::opendir(folder.constData());
        if (!dir) {
            // A synced folder absent at the top level counts as empty; below it the walk passes
            // mustExist, so a subfolder that vanished or cannot be opened marks the scan
            // incomplete.
            if (errno == ENOENT && !mustExist) return;
            out.complete = false;
            out.unreadable << shown(relative);
            return;
        }
        std::vector<QByteArray> names;
        // readdir returns null both at the end and on error, so errno is cleared first and read
        // right after the loop to tell the two apart.
        errno = 0;
        while (const dirent* e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..") names.push_back(name);
        }
        const int err = errno;
        ::closedir(dir);
        if (err != 0) {
            out.complete = false;
            out.unreadable << shown(relative);
            return;
        }
        // Byte order keeps the visiting order stable; scanLocal still sorts the final list by
        // QString path.
        std::sort(names.begin(), names.end());
        for (const QByteArray& name : names) {
            const QByteArray path = relative + '/' + name;
            const QByteArray full = root + '/' + path;
            struct stat st {};
            if (::lstat(full.constData(), &st) != 0) continue; // gone meanwhile
            const std::optional<QString> text = utf8Name(name);
            // A folder whose name is not UTF-8 is not entered, so everything below it stays out
            // with it.
            if (!text) {
                out.leftOut.push_back(
                    {shown(path),
                     QStringLiteral("名字不是 UTF-8 编码（多半是从 Windows 压缩包解出的），改名后才能同步")});
                continue;
            }
            if (isBookkeeping(*text)) continue;
            if (S_ISLNK(st.st_mode)) {
                out.leftOut.push_back({shown(path), QStringLiteral("是一个链接，不同步")});
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                walk(path, true);
            } else if (S_ISREG(st.st_mode)) {
                out.files.push_back({QString::fromUtf8(path),
                                     qint64(st.st_size),
                                     qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                                     {}});
            } else {
                out.leftOut.push_back({shown(path), QStringLiteral("不是普通文件，不同步")});
            }
        }
    }
};

} // namespace

const QStringList& syncedFolders()
{
    static const QStringList folders{QStringLiteral("Book"), QStringLiteral("Data"), QStringLiteral("Story"),
                                     QStringLiteral("late"), QStringLiteral("checks")};
    return folders;
}

Scan scanLocal(const QString& root)
{
    Walker w;
    w.root = QFile::encodeName(root);
    for (const QString& folder : syncedFolders()) w.walk(folder.toUtf8(), false);
    std::sort(w.out.files.begin(), w.out.files.end(),
              [](const LocalFile& a, const LocalFile& b) { return a.path < b.path; });
    return std::move(w.out);
}

bool syncs(const QString& relativePath)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    // A path needs a synced folder and at least one name below it: "Book" alone fails,
    // "Book/a.txt" passes. Every part, the folder included, is then screened.
    if (parts.size() < 2 || !syncedFolders().contains(parts.front())) return false;
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || isBookkeeping(part)
            || part.contains(QLatin1Char('\\')) || part.contains(QChar(0)))
            return false;
    return true;
}

QByteArray hashOf(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

std::optional<QByteArray> hashFile(const QString& path, QString* error)
{
    // Plain files only: a FIFO put in a file's place would block the read.
    const std::optional<QByteArray> bytes = readWholeFile(path, error);
    if (!bytes) return std::nullopt;
    return hashOf(*bytes);
}

} // namespace Sync
