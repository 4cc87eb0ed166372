/*
 * Reads and writes the sync section of config.ini under Chinese keys and values. It checks the
 * settings before use and turns them into the TargetSetting the runner takes. load() trims every
 * value: an unknown kind word becomes None, an unknown or empty mode leaves putMode unset, and an
 * empty computer name falls back to the host name. problem() returns the first message that
 * applies, in the order of its checks, or nothing. davFolder() joins the server's path and the
 * remote folder, and account() and target() are built on it.
 */
#include "sync/syncsettings.h"

#include "toolkit/codec.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace Sync {

namespace {
const QString kKindKey = QStringLiteral("方式");
const QString kServerKey = QStringLiteral("服务器");
const QString kUserKey = QStringLiteral("用户名");
const QString kRemoteFolderKey = QStringLiteral("远程文件夹");
const QString kFolderKey = QStringLiteral("备份文件夹");
const QString kPutModeKey = QStringLiteral("上传方式");
const QString kComputerKey = QStringLiteral("电脑名称");

const QString kWebDav = QStringLiteral("WebDAV");
const QString kFolder = QStringLiteral("文件夹");
const QString kDirect = QStringLiteral("直接写入");
const QString kThroughTemporary = QStringLiteral("临时文件再改名");

// What config.ini gives back whole: longer values read back cut.
constexpr qsizetype kMostBytes = 254;
// Counted in QString units (UTF-16), not in bytes.
constexpr qsizetype kMostComputerChars = 32;

QString defaultComputer()
{
    const QString host = QSysInfo::machineHostName().trimmed();
    // Used only when no name is stored, or when load() read an empty one.
    return host.isEmpty() ? QStringLiteral("本机") : host;
}

// The path a folder is known by: its real place when it exists, so a link into the application
// folder is seen for what it is.
QString placeOf(const QString& path)
{
    const QFileInfo info(path);
    const QString real = info.exists() ? info.canonicalFilePath() : QString();
    // canonicalFilePath() resolves links but is empty for a path that does not exist; a cleaned
    // absolute path is used then.
    return real.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : real;
}

// A password typed into the address by habit never reaches the file.
QString withoutPassword(const QString& address)
{
    const QUrl url(address);
    return url.isValid() && !url.userInfo().isEmpty() ? url.toString(QUrl::RemoveUserInfo) : address;
}

bool within(const QString& path, const QString& folder)
{
    // The added "/" keeps "/data/app2" from counting as inside "/data/app"; the folder itself
    // counts.
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}
} // namespace

SyncSettings SyncSettings::load(const Config& config)
{
    SyncSettings s;
    auto read = [&](const QString& key) { return config.readIn(kSyncSection, key).trimmed(); };
    const QString kind = read(kKindKey);
    s.kind = kind == kWebDav ? TargetKind::WebDav : kind == kFolder ? TargetKind::Folder : TargetKind::None;
    s.server = read(kServerKey);
    s.user = read(kUserKey);
    s.remoteFolder = read(kRemoteFolderKey);
    s.folder = read(kFolderKey);
    const QString mode = read(kPutModeKey);
    // Left unset for any other text, so target() falls back to the safe mode until a test has been
    // stored.
    if (mode == kDirect) s.putMode = DavTarget::PutMode::Direct;
    else if (mode == kThroughTemporary) s.putMode = DavTarget::PutMode::TemporaryThenMove;
    s.computer = read(kComputerKey);
    if (s.computer.isEmpty()) s.computer = defaultComputer();
    return s;
}

void SyncSettings::save(const Config& config) const
{
    const QString kindText = kind == TargetKind::WebDav ? kWebDav : kind == TargetKind::Folder ? kFolder : QString();
    // An unset mode is written as empty text, which load() reads back as unset again.
    const QString modeText = !putMode                                 ? QString()
                             : *putMode == DavTarget::PutMode::Direct ? kDirect
                                                                      : kThroughTemporary;
    config.writeGroupIn(kSyncSection, {{kKindKey, kindText},
                                       {kServerKey, withoutPassword(server.trimmed())},
                                       {kUserKey, user.trimmed()},
                                       {kRemoteFolderKey, remoteFolder.trimmed()},
                                       {kFolderKey, folder.trimmed()},
                                       {kPutModeKey, modeText},
                                       {kComputerKey, computer.trimmed()}});
}

std::optional<QString> SyncSettings::problem(const QString& appRoot) const
{
    // Measured in GBK bytes of the trimmed value; a Chinese character takes two, so 128 of them
    // (256 bytes) already exceed 254.
    auto tooLong = [](const QString& value) { return Codec::encodeGbk(value.trimmed()).size() > kMostBytes; };
    const QString name = computer.trimmed();
    if (name.isEmpty()) return QStringLiteral("请填写这台电脑的名称，它会出现在两边都改过的章节的副本名字里。");
    if (name.size() > kMostComputerChars) return QStringLiteral("电脑名称太长，最多 %1 个字。").arg(kMostComputerChars);
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return QStringLiteral("电脑名称里不能有“/”“\\”或控制字符。");
    switch (kind) {
    case TargetKind::None: return std::nullopt;
    case TargetKind::Folder: {
        const QString path = folder.trimmed();
        if (path.isEmpty()) return QStringLiteral("请选择备份文件夹。");
        if (tooLong(path)) return QStringLiteral("备份文件夹的路径太长，请换一个短一些的路径。");
        // Checked before placeOf(), so a relative path is never resolved against the working
        // directory.
        if (QDir::isRelativePath(path)) return QStringLiteral("备份文件夹要写完整的路径（以“/”开头）。");
        const QString place = placeOf(path);
        const QString app = placeOf(appRoot);
        // Inside the application folder the backup would sync into what it backs up.
        if (within(place, app))
            return QStringLiteral("备份文件夹不能是程序文件夹或在它里面，请选程序文件夹以外的地方。");
        if (within(app, place)) return QStringLiteral("程序文件夹在这个备份文件夹里面，请另选一个文件夹。");
        // A path that does not exist yet passes; only an existing non-folder is refused.
        if (QFileInfo(place).exists() && !QFileInfo(place).isDir())
            return QStringLiteral("“%1”不是文件夹。").arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    case TargetKind::WebDav: break;
    }
    const QString address = server.trimmed();
    if (address.isEmpty()) return QStringLiteral("请填写 WebDAV 服务器的地址，例如 https://dav.jianguoyun.com/dav/");
    // Strict parsing, so a malformed address fails isValid() instead of being repaired.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return QStringLiteral("服务器地址要以 https:// 开头，例如 https://dav.jianguoyun.com/dav/");
    if (!url.userInfo().isEmpty()) return QStringLiteral("服务器地址里不要带用户名或密码，请分别填在下面。");
    if (!url.query().isEmpty() || !url.fragment().isEmpty())
        return QStringLiteral("服务器地址里不能有“?”或“#”之后的部分。");
    if (tooLong(address)) return QStringLiteral("服务器地址太长。");
    if (user.trimmed().isEmpty()) return QStringLiteral("请填写用户名（坚果云是登录用的邮箱或手机号）。");
    if (tooLong(user)) return QStringLiteral("用户名太长。");
    const QString remote = remoteFolder.trimmed();
    if (remote.isEmpty()) return QStringLiteral("请填写服务器上存放作品的文件夹，例如 青禾写作");
    if (tooLong(remote)) return QStringLiteral("服务器上的文件夹名字太长。");
    // Empty parts from a leading, trailing or doubled "/" are skipped, but "a/../b" or a part with
    // outer spaces is refused.
    for (const QString& part : remote.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char('\\'))
            || part.trimmed() != part)
            return QStringLiteral("服务器上的文件夹名字不对：“%1”。").arg(part);
    return std::nullopt;
}

QUrl SyncSettings::davFolder() const
{
    QUrl url(server.trimmed());
    url.setUserInfo({});
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    const QStringList parts = remoteFolder.trimmed().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty()) path += parts.join(QLatin1Char('/')) + QLatin1Char('/');
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

QString SyncSettings::account() const
{
    return user.trimmed() + QLatin1Char('@') + davFolder().toString(QUrl::RemoveUserInfo);
}

std::optional<TargetSetting> SyncSettings::target(const QString& password) const
{
    TargetSetting t;
    switch (kind) {
    case TargetKind::None: return std::nullopt;
    // The folder's path is cleaned but not resolved, unlike the check in problem().
    case TargetKind::Folder: t.folder = QDir::cleanPath(folder.trimmed()); return t;
    case TargetKind::WebDav: break;
    }
    t.dav = DavAccount{davFolder(), user.trimmed(), password};
    // Unknown until tested: the way that is safe on every server.
    t.putMode = putMode.value_or(DavTarget::PutMode::TemporaryThenMove);
    return t;
}

} // namespace Sync
