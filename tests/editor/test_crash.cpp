// A chapter saved in a loop by a child process that is killed at random moments: after every kill
// the file holds one complete save, the last one reported or the one that was under way, never a
// mix of two or a cut-off one. The child is this program started again with "--save-loop"; it saves
// through the manuscript controller exactly as the main window does.
#include "editor/manuscript.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "toolkit/codec.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
// Large enough that a save takes a noticeable part of the time between two kills.
QString baseText()
{
    QString s;
    const QString line = QStringLiteral("青禾写作把作者的文字原样存好，进程被杀也不能留下半截或者两次混在一起的稿子。");
    for (int i = 0; i < 3000; ++i) {
        if (i) s += QStringLiteral("\r\n");
        s += line + QString::number(i);
    }
    return s;
}

// What save number k adds to the text; lengths vary so neighbouring saves differ in size.
QString piece(int k)
{
    static const QString words =
        QStringLiteral("春风又绿江南岸明月何时照我还远上寒山石径斜白云生处有人家停车坐爱枫林晚霜叶红于二月花");
    QString s = QStringLiteral("\r\n第%1段：").arg(k);
    const int n = (k * 37) % 300 + 1;
    for (int i = 0; i < n; ++i) s += words.at((k + i) % words.size());
    return s;
}

// The text after save number k (0: the chapter as first written).
class Saves {
public:
    const QString& text(int k)
    {
        if (m_texts.isEmpty()) m_texts << baseText();
        while (m_texts.size() <= k) m_texts << m_texts.constLast() + piece(int(m_texts.size()));
        return m_texts.at(k);
    }
    QByteArray bytes(int k) { return Codec::encodeGbk(text(k) + QStringLiteral("\r\n")); }

private:
    QList<QString> m_texts;
};

// The child: opens the chapter, checks it holds save number `from`, then adds one piece after
// another and saves each, printing its number and length in bytes once the save has returned.
int saveLoop(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 5) return 2;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString chapter = QString::fromLocal8Bit(argv[3]);
    const int from = QByteArray(argv[4]).toInt();

    QPlainTextEdit text1;
    QTimer timerS;
    timerS.setInterval(0); // no auto-save of its own: the loop saves
    ScriptedPrompts prompts;
    Manuscript manuscript(&text1, &timerS, prompts, AppFolder(folder), nullptr);
    if (!manuscript.load(chapter)) return 3;
    Saves saves;
    TextBox box(&text1);
    if (box.text() != saves.text(from)) {
        std::printf("opened text is not save %d\n", from);
        return 4;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // A parent that died must not leave us writing forever.
    QElapsedTimer alive;
    alive.start();
    for (int k = from + 1; alive.elapsed() < 20000; ++k) {
        box.setSelStart(box.length());
        box.setSelText(piece(k));
        manuscript.changed();
        if (!manuscript.save()) return 5;
        std::printf("%d %lld\n", k, static_cast<long long>(QFileInfo(chapter).size()));
        std::fflush(stdout);
    }
    return 0;
}
} // namespace

class TestCrash : public QObject {
    Q_OBJECT
private slots:
    void killedWhileSavingLeavesACompleteSave();
};

void TestCrash::killedWhileSavingLeavesACompleteSave()
{
    TestFolder folder;
    const QString relative = QStringLiteral("Book/书/卷/章.txt");
    const QString chapter = folder.path(relative);
    Saves saves;
    folder.write(relative, saves.bytes(0));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QRandomGenerator random(20130104);

    int done = 0; // the save the file holds, as the parent has seen it
    int kills = 0;
    int caughtAfterSave = 0; // the file held a save the child had not yet reported
    QElapsedTimer spent;
    spent.start();
    // About three seconds of kills, at least a dozen of them.
    while (kills < 12 || spent.elapsed() < 3000) {
        if (kills >= 200) break;
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--save-loop"), folder.root(), chapter, QString::number(done)});
        child.start();
        QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
        QVERIFY2(child.waitForReadyRead(10000), "the child did not open the chapter");
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));

        // Now and then only after a save came through, so a slow machine still makes progress.
        if (kills % 4 == 3) QVERIFY2(child.waitForReadyRead(10000), "the child saved nothing");
        // A moment anywhere within the next few saves.
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(40000)));
        child.kill();
        QVERIFY(child.waitForFinished(5000));
        ++kills;
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        int reported = done;
        const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.trimmed().split(' ');
            bool ok = false;
            const int k = fields.value(0).toInt(&ok);
            if (!ok || fields.size() != 2) continue; // the line a kill cut short
            QCOMPARE(k, reported + 1);
            QCOMPARE(fields.value(1).toLongLong(), qint64(saves.bytes(k).size()));
            reported = k;
        }
        const QByteArray onDisk = folder.read(relative);
        if (onDisk == saves.bytes(reported)) {
            done = reported;
        } else if (onDisk == saves.bytes(reported + 1)) {
            done = reported + 1;
            ++caughtAfterSave;
        } else {
            QFAIL(qPrintable(QStringLiteral("after kill %1 the chapter holds %2 bytes, neither save %3 (%4 bytes) "
                                            "nor save %5 (%6 bytes)")
                                 .arg(kills)
                                 .arg(onDisk.size())
                                 .arg(reported)
                                 .arg(saves.bytes(reported).size())
                                 .arg(reported + 1)
                                 .arg(saves.bytes(reported + 1).size())));
        }
    }
    // The kills came while the child was saving, not only before it began.
    QVERIFY2(done > 0, "no save completed before any kill");
    qInfo("%d kills, %d saves; %d times the file held a save not yet reported", kills, done, caughtAfterSave);

    // Whatever a kill left beside the chapter, the next open and save go on from the text on disk.
    QPlainTextEdit text1;
    QTimer timerS;
    ScriptedPrompts prompts;
    Manuscript manuscript(&text1, &timerS, prompts, folder.app(), nullptr);
    QVERIFY(manuscript.load(chapter));
    QCOMPARE(TextBox(&text1).text(), saves.text(done));
    QVERIFY(prompts.asked.isEmpty());

    // A kill between naming the finished temporary file and renaming it over the chapter leaves
    // that file behind. It must hold a complete save too, never a torn one.
    const QDir dir(QFileInfo(chapter).path());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name == QFileInfo(chapter).fileName()) continue;
        QVERIFY2(name.startsWith(QFileInfo(chapter).fileName() + QLatin1Char('.')), qPrintable(name));
        const QByteArray left = folder.read(QStringLiteral("Book/书/卷/") + name);
        bool complete = false;
        for (int k = 0; k <= done + 1 && !complete; ++k) complete = left == saves.bytes(k);
        QVERIFY2(complete,
                 qPrintable(QStringLiteral("%1 holds %2 bytes, no complete save").arg(name).arg(left.size())));
        qInfo("left beside the chapter: %s, a complete save", qPrintable(name));
    }
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--save-loop") == 0) return saveLoop(argc, argv);
    QApplication app(argc, argv);
    TestCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_crash.moc"
