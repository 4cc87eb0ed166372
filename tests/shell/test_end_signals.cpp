// An ending signal at any moment of the start ends the program with status 0 and opens nothing
// more: under the other computer's lock question, under the download's error box of a first start,
// during the splash's staged start and once the main window is up. The program is this test
// started again with "--start-child", running the real start with real boxes.
#include "settings/config.h"
#include "shell/instancelock.h"
#include "shell/loading.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "support/testfolder.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
void say(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// The child: the whole start on a folder, saying what it shows as it shows it.
int startChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    // A start that never ends must not outlive the test, whatever loop it is stuck in.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(25));
        say("stuck");
        std::_Exit(9);
    }).detach();
    QByteArray last;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &probe, [&last] {
        QByteArray seen;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            seen = "box " + box->text().toUtf8();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !seen.isEmpty()) continue;
            if (qobject_cast<Loading*>(w)) seen = "splash";
        }
        if (seen.isEmpty())
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && qobject_cast<MainWindow*>(w)) seen = "window";
        if (seen.isEmpty() || seen == last) return;
        last = seen;
        say(seen.replace('\n', ' ').replace('\r', ' '));
    });
    probe.start(20);
    QtPrompts prompts;
    const int code = runProgram(app, AppFolder(QString::fromLocal8Bit(argv[2])), prompts);
    say("ended");
    return code;
}

void writeForeignLock(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("4242\nqinghe\nwriter-laptop\n0123456789abcdef0123456789abcdef\n"
            "6b1c0c2e-0000-4000-8000-000000000001\n");
}
} // namespace

class TestEndSignals : public QObject {
    Q_OBJECT
private slots:
    void signalDuringTheStart_data();
    void signalDuringTheStart();
};

void TestEndSignals::signalDuringTheStart_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("lock question") << "lock" << QByteArray("box 程序文件夹里有一个锁文件") << int(SIGTERM);
    QTest::newRow("download error box") << "first" << QByteArray("box 读取中发生错误") << int(SIGTERM);
    QTest::newRow("download error box, SIGHUP") << "first" << QByteArray("box 读取中发生错误") << int(SIGHUP);
    QTest::newRow("staged start") << "staged" << QByteArray("splash") << int(SIGINT);
    QTest::newRow("main window") << "staged" << QByteArray("window") << int(SIGTERM);
}

void TestEndSignals::signalDuringTheStart()
{
    QFETCH(QString, moment);
    QFETCH(QByteArray, shown);
    QFETCH(int, signalNumber);
    TestFolder folder;
    // A port nobody listens on: the first start's download fails at once, as without a network.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    folder.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("第一章的文字\r\n")));
    {
        Config config(folder.app());
        config.WriteConfig(QStringLiteral("网站"), QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
        config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\章"));
    }
    // A shelf of many volumes: its scan lets events run, so the failed download's box comes up
    // while the window still loads, before the main loop.
    if (moment == QLatin1String("first"))
        for (int i = 0; i < 400; ++i) folder.mkdir(QStringLiteral("Book/丛书/卷%1").arg(i));
    if (moment != QLatin1String("first"))
        folder.write(QStringLiteral("late/比喻.txt"), gbk(QStringLiteral("像一阵风\r\n")));
    if (moment == QLatin1String("lock")) writeForeignLock(folder.path(InstanceLock::fileName()));
    const QByteArray lockBefore = folder.exists(InstanceLock::fileName()) ? folder.read(InstanceLock::fileName()) : "";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--start-child"), folder.root()});
    child.start();
    QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
    QByteArrayList said;
    while (said.isEmpty() || !said.constLast().startsWith(shown)) {
        QVERIFY2(child.canReadLine() || child.waitForReadyRead(20000), said.join(" | ").constData());
        while (child.canReadLine()) said << child.readLine().trimmed();
    }
    QCOMPARE(::kill(pid_t(child.processId()), signalNumber), 0);
    QVERIFY(child.waitForFinished(30000));
    said += child.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, said.join(" | ").constData());
    QCOMPARE(said.constLast(), QByteArray("ended"));
    // Nothing opened after the signal: the last thing shown is what it arrived under.
    QVERIFY2(said.at(said.size() - 2).startsWith(shown), said.join(" | ").constData());
    QCOMPARE(folder.read(QStringLiteral("Book/书/章.txt")), gbk(QStringLiteral("第一章的文字\r\n")));
    // The other computer's lock is not taken over by a box the signal closed.
    if (moment == QLatin1String("lock")) QCOMPARE(folder.read(InstanceLock::fileName()), lockBefore);
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--start-child") == 0) return startChild(argc, argv);
    QApplication app(argc, argv);
    TestEndSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_end_signals.moc"
