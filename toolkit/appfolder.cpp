/*
 * Finds the folder holding the running program from its executable's path as raw bytes and checks
 * that it is a directory. When those bytes can't round-trip through Qt's file-name encoding, it
 * opens a descriptor on the folder and uses that descriptor's /proc/self/fd name as the root. Each
 * failure returns nullopt with a reason built from errno or the folder's shown name. path() and
 * toBackslash() then only work on that root string.
 */
#include "toolkit/appfolder.h"

#include "toolkit/codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// cleanPath drops a trailing slash, so "/opt/app/" becomes "/opt/app" and path() never joins with
// "//".
AppFolder::AppFolder(QString root) : m_root(QDir::cleanPath(std::move(root))) {}

std::optional<AppFolder> AppFolder::ofExecutable(QString* why)
{
    QByteArray exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), size_t(exe.size()));
    // readlink writes no terminating NUL and stops at the buffer's end, so a result that fills all
    // 4096 bytes may be cut short and is refused.
    if (n <= 0 || n >= exe.size()) {
        if (why)
            *why = QStringLiteral("找不到程序文件本身（/proc/self/exe）：%1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    // Drops the zero padding after the n bytes readlink wrote.
    exe.truncate(n);
    return ofExecutablePath(exe, why);
}

std::optional<AppFolder> AppFolder::ofExecutablePath(const QByteArray& exePath, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return std::nullopt;
    };
    const qsizetype slash = exePath.lastIndexOf('/');
    if (!exePath.startsWith('/') || slash < 0)
        return fail(QStringLiteral("程序文件的路径不完整：%1").arg(QString::fromUtf8(exePath)));
    // An executable straight under the root, such as "/prog", gives "/" rather than an empty
    // folder.
    const QByteArray dir = slash == 0 ? QByteArray("/") : exePath.left(slash);
    // How the folder is shown in the message: code page 936 bytes decoded as such.
    const QString shown = QString::fromUtf8(dir).toUtf8() == dir ? QString::fromUtf8(dir) : Codec::decodeGbk(dir);
    struct stat st {};
    if (::stat(dir.constData(), &st) != 0)
        return fail(QStringLiteral("“%1”：%2").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(st.st_mode)) return fail(QStringLiteral("“%1”不是文件夹").arg(shown));

    const QString decoded = QFile::decodeName(dir);
    // The decoded name is used only when encoding it gives back exactly the same bytes.
    if (QFile::encodeName(decoded) == dir) return AppFolder(decoded);
    // Qt's paths are UTF-8 text: these bytes have no QString that leads back to them. The folder
    // stays reachable through a descriptor of it, whose /proc name is plain ASCII.
    const int fd = ::open(dir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(QStringLiteral("“%1”：%2").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    const QString through = QStringLiteral("/proc/self/fd/%1").arg(fd);
    if (!QFileInfo(through).isDir()) {
        ::close(fd);
        return fail(QStringLiteral("“%1”的路径不是 UTF-8，而且无法经由 %2 使用").arg(shown, through));
    }
    // fd is left open here: the returned path works only while it stays open.
    return AppFolder(through);
}

QString AppFolder::path(const QString& relative) const
{
    // With an empty relative the root is returned bare, with no trailing slash.
    if (relative.isEmpty()) return m_root;
    return m_root + QLatin1Char('/') + relative;
}

QString AppFolder::toBackslash(const QString& nativePath)
{
    QString s = nativePath;
    s.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return s;
}
