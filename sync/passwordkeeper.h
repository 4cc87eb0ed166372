#pragma once
// Keeps the WebDAV password out of config.ini: in the desktop's keyring (Secret Service or KWallet,
// through QtKeychain) where one runs; where none does, for this run of the program only, asked once
// when first needed; or, only when the author chose it knowing what it means, in a file of the
// application folder that only the author's account may read. One keeper for the whole program, so
// the dialog and the syncs share what was typed this run.
#include "toolkit/appfolder.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

class Prompts;
class QWidget;

namespace Sync {

class PasswordKeeper {
public:
    enum class Where { Keyring, File, ThisRun };

    explicit PasswordKeeper(AppFolder folder);

    // Whether a keyring answered; asked once per run (the answer can wait for the author to unlock it).
    bool keyringRuns();
    // The password kept for account: from this run, the keyring, or the file.
    std::optional<QString> find(const QString& account);
    // The same, and where none is kept, asked through prompts once this run: a cancelled question
    // is not asked again until the author enters the password in the sync settings.
    std::optional<QString> findOrAsk(const QString& account, Prompts& prompts, QWidget* parent);
    // Keeps password for account: in the keyring when one runs, else in the file when inFile, else
    // for this run. Where it went; *why says what failed on the way (the run still has it).
    Where keep(const QString& account, const QString& password, bool inFile, QString* why = nullptr);
    // The server refused it (a wrong password): forgotten for this run and in the file, so the
    // next sync asks again instead of trying it over and over.
    void refused(const QString& account);
    // Whether the file holds a password (for the dialog's switch).
    bool inFile() const;
    // Removes the file.
    void removeFile();

    // The file, beside config.ini.
    QString filePath() const;
    // The name the keyring lists the entries under.
    static QString service();

private:
    std::optional<QString> fromKeyring(const QString& account);
    bool toKeyring(const QString& account, const QString& password, QString* why);
    std::optional<QString> fromFile(const QString& account) const;
    bool toFile(const QString& account, const QString& password, QString* why) const;

    AppFolder m_folder;
    std::optional<bool> m_keyring;
    QHash<QString, QString> m_thisRun;
    QSet<QString> m_declined; // asked this run and cancelled
    QSet<QString> m_refused;  // the server said the kept one is wrong
};

} // namespace Sync
