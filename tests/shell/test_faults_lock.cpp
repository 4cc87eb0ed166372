// Two copies of the program on one application folder: the first holds a lock file for as long as
// it runs, however long; a second copy says so and ends without opening a window or touching a
// file; a copy that crashed does not lock the author out. The other copy is this test program
// started again with "--hold-lock".
#include "settings/config.h"
#include "shell/fmwt.h"
#include "shell/instancelock.h"
#include "shell/startup.h"
#include "support/httpserver.h"
#include "support/scratchmount.h"
#include "support/testfolder.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {
bool g_privateMounts = false;

// The other copy: takes the lock, says what it got, and holds it until its input closes.
int holdLock(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    InstanceLock lock{AppFolder(QString::fromLocal8Bit(argv[2]))};
    const InstanceLock::State state = lock.acquire();
    std::printf("%s\n", state == InstanceLock::State::Held            ? "held"
                        : state == InstanceLock::State::HeldElsewhere ? "elsewhere"
                                                                      : "unavailable");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}

struct OtherCopy {
    QProcess process;

    // Starts the other copy on root; what it said about the lock.
    QByteArray start(const QString& root)
    {
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments({QStringLiteral("--hold-lock"), root});
        process.start();
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000)) return "did not start";
        return process.readLine().trimmed();
    }
    // Ends it the way a program ends: the lock is given back.
    void quit()
    {
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    }
    ~OtherCopy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

QList<QWidget*> openWindows()
{
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out << w;
    return out;
}

// An application folder the whole program can start on without reaching beyond the machine.
struct ProgramFolder {
    TestFolder folder;
    HttpServer site;

    ProgramFolder()
    {
        if (!site.listen()) qFatal("the test server cannot listen on 127.0.0.1");
        folder.write(QStringLiteral("late/比喻.txt"), gbk(QStringLiteral("像一阵风\r\n")));
        folder.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("第一章的文字")));
        Config config(folder.app());
        config.WriteConfig(QStringLiteral("网站"), site.site());
        config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\章"));
    }
    // Every file and its bytes, to see that nothing was touched.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> out;
        const QDir root(folder.root());
        QDirIterator it(folder.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("/.xdg-data/"))) continue;
            out.insert(root.relativeFilePath(path), folder.read(root.relativeFilePath(path)));
        }
        return out;
    }
};
} // namespace

class TestFaultsLock : public QObject {
    Q_OBJECT
private slots:
    void secondCopyIsKeptOut();
    void lockOfALongRunningCopyNeverGoesStale();
    void crashedCopyDoesNotLockTheAuthorOut();
    void folderWithoutRoomForALock();
    void secondProgramStartIsRefused();
    void runningProgramHoldsTheLockUntilItEnds();
};

void TestFaultsLock::secondCopyIsKeptOut()
{
    TestFolder folder;
    OtherCopy first;
    QCOMPARE(first.start(folder.root()), QByteArray("held"));
    const QString lockFile = folder.path(InstanceLock::fileName());
    QVERIFY(QFileInfo::exists(lockFile));

    InstanceLock second(folder.app());
    QCOMPARE(second.acquire(), InstanceLock::State::HeldElsewhere);
    QVERIFY(!second.isHeld());
    QCOMPARE(second.holderPid(), first.process.processId());
    // Asking again changes nothing while the first runs.
    QCOMPARE(second.acquire(), InstanceLock::State::HeldElsewhere);

    first.quit();
    QVERIFY(!QFileInfo::exists(lockFile));
    QCOMPARE(second.acquire(), InstanceLock::State::Held);
    QVERIFY(second.isHeld());
    // And now it is the other way round.
    OtherCopy third;
    QCOMPARE(third.start(folder.root()), QByteArray("elsewhere"));
}

void TestFaultsLock::lockOfALongRunningCopyNeverGoesStale()
{
    TestFolder folder;
    OtherCopy first;
    QCOMPARE(first.start(folder.root()), QByteArray("held"));
    // The first copy has been writing for a day: its lock file is old, the copy still runs.
    QFile lockFile(folder.path(InstanceLock::fileName()));
    QVERIFY(lockFile.open(QIODevice::ReadWrite));
    QVERIFY(lockFile.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    lockFile.close();
    InstanceLock second(folder.app());
    QCOMPARE(second.acquire(), InstanceLock::State::HeldElsewhere);
    QVERIFY(QFileInfo::exists(folder.path(InstanceLock::fileName())));
}

void TestFaultsLock::crashedCopyDoesNotLockTheAuthorOut()
{
    TestFolder folder;
    OtherCopy first;
    QCOMPARE(first.start(folder.root()), QByteArray("held"));
    first.process.kill();
    QVERIFY(first.process.waitForFinished(5000));
    // A killed copy leaves its lock file behind; its process is gone, so the lock is stale.
    QVERIFY(QFileInfo::exists(folder.path(InstanceLock::fileName())));
    InstanceLock next(folder.app());
    QCOMPARE(next.acquire(), InstanceLock::State::Held);
}

void TestFaultsLock::folderWithoutRoomForALock()
{
    if (!g_privateMounts) QSKIP("needs the right to mount file systems (run as root with CAP_SYS_ADMIN)");
    TestFolder folder;
    ScratchMount disk(folder.path(QStringLiteral("app")), 64 * 1024);
    if (!disk.ok()) QSKIP(qPrintable(disk.why()));
    QVERIFY(disk.setReadOnly(true));
    InstanceLock lock{AppFolder(disk.path())};
    QCOMPARE(lock.acquire(), InstanceLock::State::Unavailable);
    QVERIFY(!lock.isHeld());
    QVERIFY(QDir(disk.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestFaultsLock::secondProgramStartIsRefused()
{
    ProgramFolder p;
    OtherCopy first;
    QCOMPARE(first.start(p.folder.root()), QByteArray("held"));
    const auto before = p.snapshot();

    ScriptedPrompts prompts;
    bool windowSeen = false;
    prompts.onMessage = [&](const ScriptedPrompts::Asked&) { windowSeen = !openWindows().isEmpty(); };
    const int code = runProgram(*qApp, p.folder.app(), prompts);
    QVERIFY(code != 0);
    QCOMPARE(prompts.asked.size(), 1);
    QCOMPARE(prompts.asked.constFirst().kind, QStringLiteral("message"));
    QCOMPARE(prompts.asked.constFirst().text, alreadyRunningMessage());
    QCOMPARE(prompts.asked.constFirst().text,
             QStringLiteral("青禾写作已经在运行。\r\n同一个程序文件夹只能打开一个青禾写作，以免两边保存时互相覆盖。"));
    QVERIFY(!windowSeen);
    QVERIFY(openWindows().isEmpty());
    QCOMPARE(p.site.requests.size(), 0);
    // Nothing on disk was touched, the first copy's lock included.
    QCOMPARE(p.snapshot(), before);
    first.quit();
}

void TestFaultsLock::runningProgramHoldsTheLockUntilItEnds()
{
    ProgramFolder p;
    ScriptedPrompts prompts;
    ScriptedPrompts secondPrompts;
    int secondCode = -1;
    QByteArray otherCopySaw;
    QString shownText;
    bool closed = false;

    // Once the main window is up, a second start on the folder, in this process and in another.
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        Fmwt* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<Fmwt*>(w); f && f->isVisible()) window = f;
        if (!window) return;
        probe.stop();
        shownText = window->textBox().Text();
        secondCode = runProgram(*qApp, p.folder.app(), secondPrompts);
        OtherCopy other;
        otherCopySaw = other.start(p.folder.root());
        other.quit();
        window->close();
        closed = true;
    });
    probe.start();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &guard, [] {
        // Never hang the suite: close whatever is open.
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        QCoreApplication::quit();
    });
    guard.start(20000);

    const int code = runProgram(*qApp, p.folder.app(), prompts);
    QVERIFY2(closed, "the main window never opened");
    QCOMPARE(code, 0);
    QCOMPARE(shownText, QStringLiteral("第一章的文字"));
    QVERIFY(secondCode != 0);
    QCOMPARE(secondPrompts.asked.size(), 1);
    QCOMPARE(secondPrompts.asked.constFirst().text, alreadyRunningMessage());
    QCOMPARE(otherCopySaw, QByteArray("elsewhere"));
    // The program gave its lock back when it ended.
    QVERIFY(!QFileInfo::exists(p.folder.path(InstanceLock::fileName())));
    InstanceLock after(p.folder.app());
    QCOMPARE(after.acquire(), InstanceLock::State::Held);
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--hold-lock") == 0) return holdLock(argc, argv);
    g_privateMounts = enterPrivateMounts();
    QApplication app(argc, argv);
    TestFaultsLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_faults_lock.moc"
