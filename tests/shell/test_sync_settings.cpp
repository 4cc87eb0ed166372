// 工具 → 同步设置 and 工具 → 同步记录 through the real window: the fields filled with real keys and
// the dialog answered with Enter, 测试连接 against a real Apache WebDAV server and a plain HTTP server
// on 127.0.0.1, the settings back after a restart, the password never in config.ini (kept for the
// run, or in a file of the author's choosing), and the log of a real sync of the book of real
// manuscripts, with a chapter both computers changed opened side by side.
#include "support/davservers.h"
#include "support/httpserver.h"
#include "support/modal.h"
#include "support/windowfixture.h"
#include "sync/engine.h"
#include "sync/foldertarget.h"
#include "sync/passwordkeeper.h"
#include "sync/synclog.h"
#include "sync/syncsettings.h"
#include "sync/syncstate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Sync;

namespace {
// Types text into a field as the author does: ASCII key by key, anything else as an input method
// commits it.
void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QString ascii;
    auto flush = [&] {
        if (!ascii.isEmpty()) QTest::keyClicks(field, ascii);
        ascii.clear();
    };
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            ascii += c;
            continue;
        }
        flush();
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    flush();
    QCOMPARE(field->text(), text);
}

// The kind chosen with the arrow keys from 不同步: 1 down is WebDAV, 2 is a folder.
void chooseKind(QDialog* dialog, int index)
{
    auto* kind = dialog->findChild<QComboBox*>(u"syncKind"_s);
    kind->setFocus();
    while (kind->currentIndex() > index) QTest::keyClick(kind, Qt::Key_Up);
    while (kind->currentIndex() < index) QTest::keyClick(kind, Qt::Key_Down);
    QCOMPARE(kind->currentIndex(), index);
}

QLineEdit* field(QDialog* dialog, const QString& name) { return dialog->findChild<QLineEdit*>(name); }

struct Account {
    QString server, user, password, remote;
};

void fillDav(QDialog* dialog, const Account& a)
{
    chooseKind(dialog, 1);
    typeInto(field(dialog, u"syncServer"_s), a.server);
    typeInto(field(dialog, u"syncUser"_s), a.user);
    typeInto(field(dialog, u"syncPassword"_s), a.password);
    typeInto(field(dialog, u"syncRemoteFolder"_s), a.remote);
}

// 测试连接 pressed with the keyboard; the answer it shows.
QString testConnection(QDialog* dialog)
{
    auto* test = dialog->findChild<QPushButton*>(u"syncTest"_s);
    auto* result = dialog->findChild<QLabel*>(u"syncTestResult"_s);
    test->setFocus();
    QTest::keyClick(test, Qt::Key_Space);
    // Off the window's thread: the dialog answers keys while the server is asked.
    if (!test->isEnabled()) QTest::keyClick(field(dialog, u"syncComputer"_s), Qt::Key_End);
    for (int i = 0; i < 600 && !test->isEnabled(); ++i) QTest::qWait(50);
    return result->text();
}

// Enter in a field: 确定.
void pressEnter(QDialog* dialog) { QTest::keyClick(field(dialog, u"syncComputer"_s), Qt::Key_Return); }

QByteArray iniBytes(const QString& root)
{
    QFile f(root + u"/config.ini"_s);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestSyncSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void settingsSurviveARestart();
    void testConnectionSaysWhatIsWrong_data();
    void testConnectionSaysWhatIsWrong();
    void folderChosenAndTested();
    void passwordKeptInAFileOnlyWhenChosen();
    void refusedSettingsStayOpen();
    void logListsARealSync();

private:
    std::unique_ptr<Apache> m_apache;
    std::unique_ptr<HttpServer> m_plain;
    Account good() const
    {
        return {u"http://127.0.0.1:%1/dav/"_s.arg(m_apache->port()), u"author"_s, u"secret"_s, u"青禾 库"_s};
    }
};

void TestSyncSettings::initTestCase()
{
    // No desktop keyring in the tests, and none of the desktop's is ever touched: the session bus
    // is one that is not there.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qinghe-test-bus");
    if (haveApache()) {
        m_apache = std::make_unique<Apache>();
        QVERIFY2(m_apache->start(), qPrintable(m_apache->log()));
        QVERIFY(!m_apache->makeFolder(u"青禾 库"_s).isEmpty());
    }
    m_plain = std::make_unique<HttpServer>();
    QVERIFY(m_plain->listen());
    m_plain->route("/", HttpServer::ok("<html><body>欢迎</body></html>"));
    m_plain->route("/dav/", HttpServer::ok("<html><body>欢迎</body></html>"));
}

void TestSyncSettings::settingsSurviveARestart()
{
    if (!m_apache) QSKIP("Apache httpd with mod_dav is not installed (scripts/deps.sh installs it)");
    WindowFixture f;
    f.start();
    const Account a = good();
    QString answer;
    whenModal([&](QDialog* dialog) {
        QCOMPARE(dialog->objectName(), u"SyncSettingsDialog"_s);
        // The host name until the author names the computer.
        QCOMPARE(field(dialog, u"syncComputer"_s)->text(), QSysInfo::machineHostName());
        fillDav(dialog, a);
        typeInto(field(dialog, u"syncComputer"_s), u"书房"_s);
        answer = testConnection(dialog);
        pressEnter(dialog);
        QVERIFY(!dialog->isVisible());
    });
    f.action(u"mSyncSet"_s)->trigger();
    QVERIFY2(answer.startsWith(u"连接正常"_s), qPrintable(answer));
    // Apache refuses a write whose If-Match cannot match: uploads go straight to their names.
    const SyncSettings stored = SyncSettings::load(Config(f.app()));
    QCOMPARE(stored.kind, TargetKind::WebDav);
    QCOMPARE(stored.putMode, std::optional(DavTarget::PutMode::Direct));
    QVERIFY(!iniBytes(f.root).contains("secret"));
    QVERIFY(!QFileInfo::exists(f.path(u"sync-password"_s)));

    // The program ends and starts again: everything but the password is back; the password was
    // kept for the run only, as no keyring runs here.
    f.w.reset();
    f.start();
    QStringList shown;
    whenModal([&](QDialog* dialog) {
        shown = {dialog->findChild<QComboBox*>(u"syncKind"_s)->currentText(),
                 field(dialog, u"syncServer"_s)->text(),
                 field(dialog, u"syncUser"_s)->text(),
                 field(dialog, u"syncRemoteFolder"_s)->text(),
                 field(dialog, u"syncComputer"_s)->text(),
                 field(dialog, u"syncPassword"_s)->text()};
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    f.action(u"mSyncSet"_s)->trigger();
    QCOMPARE(shown, (QStringList{u"WebDAV 服务器（坚果云、Nextcloud 等）"_s, a.server, a.user, a.remote, u"书房"_s,
                                 QString()}));
    QVERIFY(!iniBytes(f.root).contains("secret"));
}

void TestSyncSettings::testConnectionSaysWhatIsWrong_data()
{
    QTest::addColumn<QString>("server"); // "apache" or "plain"
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("says");
    QTest::newRow("all well") << u"apache"_s << u"secret"_s << u"青禾 库"_s << u"连接正常"_s;
    QTest::newRow("wrong password") << u"apache"_s << u"wrong"_s << u"青禾 库"_s << u"用户名或应用密码不对"_s;
    QTest::newRow("folder missing") << u"apache"_s << u"secret"_s << u"没有这个"_s << u"找不到同步文件夹"_s;
    QTest::newRow("not a WebDAV address") << u"plain"_s << u"secret"_s << u"青禾 库"_s << u"这不是 WebDAV 地址"_s;
}

void TestSyncSettings::testConnectionSaysWhatIsWrong()
{
    QFETCH(QString, server);
    QFETCH(QString, password);
    QFETCH(QString, remote);
    QFETCH(QString, says);
    if (!m_apache) QSKIP("Apache httpd with mod_dav is not installed (scripts/deps.sh installs it)");
    WindowFixture f;
    f.start();
    Account a = good();
    if (server == u"plain"_s) a.server = m_plain->url(u"/dav/"_s).toString();
    a.password = password;
    a.remote = remote;
    QString answer;
    whenModal([&](QDialog* dialog) {
        fillDav(dialog, a);
        answer = testConnection(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    f.action(u"mSyncSet"_s)->trigger();
    QVERIFY2(answer.contains(says), qPrintable(answer));
    // Given up: nothing stored.
    QCOMPARE(SyncSettings::load(Config(f.app())).kind, TargetKind::None);
    // The test leaves nothing on the server.
    if (server == u"apache"_s && password == u"secret"_s && remote == u"青禾 库"_s)
        QVERIFY(QDir(m_apache->served(u"青禾 库/.qinghe-sync"_s)).isEmpty(QDir::Files | QDir::Hidden));
}

void TestSyncSettings::folderChosenAndTested()
{
    WindowFixture f;
    f.start();
    QTemporaryDir usb;
    const QString target = usb.path() + u"/青禾 备份"_s;
    QVERIFY(QDir().mkpath(target));
    f.prompts.fileAnswers = {target};
    QString missing, answer;
    whenModal([&](QDialog* dialog) {
        chooseKind(dialog, 2);
        // A path typed wrong is said to be missing; the chooser puts the right one in.
        typeInto(field(dialog, u"syncFolder"_s), usb.path() + u"/没有插上"_s);
        missing = testConnection(dialog);
        auto* choose = dialog->findChild<QPushButton*>(u"syncChooseFolder"_s);
        choose->setFocus();
        QTest::keyClick(choose, Qt::Key_Space);
        QCOMPARE(field(dialog, u"syncFolder"_s)->text(), target);
        answer = testConnection(dialog);
        pressEnter(dialog);
    });
    f.action(u"mSyncSet"_s)->trigger();
    QVERIFY2(missing.contains(u"不存在"_s), qPrintable(missing));
    QVERIFY2(answer.contains(u"可以读写"_s), qPrintable(answer));
    const SyncSettings stored = SyncSettings::load(Config(f.app()));
    QCOMPARE(stored.kind, TargetKind::Folder);
    QCOMPARE(stored.target()->folder, target);
    // The test left nothing behind in the folder.
    QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestSyncSettings::passwordKeptInAFileOnlyWhenChosen()
{
    WindowFixture f;
    f.start();
    Account a{u"https://dav.jianguoyun.com/dav/"_s, u"author@example.com"_s, u"app-pass-123"_s, u"青禾写作"_s};
    // The warning is answered as it stands first: Enter keeps the password for this run only.
    whenModal([&](QDialog* dialog) {
        fillDav(dialog, a);
        auto* inFile = dialog->findChild<QCheckBox*>(u"syncPasswordInFile"_s);
        QVERIFY(inFile->isVisible()); // no keyring here
        inFile->setFocus();
        QTest::keyClick(inFile, Qt::Key_Space);
        pressEnter(dialog);
    });
    f.action(u"mSyncSet"_s)->trigger();
    QCOMPARE(f.prompts.asked.last().kind, u"choose"_s);
    QVERIFY(f.prompts.asked.last().text.contains(u"看到密码"_s));
    QVERIFY(!QFileInfo::exists(f.path(u"sync-password"_s)));

    // Chosen, knowing what it means: the file only the author's account can read.
    f.prompts.choiceAnswers = {0};
    whenModal([&](QDialog* dialog) {
        auto* inFile = dialog->findChild<QCheckBox*>(u"syncPasswordInFile"_s);
        if (!inFile->isChecked()) {
            inFile->setFocus();
            QTest::keyClick(inFile, Qt::Key_Space);
        }
        pressEnter(dialog);
    });
    f.action(u"mSyncSet"_s)->trigger();
    const QString file = f.path(u"sync-password"_s);
    QVERIFY(QFileInfo::exists(file));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QVERIFY(!iniBytes(f.root).contains("app-pass-123"));

    // After a restart the password is there without a question.
    f.w.reset();
    f.start();
    f.prompts.clear();
    QString shown;
    whenModal([&](QDialog* dialog) {
        shown = field(dialog, u"syncPassword"_s)->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    f.action(u"mSyncSet"_s)->trigger();
    QCOMPARE(shown, a.password);
    PasswordKeeper keeper(f.app());
    const SyncSettings stored = SyncSettings::load(Config(f.app()));
    QCOMPARE(keeper.findOrAsk(stored.account(), f.prompts, nullptr), std::optional(a.password));
    QVERIFY(f.prompts.asked.isEmpty());
}

void TestSyncSettings::refusedSettingsStayOpen()
{
    WindowFixture f;
    f.start();
    QStringList hints;
    bool stillOpen = false;
    whenModal([&](QDialog* dialog) {
        chooseKind(dialog, 2);
        // The shelves themselves as the backup: refused, the dialog stays for the author to mend.
        typeInto(field(dialog, u"syncFolder"_s), f.root + u"/Book"_s);
        pressEnter(dialog);
        stillOpen = dialog->isVisible();
        hints << dialog->findChild<QLabel*>(u"syncHint"_s)->text();
        chooseKind(dialog, 1);
        typeInto(field(dialog, u"syncServer"_s), u"https://dav.jianguoyun.com/dav/"_s);
        typeInto(field(dialog, u"syncUser"_s), u"me"_s);
        typeInto(field(dialog, u"syncRemoteFolder"_s), u"青禾写作"_s);
        pressEnter(dialog);
        hints << dialog->findChild<QLabel*>(u"syncHint"_s)->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    f.action(u"mSyncSet"_s)->trigger();
    QVERIFY(stillOpen);
    QCOMPARE(hints.size(), 2);
    QVERIFY2(hints[0].contains(u"程序文件夹"_s), qPrintable(hints[0]));
    QVERIFY2(hints[1].contains(u"应用密码"_s), qPrintable(hints[1]));
    QCOMPARE(SyncSettings::load(Config(f.app())).kind, TargetKind::None);
}

void TestSyncSettings::logListsARealSync()
{
    const QString script = qEnvironmentVariable("QH_MANUSCRIPTS_MAKE");
    if (!QFileInfo::exists(script)) QSKIP("the script that makes the book of real manuscripts is not here");
    WindowFixture f;
    QTemporaryDir made;
    QCOMPARE(QProcess::execute(u"python3"_s, {script, made.path()}), 0);
    QCOMPARE(QProcess::execute(u"cp"_s, {u"-a"_s, made.path() + u"/Book"_s, f.root}), 0);
    // Two computers and a backup folder between them; the second is this window's.
    TestFolder other, usb;
    const QString target = usb.path(u"备份"_s);
    QVERIFY(QDir().mkpath(target));
    QCOMPARE(QProcess::execute(u"cp"_s, {u"-a"_s, made.path() + u"/Book"_s, other.root()}), 0);
    auto syncOnce = [&](const QString& root, const QString& connection) {
        SyncState state(root + u"/"_s + SyncState::fileName(), connection);
        if (!state.open()) return Report{};
        FolderTarget t(target);
        Engine engine(root, state, t, nullptr);
        return engine.run();
    };
    Report r = syncOnce(other.root(), u"other"_s);
    QVERIFY(r.error.isEmpty());
    r = syncOnce(f.root, u"mine"_s);
    QVERIFY(r.error.isEmpty());
    // Both change the same chapter; the other computer syncs first.
    const QString chapter = u"Book/真实书稿/卷一/01 普通章节.txt"_s;
    QVERIFY2(QFileInfo::exists(f.path(chapter)), "the book's first chapter");
    other.write(chapter, gbk(u"另一台电脑上写的。\r\n"_s));
    f.write(chapter, gbk(u"这台电脑上写的。\r\n"_s));
    QVERIFY(syncOnce(other.root(), u"other"_s).error.isEmpty());
    f.write(u"Book/真实书稿/卷一/新的一章.txt"_s, gbk(u"新写的一章。\r\n"_s));
    r = syncOnce(f.root, u"mine"_s);
    QVERIFY(r.error.isEmpty());
    SyncLog(f.app()).add(r);

    f.start();
    QTreeWidget* list = nullptr;
    f.action(u"mSyncLog"_s)->trigger();
    auto* window = f.w->findChild<SyncLogWindow*>(u"SyncLogWindow"_s);
    QVERIFY(window && window->isVisible());
    list = window->findChild<QTreeWidget*>(u"syncLogList"_s);
    QCOMPARE(list->topLevelItemCount(), 1);
    QTreeWidgetItem* last = list->topLevelItem(0);
    QMap<QString, QStringList> rows; // what → files
    QTreeWidgetItem* keptBoth = nullptr;
    for (int i = 0; i < last->childCount(); ++i) {
        QTreeWidgetItem* row = last->child(i);
        rows[row->text(0)] << row->text(1);
        if (row->text(0) == u"两边都改了"_s) keptBoth = row;
    }
    QVERIFY2(rows.value(u"上传"_s).contains(u"Book/真实书稿/卷一/新的一章.txt"_s), qPrintable(rows.keys().join(u',')));
    QVERIFY(keptBoth);
    QVERIFY(keptBoth->text(1).startsWith(chapter + u" → "_s));
    // The entries named in code page 936 are listed as left out until renamed.
    const QStringList leftOut = rows.value(u"没有同步"_s);
    QVERIFY(!leftOut.isEmpty());
    for (int i = 0; i < last->childCount(); ++i)
        if (last->child(i)->text(0) == u"没有同步"_s) QVERIFY(last->child(i)->text(2).contains(u"改名后"_s));
    QVERIFY(last->text(2).contains(u"1 处两边都改了"_s));

    // From the kept-both row, the two versions side by side.
    list->setFocus();
    list->setCurrentItem(keptBoth);
    QTest::keyClick(list, Qt::Key_Return);
    QDialog* compare = nullptr;
    QTRY_VERIFY((compare = f.w->findChild<QDialog*>(u"CompareFiles"_s)) && compare->isVisible());
    QCOMPARE(compare->findChild<QPlainTextEdit*>(u"leftText"_s)->toPlainText(), u"这台电脑上写的。"_s);
    QCOMPARE(compare->findChild<QPlainTextEdit*>(u"rightText"_s)->toPlainText(), u"另一台电脑上写的。"_s);
    QVERIFY(compare->findChild<QLabel*>(u"differencePlace"_s)->text().contains(u"不同"_s));

    // The log outlives the program.
    f.w.reset();
    QCOMPARE(SyncLog(f.app()).entries().size(), 1);
}

QTEST_MAIN(TestSyncSettings)
#include "test_sync_settings.moc"
