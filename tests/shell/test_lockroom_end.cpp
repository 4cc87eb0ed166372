// 小黑屋 does not outlive the program and costs no text: a second copy started meanwhile with a
// chapter of another book hands it over and ends, and the room holds it back;
// SIGTERM inside the room, the goal far away and the auto-save not yet due, ends the program with
// status 0 and the typed text in its file, the stay written down as it stood; the next start opens
// the ordinary window, not the room. The
// program is this test started again with "--room-child", running the real start with real boxes.
#include "room/focusmode.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "support/testfolder.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
const QString kTyped = QStringLiteral("夜深人静");

void say(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

MainWindow* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<MainWindow*>(w); f && f->isVisible()) return f;
    return nullptr;
}

// The child: the whole start on a folder. "enter": once the window is up, 工具 → 小黑屋 with a
// goal of 3000 字 typed into its dialog and Enter, then a few words typed; "start": only says how
// the window came up.
int roomChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    const QByteArray mode = argv[3];
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(25));
        say("stuck");
        std::_Exit(9);
    }).detach();
    enum class Step { Window, Dialog, Room, Done } step = Step::Window;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        if (mode == "second") {
            // A second copy on the folder: the box it shows is answered with Enter.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || step == Step::Done) return;
            step = Step::Done;
            say("box " + box->text().toUtf8().replace('\r', ' ').replace('\n', ' '));
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        MainWindow* w = mainWindow();
        if (!w || step == Step::Done) return;
        auto* focus = w->findChild<FocusMode*>(QStringLiteral("FocusMode"));
        const bool room = w->findChild<QWidget*>(QStringLiteral("roomBar"))->isVisible();
        if (mode == "start") {
            if (QApplication::activeModalWidget()) return;
            step = Step::Done;
            say(QByteArray("window") + (w->isFullScreen() ? " fullscreen" : "") + (focus->isActive() ? " focus" : "")
                + (room ? " room" : ""));
            return;
        }
        switch (step) {
        case Step::Window:
            if (QApplication::activeModalWidget()) return;
            step = Step::Dialog;
            QTimer::singleShot(0, w, [w] { w->action(QStringLiteral("mRoom"))->trigger(); });
            return;
        case Step::Dialog: {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || dialog->objectName() != QLatin1String("LockRoomDialog")) return;
            auto* amount = dialog->findChild<QSpinBox*>(QStringLiteral("roomAmount"));
            QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(amount, "3000");
            auto* unit = dialog->findChild<QComboBox*>(QStringLiteral("roomUnit"));
            unit->setFocus();
            QTest::keyClick(unit, Qt::Key_Down);
            QTest::keyClick(unit, Qt::Key_Return);
            step = Step::Room;
            return;
        }
        case Step::Room: {
            if (!room || !w->isFullScreen()) return;
            auto* text = w->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
            QTextCursor c = text->textCursor();
            c.movePosition(QTextCursor::End);
            text->setTextCursor(c);
            QTest::sendKeyEvent(QTest::Click, text, Qt::Key_unknown, kTyped, Qt::NoModifier);
            step = Step::Done;
            say("typed " + w->findChild<QLabel*>(QStringLiteral("roomProgress"))->text().toUtf8());
            return;
        }
        case Step::Done: return;
        }
    });
    probe.start(20);
    QtPrompts prompts;
    QStringList files;
    for (int i = 4; i < argc; ++i) files.append(QString::fromLocal8Bit(argv[i]));
    const int code = runProgram(app, AppFolder(QString::fromLocal8Bit(argv[2])), prompts, files);
    say("ended");
    return code;
}

struct Child {
    QProcess process;
    QByteArrayList said;

    void start(const QString& root, const char* mode, const QStringList& files = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments(QStringList{QStringLiteral("--room-child"), root, QString::fromLatin1(mode)} + files);
        process.start();
        QVERIFY2(process.waitForStarted(5000), qPrintable(process.errorString()));
    }
    // Reads line by line up to the first that starts so: lines after it may arrive in the same read.
    void waitFor(const QByteArray& start)
    {
        for (;;) {
            while (process.canReadLine()) {
                said << process.readLine().trimmed();
                if (said.constLast().startsWith(start)) return;
            }
            QVERIFY2(process.waitForReadyRead(20000), said.join(" | ").constData());
        }
    }
    void endBySignal(int number)
    {
        QCOMPARE(::kill(pid_t(process.processId()), number), 0);
        QVERIFY(process.waitForFinished(30000));
        said += process.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, said.join(" | ").constData());
        QCOMPARE(said.constLast(), QByteArray("ended"));
    }
};
} // namespace

class TestLockRoomEnd : public QObject {
    Q_OBJECT
private slots:
    void signalInsideTheRoomSavesAndTheNextStartIsFree();
};

void TestLockRoomEnd::signalInsideTheRoomSavesAndTheNextStartIsFree()
{
    TestFolder folder;
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    folder.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("第一章的文字\r\n")));
    folder.write(QStringLiteral("late/比喻.txt"), gbk(QStringLiteral("像一阵风\r\n")));
    folder.write(QStringLiteral("Book/别的书/甲.txt"), gbk(QStringLiteral("别的书的文字\r\n")));
    {
        Config config(folder.app());
        config.WriteConfig(QStringLiteral("网站"), QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
        config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\章"));
        // The auto-save is far off: only the ending can save what was typed.
        config.setSaveInterval(QStringLiteral("600"));
    }

    {
        Child child;
        child.start(folder.root(), "enter");
        child.waitFor("typed");
        QVERIFY2(child.said.constLast().contains("小黑屋 4 / 3,000 字"), child.said.join(" | ").constData());
        QCOMPARE(folder.read(QStringLiteral("Book/书/章.txt")), gbk(QStringLiteral("第一章的文字\r\n")));
        // A second copy started meanwhile with a chapter of another book hands it over without a
        // box and ends; the room does not let it in, so nothing is saved or opened.
        Child second;
        second.start(folder.root(), "second", {folder.path(QStringLiteral("Book/别的书/甲.txt"))});
        second.waitFor("ended");
        QVERIFY2(!second.said.join(" | ").contains("box"), second.said.join(" | ").constData());
        QVERIFY(second.process.waitForFinished(20000));
        QCOMPARE(second.process.exitCode(), 0);
        QCOMPARE(folder.read(QStringLiteral("Book/书/章.txt")), gbk(QStringLiteral("第一章的文字\r\n")));
        child.endBySignal(SIGTERM);
    }
    QCOMPARE(folder.read(QStringLiteral("Book/书/章.txt")), gbk(QStringLiteral("第一章的文字") + kTyped + "\r\n"));
    {
        // The stay is in the statistics as it stood: not reached, not left early, 4 字.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        d.setDatabaseName(folder.path(QStringLiteral("stats.db")));
        QVERIFY(d.open());
        QSqlQuery q(QStringLiteral("SELECT goal_kind, goal, reached, left_early, words FROM room_stay"), d);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("words"));
        QCOMPARE(q.value(1).toInt(), 3000);
        QCOMPARE(q.value(2).toInt(), 0);
        QCOMPARE(q.value(3).toInt(), 0);
        QCOMPARE(q.value(4).toInt(), 4);
        QVERIFY(!q.next());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));

    // The next start: the ordinary window, the text as saved.
    Child again;
    again.start(folder.root(), "start");
    again.waitFor("window");
    QCOMPARE(again.said.constLast(), QByteArray("window"));
    again.endBySignal(SIGTERM);
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--room-child") == 0) return roomChild(argc, argv);
    QApplication app(argc, argv);
    TestLockRoomEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_lockroom_end.moc"
