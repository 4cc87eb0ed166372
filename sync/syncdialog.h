#pragma once
// 同步设置: where this computer syncs to (nowhere, a WebDAV server, a backup folder), the account
// with its password, this computer's name, and 测试连接, which asks the server what it honours on a
// thread of its own and says in plain Chinese what is wrong. What it finds decides how uploads are
// written, kept with the settings on 确定. Enter is 确定, Esc gives up.
#include "sync/davtarget.h"
#include "sync/syncsettings.h"

#include <QDialog>

#include <optional>

class Prompts;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Sync {

class PasswordKeeper;

class SyncSettingsDialog : public QDialog {
    Q_OBJECT
public:
    SyncSettingsDialog(const Config& config, PasswordKeeper& passwords, Prompts& prompts, QWidget* parent = nullptr);

    // The settings as the fields show them (the put mode as last tested for this account).
    SyncSettings shown() const;
    // Whether a connection test is under way.
    bool testing() const { return m_testing; }

    void accept() override;

    // Shows the dialog modally; true when settings were stored.
    static bool edit(const Config& config, PasswordKeeper& passwords, Prompts& prompts, QWidget* parent);

signals:
    // A connection test ended with this message (for whoever waits for it).
    void testEnded(const QString& message);

private:
    void kindChanged();
    void chooseFolder();
    void testConnection();
    void showTest(const Probe& probe, const SyncSettings& tested);
    void showHint(const QString& text);
    // The account a test result belongs to: a result for other fields is not theirs.
    static QString testedKey(const SyncSettings& s);

    Config m_config;
    PasswordKeeper& m_passwords;
    Prompts& m_prompts;
    SyncSettings m_before;
    QComboBox* m_kind = nullptr;
    QWidget* m_davBox = nullptr;
    QWidget* m_folderBox = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_inFile = nullptr;
    QLineEdit* m_remote = nullptr;
    QLineEdit* m_folder = nullptr;
    QLineEdit* m_computer = nullptr;
    QPushButton* m_test = nullptr;
    QLabel* m_result = nullptr;
    QLabel* m_hint = nullptr;
    bool m_testing = false;
    // What the last test found, for the fields it was run on.
    QString m_testedKey;
    std::optional<DavTarget::PutMode> m_testedMode;
};

} // namespace Sync
