#include "toolkit/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileResult writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {false, file.errorString()};
    if (file.write(bytes) != bytes.size()) {
        const QString err = file.errorString();
        file.cancelWriting();
        return {false, err};
    }
    // commit() does not look at the flush it makes itself: a short write there (full disk, file
    // size limit) would still be renamed over the target.
    if (!file.flush()) {
        const QString err = file.errorString();
        file.cancelWriting();
        return {false, err};
    }
    if (!file.commit()) return {false, file.errorString()};
    return {};
}

static QString sizeText(qint64 bytes)
{
    const qint64 mb = 1024 * 1024;
    if (bytes >= mb) return QStringLiteral("%1 MB").arg(double(bytes) / mb, 0, 'f', bytes % mb ? 1 : 0);
    return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
}

std::optional<QByteArray> readWholeFile(const QString& path, QString* error, qint64 limit)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    // Without O_NONBLOCK a FIFO would hold the program in open() until some writer came along.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return fail(QStringLiteral("是一个文件夹"));
        // A device (a link to /dev/zero) or a FIFO never ends; only files are read.
        return fail(QStringLiteral("不是普通文件（可能是管道或设备），不能作为文本打开"));
    }
    if (limit >= 0 && st.st_size > limit) {
        ::close(fd);
        return fail(QStringLiteral("文件大小为 %1，超过了 %2 的上限").arg(sizeText(st.st_size), sizeText(limit)));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    // A file that grows while it is read still stops at the limit.
    QByteArray bytes = limit >= 0 ? file.read(limit + 1) : file.readAll();
    if (file.error() != QFileDevice::NoError) return fail(file.errorString());
    if (limit >= 0 && bytes.size() > limit)
        return fail(QStringLiteral("文件大小超过了 %1 的上限").arg(sizeText(limit)));
    return bytes;
}

bool liesInside(const QString& path, const QString& folder)
{
    // Resolved as the file system sees them, so a link to a folder elsewhere does not count as inside.
    auto resolved = [](const QString& p) {
        char* r = ::realpath(QFile::encodeName(p).constData(), nullptr);
        QByteArray out = r ? QByteArray(r) : QByteArray();
        std::free(r);
        return out;
    };
    const QByteArray inside = resolved(QFileInfo(path).path());
    const QByteArray root = resolved(folder);
    if (inside.isEmpty() || root.isEmpty()) return false;
    return inside == root || inside.startsWith(root.endsWith('/') ? root : root + '/');
}

std::optional<QString> checkEntryName(const QString& name)
{
    if (name.trimmed().isEmpty()) return QStringLiteral("名称不能为空");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("名称不能包含“/”或“\\”");
    if (name.startsWith(QLatin1Char('.'))) return QStringLiteral("名称不能以“.”开头");
    if (name.contains(QChar(0))) return QStringLiteral("名称含有不能使用的字符");
    // Room for ".txt" within the usual 255-byte limit of a file name.
    if (name.toUtf8().size() > 250) return QStringLiteral("名称太长");
    return std::nullopt;
}

FileResult removeToTrash(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return {false, QStringLiteral("找不到“%1”").arg(QDir::toNativeSeparators(path))};
    }
    // Without its data folder Qt cannot set up the trash and moves the entry into the working
    // folder instead, reporting success.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty() && QDir().mkpath(data)) {
        QFile f(path);
        if (f.moveToTrash()) return {};
    }
    if (info.isDir()) {
        QDir parent = info.dir();
        if (parent.rmdir(info.fileName())) return {};
        return {false, QStringLiteral("无法删除文件夹“%1”").arg(QDir::toNativeSeparators(path))};
    }
    QFile f(path);
    if (f.remove()) return {};
    return {false, f.errorString()};
}
