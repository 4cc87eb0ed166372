#include "toolkit/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {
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
} // namespace

FileStamp stampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return fromStat(st);
}

FileResult writeFileAtomically(const QString& path, const QByteArray& bytes, FileStamp* written)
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
    // The rename keeps the inode, size and modification time of the file written here.
    struct stat st {};
    const bool stamped = written && file.handle() >= 0 && ::fstat(file.handle(), &st) == 0;
    if (!file.commit()) return {false, file.errorString()};
    if (written) *written = stamped ? fromStat(st) : stampOf(path);
    return {};
}

std::optional<QByteArray> readWholeFile(const QString& path, QString* error)
{
    QFile file(path);
    if (QFileInfo(path).isDir()) {
        if (error) *error = QStringLiteral("是一个文件夹");
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    return bytes;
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
