// Text that must survive the program's end and other programs: a file changed on disk by another
// program while a chapter is open, the end signals and the session's end flushing pending text, and
// the recovery copy that outlives a kill and is offered at the next start. Children are this test
// program started again with "--window-child": the real main window, ended by real signals.
#include "editor/manuscript.h"
#include "editor/recovery.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "stats/statistics.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"
#include "works/node.h"
#include "works/treeview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

namespace {
const QString kChapter = QStringLiteral("Book/书/卷/章.txt");

struct Window : WindowFixture {
    Config config{folder.app()};

    void openChapterAtStart(const QString& text)
    {
        folder.write(kChapter, gbk(text + QStringLiteral("\r\n")));
        config.WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\卷\\章"));
    }
    QByteArray file(const QString& relative = kChapter) const { return folder.read(relative); }
    // Files beside the chapter other than the chapter itself.
    QStringList beside() const
    {
        QStringList names = QDir(folder.path(QStringLiteral("Book/书/卷"))).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("章.txt"));
        return names;
    }
    // Another program rewrites the chapter.
    void rewriteElsewhere(const QByteArray& bytes) const
    {
        QFile f(folder.path(kChapter));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
};

// The child: the main window on the folder, with the program's end handling, and text typed into
// the open chapter that the auto-save has not reached (its interval is an hour).
int windowChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    ScriptedPrompts prompts;
    MainWindow window(AppFolder(QString::fromLocal8Bit(argv[2])), prompts);
    endOnRequest(app, window);
    window.load();
    window.show();
    if (!WindowDriver::showFocused(window)) return 3;
    WindowDriver::typeAtEnd(window, QString::fromUtf8(argv[3]));
    const QTimer* autoSave = WindowDriver::autoSaveTimer(window);
    if (!autoSave->isActive() || autoSave->interval() != 3600 * 1000) return 4;
    // A minute went by: what was typed reached the statistics database.
    if (argc > 4 && qstrcmp(argv[4], "--stats-flushed") == 0) window.findChild<Statistics*>()->flush();
    std::printf("ready\n");
    std::fflush(stdout);
    // The display connection is lost: Qt ends the process with exit(1) from inside its event handling.
    if (argc > 4 && qstrcmp(argv[4], "--display-lost") == 0) QTimer::singleShot(200, &app, [] { std::exit(1); });
    // A parent that died must not leave us running.
    QTimer::singleShot(30000, &app, [&app] { app.exit(9); });
    const int code = app.exec();
    std::printf("messages %d\n", int(prompts.asked.size()));
    return code;
}

struct Child {
    QProcess process;

    void start(const QString& folder, const QString& typed, const QStringList& more = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments(QStringList{QStringLiteral("--window-child"), folder, typed} + more);
        process.start();
        QVERIFY2(process.waitForStarted(5000), qPrintable(process.errorString()));
        QVERIFY2(process.waitForReadyRead(20000), "the child did not start its window");
        QCOMPARE(process.readLine().trimmed(), QByteArray("ready"));
    }
    void send(int signalNumber) { QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0); }
};

// Waits until the child has a readable recovery copy, then kills it.
void killOnceCopied(Window& t, Child& child)
{
    QTRY_VERIFY_WITH_TIMEOUT(t.folder.exists(QStringLiteral(".recovery")), 15000);
    const RecoveryCopy copy(t.folder.app());
    QTRY_VERIFY_WITH_TIMEOUT(copy.read().has_value(), 5000);
    child.process.kill();
    QVERIFY(child.process.waitForFinished(5000));
    QCOMPARE(child.process.exitStatus(), QProcess::CrashExit);
}

// A chapter opened at start with an auto-save interval of an hour, so typed text stays pending.
void prepareChildFolder(Window& t, const QString& text)
{
    t.openChapterAtStart(text);
    t.config.WriteConfig(QStringLiteral("定时存档"), QStringLiteral("3600"));
}
} // namespace

class TestRecover : public QObject {
    Q_OBJECT
private slots:
    void changedFileReloadsWhenWindowReturns();
    void movedChapterIsFollowedWhenWindowReturns();
    void deletedChapterIsAskedAboutWhenWindowReturns();
    void sameBytesRewrittenChangeNothing();
    void changedFileUnderPendingText_data();
    void changedFileUnderPendingText();
    void changedFileAskedAtReturnWithPendingText();
    void changedFileChoiceAnsweredWithEnter();
    void endSignalSavesPendingText_data();
    void endSignalSavesPendingText();
    void endSignalOverAChangedFileKeepsBoth();
    void endSignalWhoseSaveFailedSaysSo();
    void lostDisplaySavesPendingText();
    void recoveryCopyFollowsPendingTextAndGoesWithTheSave();
    void killedChildLeavesACopyThatIsOffered();
    void recoveredChapterKeepsBytesThatDoNotDecode();
    void recoveredTextIsNotCountedAgain_data();
    void recoveredTextIsNotCountedAgain();
    void offerAtStart_data();
    void offerAtStart();
    void recoveredTextWithoutItsFolderBecomesADraft();
};

void TestRecover::changedFileReloadsWhenWindowReturns()
{
    Window t;
    t.openChapterAtStart(QStringLiteral("第一行\r\n第二行\r\n第三行"));
    t.start();
    t.box().setSelStart(6); // in the second line
    t.rewriteElsewhere(gbk(QStringLiteral("第一行\r\n第二行改了\r\n第三行\r\n第四行\r\n")));
    t.leaveAndReturn();
    QCOMPARE(t.text(), QStringLiteral("第一行\r\n第二行改了\r\n第三行\r\n第四行"));
    QCOMPARE(t.box().selStart(), 6);
    QVERIFY2(t.w->statusBar()->currentMessage().contains(QStringLiteral("已被别的程序改动")),
             qPrintable(t.w->statusBar()->currentMessage()));
    QCOMPARE(t.prompts.asked.size(), 0);
    // The next keystroke's save goes on from the new text.
    t.type(QStringLiteral("又"));
    t.tick();
    QCOMPARE(t.file(), gbk(QStringLiteral("第一行\r\n第二行改了\r\n第三行\r\n第四行又\r\n")));
    QCOMPARE(t.prompts.asked.size(), 0);
    QVERIFY(t.beside().isEmpty());
}

// Another program moves the open chapter to another volume while text waits for its save: back in
// the window, the chapter is followed there, the tree shows it selected, and the save goes there.
void TestRecover::movedChapterIsFollowedWhenWindowReturns()
{
    Window t;
    prepareChildFolder(t, QStringLiteral("原文"));
    t.folder.write(QStringLiteral("Book/书/第二卷/别的章.txt"), gbk(QStringLiteral("别的\r\n")));
    t.start();
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("，没保存的"));
    const QString moved = t.folder.path(QStringLiteral("Book/书/第二卷/挪过来的章.txt"));
    QVERIFY(QDir().rename(t.folder.path(kChapter), moved));
    t.leaveAndReturn();
    auto* manuscript = t.w->findChild<Manuscript*>();
    QCOMPARE(manuscript->path(), moved);
    QTRY_VERIFY(WindowDriver::node(*t.w, QStringLiteral("书\\第二卷\\挪过来的章")));
    QTRY_COMPARE(Node::fullPath(WindowDriver::tree(*t.w)->currentItem()), QStringLiteral("书\\第二卷\\挪过来的章"));
    QVERIFY(!WindowDriver::node(*t.w, QStringLiteral("书\\卷\\章")));
    QCOMPARE(t.config.ReadConfig(QStringLiteral("最后打开")), QStringLiteral("书\\第二卷\\挪过来的章"));
    t.tick();
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/第二卷/挪过来的章.txt")), gbk(QStringLiteral("原文，没保存的\r\n")));
    QVERIFY(!t.folder.exists(kChapter));
    QVERIFY(t.prompts.asked.isEmpty());
}

// Deleted by another program: back in the window the author is asked, and Enter keeps the text as a
// draft; nothing comes back at the old path.
void TestRecover::deletedChapterIsAskedAboutWhenWindowReturns()
{
    Window t;
    prepareChildFolder(t, QStringLiteral("原文"));
    t.start();
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("，没保存的"));
    QVERIFY(QFile::remove(t.folder.path(kChapter)));
    t.leaveAndReturn();
    QCOMPARE(t.prompts.asked.size(), 1);
    QCOMPARE(t.prompts.asked.at(0).title, QStringLiteral("稿件不见了"));
    QVERIFY(!t.folder.exists(kChapter));
    QCOMPARE(t.folder.read(QStringLiteral("Book/草稿箱/稿件1.txt")), gbk(QStringLiteral("原文，没保存的\r\n")));
    QCOMPARE(t.w->findChild<Manuscript*>()->path(), t.folder.path(QStringLiteral("Book/草稿箱/稿件1.txt")));
}

void TestRecover::sameBytesRewrittenChangeNothing()
{
    Window t;
    t.openChapterAtStart(QStringLiteral("原文"));
    t.start();
    // A sync tool writes the same bytes anew: a new time, the same text.
    t.rewriteElsewhere(gbk(QStringLiteral("原文\r\n")));
    t.leaveAndReturn();
    t.type(QStringLiteral("加"));
    t.tick();
    QCOMPARE(t.file(), gbk(QStringLiteral("原文加\r\n")));
    QCOMPARE(t.prompts.asked.size(), 0);
    QVERIFY(t.beside().isEmpty());
}

void TestRecover::changedFileUnderPendingText_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("besideText");
    QTest::addColumn<QString>("besideWhat");
    QTest::newRow("keep the text box") << 0 << QStringLiteral("原文，作者写的") << QStringLiteral("别人写的")
                                       << QStringLiteral("别处改动的版本");
    QTest::newRow("keep the file") << 1 << QStringLiteral("别人写的") << QStringLiteral("原文，作者写的")
                                   << QStringLiteral("没保存的文字");
}

void TestRecover::changedFileUnderPendingText()
{
    QFETCH(int, answer);
    QFETCH(QString, kept);
    QFETCH(QString, besideText);
    QFETCH(QString, besideWhat);
    Window t;
    t.openChapterAtStart(QStringLiteral("原文"));
    t.start();
    t.type(QStringLiteral("，作者写的"));
    // Between the keystroke and its save, another program writes the file.
    t.rewriteElsewhere(gbk(QStringLiteral("别人写的\r\n")));
    t.prompts.choiceAnswers = {answer};
    t.tick();
    QCOMPARE(t.prompts.asked.size(), 2);
    QCOMPARE(t.prompts.asked.at(0).kind, QStringLiteral("choose"));
    QVERIFY(t.prompts.asked.at(0).text.contains(QStringLiteral("“章”已被别的程序改动过")));
    QCOMPARE(t.file(), gbk(kept + QStringLiteral("\r\n")));
    QCOMPARE(t.text(), kept);
    const QStringList beside = t.beside();
    QCOMPARE(beside.size(), 1);
    QVERIFY2(beside.at(0).startsWith(QStringLiteral("章（") + besideWhat + QLatin1Char(' ')), qPrintable(beside.at(0)));
    QVERIFY(beside.at(0).endsWith(QStringLiteral("）.txt")));
    QCOMPARE(t.file(QStringLiteral("Book/书/卷/") + beside.at(0)), gbk(besideText + QStringLiteral("\r\n")));
    // The message names the file the other version went to.
    QVERIFY2(t.prompts.asked.at(1).text.contains(beside.at(0)), qPrintable(t.prompts.asked.at(1).text));
    QVERIFY(!t.autoSaveTimer()->isActive());
    // Nothing more is asked: what is on disk is now what was saved or loaded.
    t.type(QStringLiteral("再"));
    t.tick();
    QCOMPARE(t.file(), gbk(kept + QStringLiteral("再\r\n")));
    QCOMPARE(t.prompts.asked.size(), 2);
}

void TestRecover::changedFileAskedAtReturnWithPendingText()
{
    Window t;
    t.openChapterAtStart(QStringLiteral("原文"));
    t.start();
    t.type(QStringLiteral("，作者写的"));
    t.rewriteElsewhere(gbk(QStringLiteral("别人写的\r\n")));
    t.prompts.choiceAnswers = {0};
    t.leaveAndReturn();
    QCOMPARE(t.prompts.asked.size(), 2);
    QCOMPARE(t.prompts.asked.at(0).kind, QStringLiteral("choose"));
    // Kept and saved at once; the auto-save has nothing left to do.
    QCOMPARE(t.file(), gbk(QStringLiteral("原文，作者写的\r\n")));
    QCOMPARE(t.beside().size(), 1);
}

void TestRecover::changedFileChoiceAnsweredWithEnter()
{
    TestFolder folder;
    QtPrompts prompts;
    folder.write(kChapter, gbk(QStringLiteral("原文\r\n")));
    Config(folder.app()).WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\卷\\章"));
    std::unique_ptr<MainWindow> w;
    WindowDriver::start(w, folder.app(), prompts);
    WindowDriver::typeAtEnd(*w, QStringLiteral("，作者写的"));
    {
        QFile f(folder.path(kChapter));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(gbk(QStringLiteral("别人写的\r\n")));
    }
    // Each box that opens is answered with a real Enter press and release, as the author would.
    QStringList boxes;
    QTimer presser;
    presser.setInterval(50);
    connect(&presser, &QTimer::timeout, this, [&boxes] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible()) return;
        boxes << QString::fromLatin1(box->metaObject()->className()) + QLatin1Char(' ') + box->windowTitle();
        QPointer<QWidget> target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyPress(target, Qt::Key_Return);
        if (target) QTest::keyRelease(target, Qt::Key_Return);
    });
    presser.start();
    WindowDriver::tick(*w);
    presser.stop();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0), QStringLiteral("QDialog 文件已被改动"));
    QVERIFY2(boxes.at(1).startsWith(QStringLiteral("QMessageBox")), qPrintable(boxes.at(1)));
    // Enter takes the first button: the author's text stays, the other program's goes beside.
    QCOMPARE(folder.read(kChapter), gbk(QStringLiteral("原文，作者写的\r\n")));
    QStringList beside = QDir(folder.path(QStringLiteral("Book/书/卷"))).entryList(QDir::Files);
    beside.removeAll(QStringLiteral("章.txt"));
    QCOMPARE(beside.size(), 1);
    QCOMPARE(folder.read(QStringLiteral("Book/书/卷/") + beside.at(0)), gbk(QStringLiteral("别人写的\r\n")));
}

void TestRecover::endSignalSavesPendingText_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestRecover::endSignalSavesPendingText()
{
    QFETCH(int, signalNumber);
    Window t;
    prepareChildFolder(t, QStringLiteral("原文"));
    Child child;
    child.start(t.folder.root(), QStringLiteral("，信号前写的"));
    QCOMPARE(t.file(), gbk(QStringLiteral("原文\r\n")));
    child.send(signalNumber);
    QVERIFY(child.process.waitForFinished(20000));
    QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.process.exitCode(), 0);
    QCOMPARE(child.process.readAllStandardOutput().trimmed(), QByteArray("messages 0"));
    QCOMPARE(t.file(), gbk(QStringLiteral("原文，信号前写的\r\n")));
    // Saved, so nothing waits for recovery.
    QVERIFY(!t.folder.exists(QStringLiteral(".recovery")));
}

void TestRecover::endSignalOverAChangedFileKeepsBoth()
{
    Window t;
    prepareChildFolder(t, QStringLiteral("原文"));
    Child child;
    child.start(t.folder.root(), QStringLiteral("，作者写的"));
    t.rewriteElsewhere(gbk(QStringLiteral("别人写的\r\n")));
    child.send(SIGTERM);
    QVERIFY(child.process.waitForFinished(20000));
    QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.process.exitCode(), 0);
    // Nobody was there to choose: the file keeps the other program's text, the author's waits.
    QCOMPARE(t.file(), gbk(QStringLiteral("别人写的\r\n")));
    const std::optional<RecoveryCopy::Record> copy = RecoveryCopy(t.folder.app()).read();
    QVERIFY(copy.has_value());
    QCOMPARE(copy->text, QStringLiteral("原文，作者写的"));

    // The next start shows both; the author keeps the file and finds the other text beside it.
    t.prompts.choiceAnswers = {0, 1};
    t.start();
    QCOMPARE(t.prompts.comparedLeft, QStringLiteral("原文，作者写的"));
    QCOMPARE(t.prompts.comparedRight, QStringLiteral("别人写的"));
    QCOMPARE(t.text(), QStringLiteral("别人写的"));
    QCOMPARE(t.beside().size(), 1);
    QCOMPARE(t.file(QStringLiteral("Book/书/卷/") + t.beside().at(0)), gbk(QStringLiteral("原文，作者写的\r\n")));
    QVERIFY(!t.folder.exists(QStringLiteral(".recovery")));
}

// The display goes away under the window: what was typed reaches the file all the same.
void TestRecover::lostDisplaySavesPendingText()
{
    Window t;
    prepareChildFolder(t, QStringLiteral("原文"));
    Child child;
    child.start(t.folder.root(), QStringLiteral("，显示断开前写的"), {QStringLiteral("--display-lost")});
    QVERIFY(child.process.waitForFinished(20000));
    QVERIFY2(child.process.exitStatus() == QProcess::NormalExit, child.process.readAllStandardError().constData());
    QCOMPARE(child.process.exitCode(), 1);
    QCOMPARE(t.file(), gbk(QStringLiteral("原文，显示断开前写的\r\n")));
    QVERIFY(!t.folder.exists(QStringLiteral(".recovery")));
}

// The save at the signal fails: the next start says the last save failed, not that the program
// did not end properly.
void TestRecover::endSignalWhoseSaveFailedSaysSo()
{
    Window t;
    prepareChildFolder(t, QStringLiteral("原文"));
    Child child;
    child.start(t.folder.root(), QStringLiteral("，写不进去的"));
    // A folder where the chapter was: no save can write it.
    QVERIFY(QFile::remove(t.folder.path(kChapter)));
    t.folder.mkdir(kChapter);
    child.send(SIGTERM);
    QVERIFY(child.process.waitForFinished(20000));
    QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.process.exitCode(), 0);
    QVERIFY(RecoveryCopy(t.folder.app()).read().has_value());

    QVERIFY(QDir().rmdir(t.folder.path(kChapter)));
    t.folder.write(kChapter, gbk(QStringLiteral("原文\r\n")));
    t.prompts.choiceAnswers = {0, 0};
    t.start();
    QCOMPARE(t.prompts.asked.size(), 2);
    const QString offer = t.prompts.asked.at(0).text;
    QVERIFY2(offer.startsWith(QStringLiteral("青禾写作上次退出时没能把文字保存进文件。")), qPrintable(offer));
    QVERIFY(!offer.contains(QStringLiteral("没有正常退出")));
    QCOMPARE(t.file(), gbk(QStringLiteral("原文，写不进去的\r\n")));
}

void TestRecover::recoveryCopyFollowsPendingTextAndGoesWithTheSave()
{
    Window t;
    prepareChildFolder(t, QStringLiteral("原文"));
    t.start();
    t.type(QStringLiteral("一"));
    const RecoveryCopy copy(t.folder.app());
    // Not at the keystroke, a few seconds later.
    QVERIFY(!t.folder.exists(QStringLiteral(".recovery")));
    QTRY_VERIFY_WITH_TIMEOUT(t.folder.exists(QStringLiteral(".recovery")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(copy.read().value_or(RecoveryCopy::Record{}).text, QStringLiteral("原文一"), 5000);
    QCOMPARE(copy.read()->chapter, t.folder.path(kChapter));
    t.tick();
    QCOMPARE(t.file(), gbk(QStringLiteral("原文一\r\n")));
    QTRY_VERIFY_WITH_TIMEOUT(!t.folder.exists(QStringLiteral(".recovery")), 5000);
    QCOMPARE(t.prompts.asked.size(), 0);
}

void TestRecover::killedChildLeavesACopyThatIsOffered()
{
    Window t;
    prepareChildFolder(t, QStringLiteral("原文"));
    Child child;
    child.start(t.folder.root(), QStringLiteral("，被杀前写的"));
    QTRY_VERIFY_WITH_TIMEOUT(t.folder.exists(QStringLiteral(".recovery")), 15000);
    const RecoveryCopy copy(t.folder.app());
    QTRY_VERIFY_WITH_TIMEOUT(copy.read().has_value(), 5000);
    child.process.kill();
    QVERIFY(child.process.waitForFinished(5000));
    QCOMPARE(child.process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(t.file(), gbk(QStringLiteral("原文\r\n")));

    // The next start offers it; "恢复" shows both, and the author keeps the recovered text.
    t.prompts.choiceAnswers = {0, 0};
    t.start();
    QCOMPARE(t.prompts.asked.size(), 2);
    QCOMPARE(t.prompts.asked.at(0).kind, QStringLiteral("choose"));
    QVERIFY(t.prompts.asked.at(0).defaultText.startsWith(QStringLiteral("恢复|")));
    QVERIFY(t.prompts.asked.at(0).text.startsWith(QStringLiteral("青禾写作上次没有正常退出。")));
    QCOMPARE(t.prompts.asked.at(1).kind, QStringLiteral("compare"));
    QCOMPARE(t.prompts.comparedLeft, QStringLiteral("原文，被杀前写的"));
    QCOMPARE(t.prompts.comparedRight, QStringLiteral("原文"));
    QCOMPARE(t.text(), QStringLiteral("原文，被杀前写的"));
    QCOMPARE(t.file(), gbk(QStringLiteral("原文，被杀前写的\r\n")));
    QVERIFY(!t.folder.exists(QStringLiteral(".recovery")));
}

void TestRecover::recoveredChapterKeepsBytesThatDoNotDecode()
{
    Window t;
    // An old file with a stray byte that code page 936 cannot read.
    const QByteArray stray = gbk(QStringLiteral("旧稿")) + "\x81\x7F" + gbk(QStringLiteral("尾"));
    prepareChildFolder(t, QString());
    t.folder.write(kChapter, stray + "\r\n");
    Child child;
    child.start(t.folder.root(), QStringLiteral("，新写的"));
    killOnceCopied(t, child);
    QCOMPARE(t.file(), stray + "\r\n");

    t.prompts.choiceAnswers = {0, 0};
    t.start();
    QCOMPARE(t.prompts.asked.size(), 2);
    QCOMPARE(t.file().toHex(' '), (stray + gbk(QStringLiteral("，新写的\r\n"))).toHex(' '));
    QVERIFY(!t.folder.exists(QStringLiteral(".recovery")));
}

void TestRecover::recoveredTextIsNotCountedAgain_data()
{
    QTest::addColumn<QStringList>("childArguments");
    QTest::newRow("killed a minute after typing") << QStringList{QStringLiteral("--stats-flushed")};
    QTest::newRow("killed within the minute") << QStringList{};
}

void TestRecover::recoveredTextIsNotCountedAgain()
{
    QFETCH(QStringList, childArguments);
    Window t;
    prepareChildFolder(t, QStringLiteral("原文"));
    Child child;
    child.start(t.folder.root(), QStringLiteral("一二三四五六七八九十"), childArguments);
    killOnceCopied(t, child);

    t.prompts.choiceAnswers = {0, 0};
    t.start();
    QCOMPARE(t.prompts.asked.size(), 2);
    QCOMPARE(t.file(), gbk(QStringLiteral("原文一二三四五六七八九十\r\n")));
    Statistics* stats = t.w->findChild<Statistics*>();
    auto panel = [&t] { return t.w->findChild<QLabel*>(QStringLiteral("SBToday"))->text(); };
    auto addedToday = [stats] {
        qint64 added = 0;
        for (const DayRow& row : stats->log().days(QDate::currentDate())) added += row.added;
        return added;
    };
    // Recovering is not typing: today holds what was typed, once.
    QTRY_VERIFY2(panel().startsWith(QStringLiteral("今日 10 字")), qPrintable(panel()));
    QCOMPARE(stats->log().todayNet(), 10);
    QCOMPARE(addedToday(), 10);
    // What is typed after the recovery counts as ever.
    QVERIFY(WindowDriver::showFocused(*t.w));
    t.type(QStringLiteral("再写"));
    QTRY_VERIFY2(panel().startsWith(QStringLiteral("今日 12 字")), qPrintable(panel()));
    stats->flush();
    QCOMPARE(addedToday(), 12);
}

void TestRecover::offerAtStart_data()
{
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("fileAfter");
    QTest::addColumn<QString>("besideAfter");
    QTest::newRow("same as the file: nothing asked")
        << QStringLiteral("原文") << QList<int>{} << 0 << QStringLiteral("原文") << QString();
    QTest::newRow("recovered text kept") << QStringLiteral("原文加") << QList<int>{0, 0} << 2
                                         << QStringLiteral("原文加") << QString();
    QTest::newRow("file kept, the copy beside")
        << QStringLiteral("原文加") << QList<int>{0, 1} << 3 << QStringLiteral("原文") << QStringLiteral("原文加");
    QTest::newRow("discarded") << QStringLiteral("原文加") << QList<int>{1} << 1 << QStringLiteral("原文") << QString();
}

void TestRecover::offerAtStart()
{
    QFETCH(QString, copied);
    QFETCH(QList<int>, answers);
    QFETCH(int, asked);
    QFETCH(QString, fileAfter);
    QFETCH(QString, besideAfter);
    Window t;
    t.openChapterAtStart(QStringLiteral("原文"));
    {
        RecoveryCopy copy(t.folder.app());
        QVERIFY(copy.keepNow(t.folder.path(kChapter), gbk(copied + QStringLiteral("\r\n"))));
    }
    t.prompts.choiceAnswers = answers;
    t.start();
    QCOMPARE(t.prompts.asked.size(), asked);
    QCOMPARE(t.file(), gbk(fileAfter + QStringLiteral("\r\n")));
    QCOMPARE(t.text(), fileAfter);
    QVERIFY(!t.folder.exists(QStringLiteral(".recovery")));
    const QStringList beside = t.beside();
    if (besideAfter.isEmpty()) {
        QVERIFY2(beside.isEmpty(), qPrintable(beside.join(QLatin1Char(','))));
    } else {
        QCOMPARE(beside.size(), 1);
        QCOMPARE(t.file(QStringLiteral("Book/书/卷/") + beside.at(0)), gbk(besideAfter + QStringLiteral("\r\n")));
        QVERIFY(t.prompts.asked.constLast().text.contains(beside.at(0)));
    }
}

void TestRecover::recoveredTextWithoutItsFolderBecomesADraft()
{
    Window t;
    t.openChapterAtStart(QStringLiteral("原文"));
    {
        RecoveryCopy copy(t.folder.app());
        QVERIFY(copy.keepNow(t.folder.path(QStringLiteral("Book/改了名的书/章.txt")),
                             gbk(QStringLiteral("无家可归的文字\r\n"))));
    }
    t.prompts.choiceAnswers = {0};
    t.start();
    QCOMPARE(t.prompts.asked.size(), 1);
    QCOMPARE(t.file(QStringLiteral("Book/草稿箱/稿件1.txt")), gbk(QStringLiteral("无家可归的文字\r\n")));
    QCOMPARE(t.file(), gbk(QStringLiteral("原文\r\n")));
    QVERIFY(!t.folder.exists(QStringLiteral("Book/改了名的书")));
    QVERIFY(!t.folder.exists(QStringLiteral(".recovery")));
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--window-child") == 0) return windowChild(argc, argv);
    QApplication app(argc, argv);
    TestRecover test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_recover.moc"
