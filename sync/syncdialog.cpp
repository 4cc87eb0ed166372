/*
 * Builds the modal sync settings dialog: a kind choice among none, WebDAV and folder, the fields
 * of each kind, the computer's name and a connection test. Fields start from the saved
 * SyncSettings and the PasswordKeeper; shown() reads them back into a SyncSettings whenever a test
 * or accept needs it. A test runs probeTarget on a one-thread pool and reports through a
 * QFutureWatcher to showTest, which also remembers whether a usable WebDAV account needs uploads
 * through a temporary name. accept validates again, stores the password, saves the settings and
 * closes.
 */
#include "sync/syncdialog.h"

#include "sync/passwordkeeper.h"
#include "toolkit/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThreadPool>
#include <QUuid>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace Sync {

namespace {
// A test never waits long: the author sits in front of it.
constexpr int kTestTimeoutMs = 20000;
// The WebDAV test's limits, set together with kTestTimeoutMs on the test's DavTarget in
// probeTarget.
constexpr int kTestLongestWaitS = 5;

// Checks a folder target by writing a uniquely named scratch file, reading it back byte for byte
// and deleting it; a missing folder reports Missing, and any failed write, read or comparison
// reports Refused.
Probe probeFolder(const QString& path)
{
    Probe p;
    if (!QFileInfo(path).isDir()) {
        p.failure = Outcome::Missing;
        p.message = QStringLiteral("文件夹“%1”不存在。U 盘或网络磁盘接好了吗？").arg(QDir::toNativeSeparators(path));
        return p;
    }
    // The name starts with a prefix that syncs() turns down, so a scratch file left behind is
    // never taken for a synced file.
    const QString scratch =
        path + QStringLiteral("/.qinghe-probe-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Includes CR LF, so a target that rewrites line endings or bytes fails the comparison below.
    const QByteArray bytes = "青禾写作连接测试\r\n\x81\x7f";
    QFile f(scratch);
    // close reports nothing, so a refused write has to show in write or flush.
    const bool written = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
    f.close();
    QFile back(scratch);
    p.readWrite = written && back.open(QIODevice::ReadOnly) && back.readAll() == bytes;
    back.close();
    // Removed whatever the outcome; a failed removal is not reported.
    QFile::remove(scratch);
    if (!p.readWrite) {
        p.failure = Outcome::Refused;
        p.message = QStringLiteral("文件夹“%1”不能写入（只读，或没有权限）。").arg(QDir::toNativeSeparators(path));
        return p;
    }
    p.usable = true;
    p.message = QStringLiteral("文件夹可以读写。");
    return p;
}

// One test at a time, on a thread of the tests' own.
QThreadPool* testPool()
{
    // Created once and never deleted; with one thread, a test started from a reopened dialog
    // queues behind one still running for a closed dialog.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

Probe probeTarget(const TargetSetting& target)
{
    // A folder path takes precedence; otherwise the WebDAV settings are probed with the test's own
    // limits.
    if (!target.folder.isEmpty()) return probeFolder(target.folder);
    DavTarget dav(target.dav);
    dav.setTimeout(kTestTimeoutMs);
    dav.setLongestWait(kTestLongestWaitS);
    return dav.probe();
}
} // namespace

SyncSettingsDialog::SyncSettingsDialog(const Config& config, PasswordKeeper& passwords, Prompts& prompts,
                                       QWidget* parent)
    : QDialog(parent), m_config(config), m_passwords(passwords), m_prompts(prompts),
      m_before(SyncSettings::load(config))
{
    setObjectName(QStringLiteral("SyncSettingsDialog"));
    setWindowTitle(QStringLiteral("同步设置"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QFormLayout;
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("syncKind"));
    m_kind->addItem(QStringLiteral("不同步"));
    m_kind->addItem(QStringLiteral("WebDAV 服务器（坚果云、Nextcloud 等）"));
    m_kind->addItem(QStringLiteral("文件夹（U 盘、移动硬盘、NAS）"));
    auto* kindLabel = new QLabel(QStringLiteral("同步到(&K)："), this);
    kindLabel->setBuddy(m_kind);
    top->addRow(kindLabel, m_kind);
    layout->addLayout(top);

    m_davBox = new QWidget(this);
    auto* dav = new QFormLayout(m_davBox);
    dav->setContentsMargins(0, 0, 0, 0);
    auto field = [this](const QString& name, const QString& placeholder) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setPlaceholderText(placeholder);
        return e;
    };
    m_server = field(QStringLiteral("syncServer"), QStringLiteral("https://dav.jianguoyun.com/dav/"));
    m_user = field(QStringLiteral("syncUser"), QStringLiteral("坚果云：登录用的邮箱或手机号"));
    m_password = field(QStringLiteral("syncPassword"), QStringLiteral("坚果云：第三方应用的密码，不是登录密码"));
    m_password->setEchoMode(QLineEdit::Password);
    m_remote = field(QStringLiteral("syncRemoteFolder"), QStringLiteral("青禾写作"));
    dav->addRow(QStringLiteral("服务器地址："), m_server);
    dav->addRow(QStringLiteral("用户名："), m_user);
    dav->addRow(QStringLiteral("应用密码："), m_password);
    m_inFile = new QCheckBox(QStringLiteral("这台电脑没有系统密钥环：把密码存进程序文件夹里的文件\n"
                                            "（只有本账户能读，但拿到这个文件的人就能看到密码）"),
                             this);
    m_inFile->setObjectName(QStringLiteral("syncPasswordInFile"));
    dav->addRow(QString(), m_inFile);
    dav->addRow(QStringLiteral("服务器上的文件夹："), m_remote);
    layout->addWidget(m_davBox);

    m_folderBox = new QWidget(this);
    auto* folderForm = new QFormLayout(m_folderBox);
    folderForm->setContentsMargins(0, 0, 0, 0);
    auto* folderRow = new QHBoxLayout;
    m_folder = field(QStringLiteral("syncFolder"), QStringLiteral("/media/我/U盘/青禾备份"));
    auto* choose = new QPushButton(QStringLiteral("选择..."), this);
    choose->setObjectName(QStringLiteral("syncChooseFolder"));
    choose->setAutoDefault(false);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(choose);
    folderForm->addRow(QStringLiteral("备份文件夹："), folderRow);
    layout->addWidget(m_folderBox);

    auto* bottom = new QFormLayout;
    m_computer = field(QStringLiteral("syncComputer"), QString());
    bottom->addRow(QStringLiteral("这台电脑的名称："), m_computer);
    layout->addLayout(bottom);

    auto* testRow = new QHBoxLayout;
    m_test = new QPushButton(QStringLiteral("测试连接"), this);
    m_test->setObjectName(QStringLiteral("syncTest"));
    m_test->setAutoDefault(false);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("syncTestResult"));
    m_result->setWordWrap(true);
    m_result->setTextFormat(Qt::PlainText);
    testRow->addWidget(m_test);
    testRow->addWidget(m_result, 1);
    layout->addLayout(testRow);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("syncHint"));
    m_hint->setWordWrap(true);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->hide();
    layout->addWidget(m_hint);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The combo's indices 0, 1, 2 are cast to TargetKind here and in shown(), so the items have to
    // stay in the enum's order.
    m_kind->setCurrentIndex(int(m_before.kind));
    m_server->setText(m_before.server);
    m_user->setText(m_before.user);
    m_remote->setText(m_before.remoteFolder);
    m_folder->setText(m_before.folder);
    m_computer->setText(m_before.computer);
    // The saved password is looked up only for a saved WebDAV account; otherwise the field starts
    // empty.
    if (m_before.kind == TargetKind::WebDav)
        m_password->setText(m_passwords.find(m_before.account()).value_or(QString()));
    // The file option is offered only when no keyring runs; its check mark starts from where the
    // keeper stores now.
    m_inFile->setVisible(!m_passwords.keyringRuns());
    m_inFile->setChecked(m_passwords.inFile());
    // Called by hand because setCurrentIndex above ran before the signal was connected.
    kindChanged();

    connect(m_kind, &QComboBox::currentIndexChanged, this, &SyncSettingsDialog::kindChanged);
    connect(choose, &QPushButton::clicked, this, &SyncSettingsDialog::chooseFolder);
    connect(m_test, &QPushButton::clicked, this, &SyncSettingsDialog::testConnection);
    m_kind->setFocus();
}

QString SyncSettingsDialog::testedKey(const SyncSettings& s)
{
    // The account is what a test proves something about; the folder and none kinds have no key, so
    // they take no putMode from a test.
    return s.kind == TargetKind::WebDav ? s.account() : QString();
}

SyncSettings SyncSettingsDialog::shown() const
{
    SyncSettings s;
    // qBound turns -1, no item selected, into 0.
    s.kind = TargetKind(qBound(0, m_kind->currentIndex(), 2));
    s.server = m_server->text().trimmed();
    s.user = m_user->text().trimmed();
    s.remoteFolder = m_remote->text().trimmed();
    s.folder = m_folder->text().trimmed();
    s.computer = m_computer->text().trimmed();
    // What a test found holds for the account it was run on only.
    const QString key = testedKey(s);
    // putMode comes from the last usable test when it was of this same account, else from the
    // saved settings when the account is unchanged, else stays at the SyncSettings default: test
    // account A, change the user to B, and neither matches.
    if (!key.isEmpty() && key == m_testedKey) s.putMode = m_testedMode;
    else if (!key.isEmpty() && key == testedKey(m_before)) s.putMode = m_before.putMode;
    return s;
}

void SyncSettingsDialog::kindChanged()
{
    const auto kind = TargetKind(qBound(0, m_kind->currentIndex(), 2));
    m_davBox->setVisible(kind == TargetKind::WebDav);
    m_folderBox->setVisible(kind == TargetKind::Folder);
    // Kept off while a test runs; showTest turns it back on.
    m_test->setEnabled(kind != TargetKind::None && !m_testing);
    // The last result and hint belonged to the previous kind.
    m_result->clear();
    m_hint->hide();
}

void SyncSettingsDialog::chooseFolder()
{
    // The picker starts at the typed folder, or at home when the field is empty.
    const QString start = m_folder->text().trimmed().isEmpty() ? QDir::homePath() : m_folder->text().trimmed();
    const QString chosen = m_prompts.openFolder(this, QStringLiteral("选择备份文件夹"), start);
    if (!chosen.isEmpty()) m_folder->setText(QDir::cleanPath(chosen));
}

void SyncSettingsDialog::showHint(const QString& text)
{
    m_hint->setText(text);
    m_hint->show();
}

void SyncSettingsDialog::testConnection()
{
    if (m_testing) return;
    const SyncSettings s = shown();
    if (s.kind == TargetKind::None) return;
    // The settings are checked against the application folder first, then a WebDAV password is
    // required; either failure shows a hint and starts no test.
    if (const std::optional<QString> problem = s.problem(m_config.folder().root())) {
        showHint(*problem);
        return;
    }
    if (s.kind == TargetKind::WebDav && m_password->text().isEmpty()) {
        showHint(QStringLiteral("请填写应用密码。"));
        m_password->setFocus();
        return;
    }
    m_hint->hide();
    m_testing = true;
    m_test->setEnabled(false);
    m_result->setText(QStringLiteral("正在测试连接……"));
    // The network stays off the window's thread. The job holds nothing of the dialog's: closed
    // meanwhile, the dialog hears nothing of it.
    const TargetSetting target = *s.target(m_password->text());
    auto* watcher = new QFutureWatcher<Probe>(this);
    // s is captured by value so the result is matched to the settings tested, not to fields edited
    // during the test.
    connect(watcher, &QFutureWatcher<Probe>::finished, this, [this, watcher, s] {
        showTest(watcher->result(), s);
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(testPool(), [target] { return probeTarget(target); }));
}

void SyncSettingsDialog::showTest(const Probe& probe, const SyncSettings& tested)
{
    m_testing = false;
    // The kind may have changed during the test, so the button follows the current one.
    m_test->setEnabled(shown().kind != TargetKind::None);
    m_result->setText(probe.message);
    // Failed tests and folder tests leave the remembered key and mode as they were.
    if (probe.usable && tested.kind == TargetKind::WebDav) {
        m_testedKey = testedKey(tested);
        // A server that refuses a write whose If-Match cannot match keeps every upload whole by
        // itself; any other is written to a temporary name first.
        m_testedMode = probe.honoursIfMatch ? DavTarget::PutMode::Direct : DavTarget::PutMode::TemporaryThenMove;
    }
    emit testEnded(probe.message);
}

void SyncSettingsDialog::accept()
{
    const SyncSettings s = shown();
    if (const std::optional<QString> problem = s.problem(m_config.folder().root())) {
        showHint(*problem);
        return;
    }
    QString why;
    if (s.kind == TargetKind::WebDav) {
        const QString password = m_password->text();
        // Checked here as well as in testConnection because OK can be pressed without a test.
        if (password.isEmpty()) {
            showHint(QStringLiteral("请填写应用密码。"));
            m_password->setFocus();
            return;
        }
        // With a keyring running the checkbox is hidden and its state ignored.
        bool inFile = !m_passwords.keyringRuns() && m_inFile->isChecked();
        // Asked only when switching to file storage; while the keeper already stores in the file,
        // it goes on without asking.
        if (inFile && !m_passwords.inFile()) {
            // Said once more in words, with keeping it for this run only as what Enter chooses.
            const int answer =
                m_prompts.choose(this,
                                 QStringLiteral("密码会以可以还原的形式存进“%1”。\n只有你的账户能读这个文件，"
                                                "但拿到这个文件（或这台电脑的备份）的人就能看到密码，登录你的网盘。\n"
                                                "存进文件吗？")
                                     .arg(QDir::toNativeSeparators(m_passwords.filePath())),
                                 {QStringLiteral("存进文件"), QStringLiteral("不存，只在这次运行中记住")}, 1, 1,
                                 MsgIcon::Question, QStringLiteral("同步设置"));
            inFile = answer == 0;
        }
        m_passwords.keep(s.account(), password, inFile, &why);
    }
    // Saved even when keep() reported a problem; that problem is then shown before the dialog
    // closes.
    s.save(m_config);
    if (!why.isEmpty()) m_prompts.message(this, why, MsgIcon::Information, QStringLiteral("同步设置"));
    QDialog::accept();
}

bool SyncSettingsDialog::edit(const Config& config, PasswordKeeper& passwords, Prompts& prompts, QWidget* parent)
{
    SyncSettingsDialog dialog(config, passwords, prompts, parent);
    // True only when accept() got past its checks and closed the dialog.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace Sync
