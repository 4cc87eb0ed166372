#pragma once
// Where this computer syncs to, as kept in config.ini's section "同步": the kind of target, the
// WebDAV server with its user and the library's folder there, or a backup folder; how uploads are
// written (what 测试连接 found the server honours); and the name this computer signs its kept
// copies with. The password is never among them: PasswordKeeper keeps it.
#include "settings/config.h"
#include "sync/syncrunner.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace Sync {

enum class TargetKind { None, WebDav, Folder };

struct SyncSettings {
    TargetKind kind = TargetKind::None;
    QString server;       // the WebDAV address, e.g. https://dav.jianguoyun.com/dav/
    QString user;         // the account's user name (坚果云: the e-mail address)
    QString remoteFolder; // the library's folder below the address, e.g. 青禾写作
    QString folder;       // the backup folder's path
    // How uploads are written; nullopt until 测试连接 found out, and then the safe way is taken.
    std::optional<DavTarget::PutMode> putMode;
    QString computer; // the name kept copies carry; this computer's host name until changed

    static SyncSettings load(const Config& config);
    // Writes every key in one write of the file.
    void save(const Config& config) const;

    // What is wrong with these settings for the application folder at appRoot, in plain Chinese;
    // nullopt when they can be used (or the kind is None).
    std::optional<QString> problem(const QString& appRoot) const;
    // The library's folder on the server: the address and the remote folder, without user or
    // password, ending in "/".
    QUrl davFolder() const;
    // The key the password is kept under: the user at the library's folder.
    QString account() const;
    // The target for the runner; nullopt when none is set. password: the WebDAV password.
    std::optional<TargetSetting> target(const QString& password = QString()) const;

    bool operator==(const SyncSettings&) const = default;
};

// The section of config.ini the settings live in.
inline const QString kSyncSection = QStringLiteral("同步");

} // namespace Sync
