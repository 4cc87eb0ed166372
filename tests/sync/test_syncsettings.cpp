// The sync settings in config.ini: they come back as stored after the program ends, keep the other
// sections of the file, name this computer by its host name until the author names it, never hold
// a password, and say in words what keeps them from being used.
#include "support/testfolder.h"
#include "sync/syncsettings.h"

#include <QSysInfo>
#include <QtTest>

using namespace Sync;

class TestSyncSettings : public QObject {
    Q_OBJECT
private slots:
    void storedAndReadBack_data();
    void storedAndReadBack();
    void computerIsTheHostAtFirst();
    void noPasswordInTheFile();
    void problems_data();
    void problems();
    void targetFromSettings();
};

namespace {
SyncSettings dav()
{
    SyncSettings s;
    s.kind = TargetKind::WebDav;
    s.server = QStringLiteral("https://dav.jianguoyun.com/dav/");
    s.user = QStringLiteral("author@example.com");
    s.remoteFolder = QStringLiteral("青禾写作");
    s.computer = QStringLiteral("书房");
    return s;
}

SyncSettings backup(const QString& path)
{
    SyncSettings s;
    s.kind = TargetKind::Folder;
    s.folder = path;
    s.computer = QStringLiteral("书房");
    return s;
}
} // namespace

void TestSyncSettings::storedAndReadBack_data()
{
    QTest::addColumn<SyncSettings>("settings");
    SyncSettings nothing;
    nothing.computer = QStringLiteral("书房");
    QTest::newRow("none") << nothing;
    SyncSettings direct = dav();
    direct.putMode = DavTarget::PutMode::Direct;
    QTest::newRow("WebDAV, direct") << direct;
    SyncSettings temporary = dav();
    temporary.putMode = DavTarget::PutMode::TemporaryThenMove;
    temporary.server = QStringLiteral("https://cloud.example.org/remote.php/dav/files/作者/");
    temporary.remoteFolder = QStringLiteral("写作/青禾 库");
    QTest::newRow("Nextcloud, through a temporary") << temporary;
    QTest::newRow("WebDAV, not tested") << dav();
    QTest::newRow("folder") << backup(QStringLiteral("/media/作者/U盘/青禾 备份"));
}

void TestSyncSettings::storedAndReadBack()
{
    QFETCH(SyncSettings, settings);
    TestFolder folder;
    const Config config(folder.app());
    config.setLastOpened(QStringLiteral("长夜\\第一卷\\第1章"));
    settings.save(config);
    // A fresh reading, as the next start makes it.
    QCOMPARE(SyncSettings::load(Config(folder.app())), settings);
    QCOMPARE(Config(folder.app()).lastOpened(), QStringLiteral("长夜\\第一卷\\第1章"));
}

void TestSyncSettings::computerIsTheHostAtFirst()
{
    TestFolder folder;
    const SyncSettings fresh = SyncSettings::load(Config(folder.app()));
    QCOMPARE(fresh.kind, TargetKind::None);
    QVERIFY(!fresh.target());
    QCOMPARE(fresh.computer, QSysInfo::machineHostName());
    QVERIFY(!QFileInfo::exists(folder.path(QStringLiteral("config.ini"))));
}

void TestSyncSettings::noPasswordInTheFile()
{
    TestFolder folder;
    SyncSettings s = dav();
    // A password written into the address by habit is never stored with it.
    s.server = QStringLiteral("https://author:hunter2-secret@dav.jianguoyun.com/dav/");
    QVERIFY(s.problem(folder.root()));
    QVERIFY(!s.davFolder().toString().contains(QStringLiteral("hunter2")));
    s.save(Config(folder.app()));
    QFile ini(folder.path(QStringLiteral("config.ini")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray bytes = ini.readAll();
    QVERIFY(bytes.contains(gbk(QStringLiteral("[同步]"))));
    QVERIFY(bytes.contains("dav.jianguoyun.com"));
    QVERIFY(!bytes.contains("hunter2"));
    QVERIFY(!dav().target(QStringLiteral("hunter2"))->dav.folder.toString().contains(QStringLiteral("hunter2")));
}

void TestSyncSettings::problems_data()
{
    QTest::addColumn<SyncSettings>("settings");
    QTest::addColumn<QString>("says"); // part of the message; empty: usable

    QTest::newRow("WebDAV as it should be") << dav() << QString();
    SyncSettings s = dav();
    s.server.clear();
    QTest::newRow("no address") << s << QStringLiteral("地址");
    s = dav();
    s.server = QStringLiteral("dav.jianguoyun.com/dav/");
    QTest::newRow("no scheme") << s << QStringLiteral("https://");
    s.server = QStringLiteral("ftp://dav.jianguoyun.com/dav/");
    QTest::newRow("not http") << s << QStringLiteral("https://");
    s.server = QStringLiteral("https://me:pw@dav.jianguoyun.com/dav/");
    QTest::newRow("password in the address") << s << QStringLiteral("不要带用户名或密码");
    s = dav();
    s.user = QStringLiteral("  ");
    QTest::newRow("no user") << s << QStringLiteral("用户名");
    s = dav();
    s.remoteFolder.clear();
    QTest::newRow("no remote folder") << s << QStringLiteral("文件夹");
    s.remoteFolder = QStringLiteral("青禾/../别人的");
    QTest::newRow("remote folder climbs out") << s << QStringLiteral("“..”");
    s = dav();
    s.remoteFolder = QString(200, QChar(0x4E66));
    QTest::newRow("remote folder longer than the file keeps") << s << QStringLiteral("太长");
    s = dav();
    s.computer = QStringLiteral("书房/客厅");
    QTest::newRow("computer with a slash") << s << QStringLiteral("“/”");
    s.computer = QStringLiteral(" ");
    QTest::newRow("computer blank") << s << QStringLiteral("电脑的名称");
    QTest::newRow("folder as it should be") << backup(QStringLiteral("/media/U盘/备份")) << QString();
    QTest::newRow("folder not chosen") << backup(QString()) << QStringLiteral("请选择");
    QTest::newRow("folder relative") << backup(QStringLiteral("备份")) << QStringLiteral("完整的路径");
    QTest::newRow("folder is the application folder")
        << backup(QStringLiteral("%APP%")) << QStringLiteral("程序文件夹");
    QTest::newRow("folder inside the shelves")
        << backup(QStringLiteral("%APP%/Book/备份")) << QStringLiteral("程序文件夹");
    QTest::newRow("folder holds the application folder")
        << backup(QStringLiteral("%UP%")) << QStringLiteral("程序文件夹");
}

void TestSyncSettings::problems()
{
    QFETCH(SyncSettings, settings);
    QFETCH(QString, says);
    TestFolder folder;
    folder.mkdir(QStringLiteral("Book"));
    settings.folder.replace(QStringLiteral("%APP%"), folder.root());
    settings.folder.replace(QStringLiteral("%UP%"), QFileInfo(folder.root()).path());
    const std::optional<QString> problem = settings.problem(folder.root());
    if (says.isEmpty()) {
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
        return;
    }
    QVERIFY(problem);
    QVERIFY2(problem->contains(says), qPrintable(*problem));
}

void TestSyncSettings::targetFromSettings()
{
    SyncSettings s = dav();
    s.server = QStringLiteral("https://cloud.example.org/remote.php/dav/files/author");
    s.remoteFolder = QStringLiteral("/写作/青禾 库/");
    const std::optional<TargetSetting> t = s.target(QStringLiteral("app-password"));
    QVERIFY(t);
    QVERIFY(t->folder.isEmpty());
    QCOMPARE(t->dav.folder.toString(),
             QStringLiteral("https://cloud.example.org/remote.php/dav/files/author/写作/青禾 库/"));
    QCOMPARE(t->dav.user, s.user);
    QCOMPARE(t->dav.password, QStringLiteral("app-password"));
    // Not tested yet: the way every server takes.
    QCOMPARE(t->putMode, DavTarget::PutMode::TemporaryThenMove);
    s.putMode = DavTarget::PutMode::Direct;
    QCOMPARE(s.target()->putMode, DavTarget::PutMode::Direct);
    QCOMPARE(backup(QStringLiteral("/media/U盘/备份/")).target()->folder, QStringLiteral("/media/U盘/备份"));
}

QTEST_GUILESS_MAIN(TestSyncSettings)
#include "test_syncsettings.moc"
