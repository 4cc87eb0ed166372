/*
 * Keeps one sync password per account in three places: a table for this run, the desktop keyring
 * reached through QtKeychain, and a file readable only by the owner that holds the account on its
 * first line and the base64 of the password on its second. find looks in this run's table, then
 * the file, then the keyring, and copies what it finds into the table; findOrAsk falls back to a
 * prompt and remembers a cancel per account. keep always fills the table, then writes to the
 * keyring when the one-time probe found it answering, and removes the file once the keyring has
 * the password. refused blocks the stored copies until keep is called again.
 */
#include "sync/passwordkeeper.h"

#include "toolkit/prompts.h"

#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace Sync {

namespace {
constexpr int kKeyringWaitMs = 60000; // the desktop may ask the author to unlock the keyring first
const QString kCheckKey = QStringLiteral("keyring-check");

// ended stays false when the wait ran out, and error starts as OtherError, so a job that never
// answered reads as a failure.
struct JobEnd {
    bool ended = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;
};

// Runs a keychain job to its end on this thread. The job deletes itself when it ends, also when
// that is after the wait was given up.
JobEnd finish(QKeychain::Job* job)
{
    JobEnd end;
    QEventLoop loop;
    // The lambda writes into locals by reference; with loop as the context object, the connection
    // is dropped when loop is destroyed, so a job that ends after finish has returned touches
    // nothing.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        end.ended = true;
        end.error = done->error();
        end.errorString = done->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) end.text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->start();
    // The loop is entered only when the job has not already ended inside start, so an answer given
    // at once does not leave the loop waiting for the timer.
    if (!end.ended) loop.exec();
    return end;
}
} // namespace

PasswordKeeper::PasswordKeeper(AppFolder folder) : m_folder(std::move(folder)) {}

QString PasswordKeeper::service() { return QStringLiteral("青禾写作 同步"); }

QString PasswordKeeper::filePath() const { return m_folder.path(QStringLiteral("sync-password")); }

bool PasswordKeeper::keyringRuns()
{
    if (!m_keyring) {
        auto* job = new QKeychain::ReadPasswordJob(service());
        job->setKey(kCheckKey);
        const JobEnd end = finish(job);
        // A read of the check key returns NoError or EntryNotFound only when a keyring answered; a
        // timeout or any other error counts as no keyring. The result is cached, so the probe and
        // its possible wait of up to a minute happen once per keeper.
        m_keyring = end.ended && (end.error == QKeychain::NoError || end.error == QKeychain::EntryNotFound);
    }
    return *m_keyring;
}

std::optional<QString> PasswordKeeper::fromKeyring(const QString& account)
{
    // Without a running keyring the read is skipped, so each lookup does not wait again.
    if (!keyringRuns()) return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(service());
    job->setKey(account);
    const JobEnd end = finish(job);
    if (!end.ended || end.error != QKeychain::NoError) return std::nullopt;
    return end.text;
}

bool PasswordKeeper::toKeyring(const QString& account, const QString& password, QString* why)
{
    auto* job = new QKeychain::WritePasswordJob(service());
    job->setKey(account);
    job->setTextData(password);
    const JobEnd end = finish(job);
    if (end.ended && end.error == QKeychain::NoError) return true;
    if (why)
        *why = QStringLiteral("密码没能存进系统的密钥环（%1），这次运行中记着，下次启动再问。")
                   .arg(end.ended ? end.errorString : QStringLiteral("密钥环没有回答"));
    return false;
}

std::optional<QString> PasswordKeeper::fromFile(const QString& account) const
{
    QFile f(filePath());
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The file holds a single account; a lookup for any other account finds nothing there.
    if (lines.size() < 2 || QString::fromUtf8(lines[0]) != account) return std::nullopt;
    return QString::fromUtf8(QByteArray::fromBase64(lines[1]));
}

bool PasswordKeeper::toFile(const QString& account, const QString& password, QString* why) const
{
    // QSaveFile writes beside the target and replaces it only at commit, so a failed write leaves
    // the previous file whole.
    QSaveFile f(filePath());
    bool ok = f.open(QIODevice::WriteOnly);
    // Readable by the author's account alone, before a byte of it is written.
    ok = ok && f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // write returns -1 on failure, which this check catches.
    ok = ok && f.write(account.toUtf8() + '\n' + password.toUtf8().toBase64() + '\n') >= 0;
    ok = ok && f.commit();
    if (!ok && why)
        *why = QStringLiteral("密码没能存进文件（%1），这次运行中记着，下次启动再问。").arg(f.errorString());
    return ok;
}

bool PasswordKeeper::inFile() const { return QFile::exists(filePath()); }

void PasswordKeeper::removeFile() { QFile::remove(filePath()); }

std::optional<QString> PasswordKeeper::find(const QString& account)
{
    // This run's table wins; refused removes the account from it and keep puts it back, so it
    // never holds a refused password.
    if (const auto known = m_thisRun.constFind(account); known != m_thisRun.cend()) return *known;
    // Refused by the server: what the keyring or the file holds is the old one.
    if (m_refused.contains(account)) return std::nullopt;
    // The file is read before the keyring.
    std::optional<QString> found = fromFile(account);
    if (!found) found = fromKeyring(account);
    if (found) m_thisRun.insert(account, *found);
    return found;
}

std::optional<QString> PasswordKeeper::findOrAsk(const QString& account, Prompts& prompts, QWidget* parent)
{
    if (std::optional<QString> found = find(account)) return found;
    if (m_declined.contains(account)) return std::nullopt;
    const QString typed = prompts.password(
        parent, QStringLiteral("请输入同步用的应用密码（%1）。\n这次运行中记着，不会写进设置文件。").arg(account),
        QStringLiteral("同步"));
    // An empty answer, whether cancelled or blank, marks the account declined until keep clears
    // the mark.
    if (typed.isEmpty()) {
        m_declined.insert(account);
        return std::nullopt;
    }
    QString why;
    // inFileWanted is false here: the password goes to the keyring when one runs, otherwise it
    // stays for this run and any file is removed. why is dropped because the run keeps the
    // password whatever failed.
    keep(account, typed, false, &why);
    return typed;
}

PasswordKeeper::Where PasswordKeeper::keep(const QString& account, const QString& password, bool inFileWanted,
                                           QString* why)
{
    // The table is filled first, so the password is usable this run even when every store fails;
    // clearing both marks lets find and findOrAsk return it.
    m_thisRun.insert(account, password);
    m_declined.remove(account);
    m_refused.remove(account);
    if (keyringRuns()) {
        if (toKeyring(account, password, why)) {
            // Kept safely now: no copy stays readable on disk.
            removeFile();
            return Where::Keyring;
        }
        return Where::ThisRun;
    }
    if (inFileWanted) return toFile(account, password, why) ? Where::File : Where::ThisRun;
    // Without a keyring and without the file wanted, an old file is removed so a later run cannot
    // read a stale password from it.
    removeFile();
    return Where::ThisRun;
}

void PasswordKeeper::refused(const QString& account)
{
    m_thisRun.remove(account);
    m_refused.insert(account);
    // The file is removed only when it holds this account.
    if (fromFile(account)) removeFile();
}

} // namespace Sync
