// Two copies of the program on one application folder: the first holds a lock file for as long as
// it runs, however long; a second copy says so and ends without opening a window or touching a
// file; a copy that crashed does not lock the author out. The other copy is this test program
// started again with "--hold-lock".
#include "editor/manuscript.h"
#include "settings/config.h"
#include "shell/instancelock.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "support/httpserver.h"
#include "support/scratchmount.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {
bool g_privateMounts = false;

// What the second copy says, word for word.
const QString kAlreadyRunning =
    QStringLiteral("青禾写作已经在运行。\r\n同一个程序文件夹只能打开一个青禾写作，以免两边保存时互相覆盖。");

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
    while (std::fgetc(stdin) != EOF) {}
    return 0;
}

// A second start of the program on a folder: what runProgram returned and how many boxes it showed.
int secondStart(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    ScriptedPrompts prompts;
    QStringList files;
    for (int i = 3; i < argc; ++i) files.append(QString::fromLocal8Bit(argv[i]));
    const int code = runProgram(app, AppFolder(QString::fromLocal8Bit(argv[2])), prompts, files);
    std::printf("%d %d\n", code, int(prompts.asked.size()));
    return 0;
}

// Starts the program a second time in another process with files; its answer ("0 0": ended at
// once, no box), read while this process's event loop goes on, as the running copy needs it to.
QByteArray startAgain(const QString& root, const QStringList& files)
{
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(QStringList{QStringLiteral("--second-start"), root} + files);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start();
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning) loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return "did not end";
    }
    return process.readAllStandardOutput().trimmed();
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

// An application folder the whole program can start on without reaching beyond the machine;
// `root` is a folder of the test's own or a mount in it.
struct ProgramFolder {
    TestFolder folder;
    QString root;
    HttpServer site;

    explicit ProgramFolder(const QString& sub = QString()) : root(sub.isEmpty() ? folder.root() : folder.path(sub))
    {
        if (!site.listen()) qFatal("the test server cannot listen on 127.0.0.1");
    }
    AppFolder app() const { return AppFolder(root); }
    QString path(const QString& relative) const { return root + QLatin1Char('/') + relative; }
    void fill() const
    {
        write(QStringLiteral("late/比喻.txt"), gbk(QStringLiteral("像一阵风\r\n")));
        write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("第一章的文字")));
        Config config(app());
        config.WriteConfig(QStringLiteral("网站"), site.site());
        config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\章"));
    }
    void write(const QString& relative, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile f(path(relative));
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    // Every file and its bytes, to see that nothing was touched.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> out;
        const QDir dir(root);
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.contains(QStringLiteral("/.xdg-data/"))) continue;
            QFile f(file);
            out.insert(dir.relativeFilePath(file), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        }
        return out;
    }
};

// Runs the program on folder until its main window is up, calls whileOpen with it, then closes
// it. The exit code, or -1 when the main window never opened.
int runUntilMainWindow(const AppFolder& folder, Prompts& prompts, const std::function<void(MainWindow*)>& whileOpen)
{
    bool opened = false;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<MainWindow*>(w);
            if (!window || !window->isVisible()) continue;
            probe.stop();
            opened = true;
            whileOpen(window);
            window->close();
            return;
        }
    });
    probe.start();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &guard, [] {
        // Never hang the suite: close whatever is open.
        for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
        QCoreApplication::quit();
    });
    guard.start(20000);
    const int code = runProgram(*qApp, folder, prompts);
    return opened ? code : -1;
}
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
    void secondStartHandsItsFilesOver();
    void programOpensOnAReadOnlyFolder();
    void lockFromAnotherComputer_data();
    void lockFromAnotherComputer();
    void lockFromAnotherComputerOfARunningCopyHere();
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
    p.fill();
    OtherCopy first;
    QCOMPARE(first.start(p.root), QByteArray("held"));
    const auto before = p.snapshot();

    ScriptedPrompts prompts;
    bool windowSeen = false;
    prompts.onMessage = [&](const ScriptedPrompts::Asked&) { windowSeen = !openWindows().isEmpty(); };
    const int code = runProgram(*qApp, p.app(), prompts);
    QVERIFY(code != 0);
    QCOMPARE(prompts.asked.size(), 1);
    QCOMPARE(prompts.asked.constFirst().kind, QStringLiteral("message"));
    QCOMPARE(prompts.asked.constFirst().text, kAlreadyRunning);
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
    p.fill();
    ScriptedPrompts prompts;
    QByteArray secondStartSaid;
    QByteArray otherCopySaw;
    QString shownText;
    // While the main window is up: a second start of the program, and another process's try at
    // the lock.
    const int code = runUntilMainWindow(p.app(), prompts, [&](MainWindow* window) {
        shownText = WindowDriver::textBox(*window).text();
        secondStartSaid = startAgain(p.root, {});
        OtherCopy other;
        otherCopySaw = other.start(p.root);
        other.quit();
    });
    QCOMPARE(code, 0);
    QCOMPARE(shownText, QStringLiteral("第一章的文字"));
    // The second start brought the running window forward and ended without a box.
    QCOMPARE(secondStartSaid, QByteArray("0 0"));
    QVERIFY(prompts.asked.isEmpty());
    QCOMPARE(otherCopySaw, QByteArray("elsewhere"));
    // The program gave its lock back when it ended.
    QVERIFY(!QFileInfo::exists(p.path(InstanceLock::fileName())));
    InstanceLock after(p.app());
    QCOMPARE(after.acquire(), InstanceLock::State::Held);
}

void TestFaultsLock::secondStartHandsItsFilesOver()
{
    ProgramFolder p;
    p.fill();
    // A file from outside the shelves, named as a desktop names it, relative to nothing.
    const QString outside = p.folder.path(QStringLiteral("下载/别处 的 #1.txt"));
    p.write(QStringLiteral("下载/别处 的 #1.txt"), gbk(QStringLiteral("别处的文字\r\n")));
    const QByteArray outsideBytes = gbk(QStringLiteral("别处的文字\r\n"));
    ScriptedPrompts prompts;
    QByteArray said;
    QString shownText;
    QString shownFile;
    QString chapterText;
    const int code = runUntilMainWindow(p.app(), prompts, [&](MainWindow* window) {
        chapterText = WindowDriver::textBox(*window).text();
        said = startAgain(p.root, {outside});
        QTRY_COMPARE_WITH_TIMEOUT(WindowDriver::textBox(*window).text(), QStringLiteral("别处的文字"), 5000);
        shownText = WindowDriver::textBox(*window).text();
        shownFile = window->findChild<Manuscript*>()->path();
    });
    QCOMPARE(code, 0);
    QCOMPARE(chapterText, QStringLiteral("第一章的文字"));
    QCOMPARE(said, QByteArray("0 0"));
    QCOMPARE(shownText, QStringLiteral("别处的文字"));
    QCOMPARE(shownFile, outside);
    QVERIFY(prompts.asked.isEmpty());
    // Opening is no change: the file and the chapter left are as they were.
    QFile f(outside);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), outsideBytes);
}

void TestFaultsLock::programOpensOnAReadOnlyFolder()
{
    if (!g_privateMounts) QSKIP("needs the right to mount file systems (run as root with CAP_SYS_ADMIN)");
    ProgramFolder p(QStringLiteral("app"));
    ScratchMount disk(p.root, 1024 * 1024);
    if (!disk.ok()) QSKIP(qPrintable(disk.why()));
    p.fill();
    const auto before = p.snapshot();
    QVERIFY(disk.setReadOnly(true));
    // No lock can be made where nothing can be saved; the author can still read the works.
    ScriptedPrompts prompts;
    QString shownText;
    const int code = runUntilMainWindow(p.app(), prompts,
                                        [&](MainWindow* window) { shownText = WindowDriver::textBox(*window).text(); });
    QCOMPARE(code, 0);
    QCOMPARE(shownText, QStringLiteral("第一章的文字"));
    // Opening, reading and closing unchanged text ask nothing.
    QCOMPARE(prompts.asked.size(), 0);
    QCOMPARE(p.snapshot(), before);
}

namespace {
// The lock a copy on the computer "writer-laptop" leaves behind, in the lock file's own layout:
// process id, program, host, machine and boot ids.
void writeForeignLock(const QString& path, const QDateTime& when)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("4242\nqinghe\nwriter-laptop\n0123456789abcdef0123456789abcdef\n"
            "6b1c0c2e-0000-4000-8000-000000000001\n");
    QVERIFY(f.flush());
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}
} // namespace

void TestFaultsLock::lockFromAnotherComputer_data()
{
    QTest::addColumn<bool>("stillRunsThere");
    QTest::newRow("yes: it runs there") << true;
    QTest::newRow("no: take it over") << false;
}

void TestFaultsLock::lockFromAnotherComputer()
{
    QFETCH(bool, stillRunsThere);
    ProgramFolder p;
    p.fill();
    const QDateTime when(QDate(2026, 12, 1), QTime(23, 45, 10));
    writeForeignLock(p.path(InstanceLock::fileName()), when);
    const auto before = p.snapshot();

    InstanceLock probe(p.app());
    QCOMPARE(probe.acquire(), InstanceLock::State::OtherHost);
    QCOMPARE(probe.holderHost(), QStringLiteral("writer-laptop"));

    ScriptedPrompts prompts;
    prompts.askAnswers = {stillRunsThere};
    bool windowSeen = false;
    QString shownText;
    const int code = runUntilMainWindow(p.app(), prompts, [&](MainWindow* window) {
        windowSeen = true;
        shownText = WindowDriver::textBox(*window).text();
        // Taken over: the lock is this copy's now.
        InstanceLock other(p.app());
        QCOMPARE(other.acquire(), InstanceLock::State::HeldElsewhere);
    });
    const auto questions = prompts.questions();
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions[0].text.contains(QStringLiteral("writer-laptop"))
                 && questions[0].text.contains(QStringLiteral("2026-12-01 23:45:10"))
                 && questions[0].text.contains(p.path(InstanceLock::fileName())),
             qPrintable(questions[0].text));
    QCOMPARE(prompts.messages().size(), 0);
    if (stillRunsThere) {
        QCOMPARE(code, -1);
        QVERIFY(!windowSeen);
        QVERIFY(openWindows().isEmpty());
        // The other computer's lock and everything else stay as they were.
        QCOMPARE(p.snapshot(), before);
    } else {
        QCOMPARE(code, 0);
        QCOMPARE(shownText, QStringLiteral("第一章的文字"));
        QVERIFY(!QFileInfo::exists(p.path(InstanceLock::fileName())));
    }
}

void TestFaultsLock::lockFromAnotherComputerOfARunningCopyHere()
{
    // A copy on this computer holds the lock: even told "no", the lock is not taken from it.
    TestFolder folder;
    OtherCopy first;
    QCOMPARE(first.start(folder.root()), QByteArray("held"));
    InstanceLock second(folder.app());
    QCOMPARE(second.takeOver(), InstanceLock::State::HeldElsewhere);
    QVERIFY(!second.isHeld());
    first.quit();
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--hold-lock") == 0) return holdLock(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--second-start") == 0) return secondStart(argc, argv);
    g_privateMounts = enterPrivateMounts();
    QApplication app(argc, argv);
    TestFaultsLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_faults_lock.moc"
