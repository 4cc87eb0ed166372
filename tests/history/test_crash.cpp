// Versions written by a child process that is killed at random moments: after every kill the
// database opens and checks clean, every version it lists reads back whole, and the chapter the
// child saved beside it holds one complete save. The child is this program started again with
// "--keep-loop"; it keeps versions through History's worker thread as the main window does.
#include "history/history.h"
#include "history/historystore.h"
#include "support/testfolder.h"
#include "toolkit/files.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
// Version k: a long chapter whose first line names k, with a few paragraphs that change with k.
QString textOf(int k)
{
    QString s = QStringLiteral("第%1稿\r\n").arg(k);
    QRandomGenerator random(1);
    for (int i = 0; i < 2000; ++i) {
        QRandomGenerator local(i % 50 == 0 ? quint32(k * 7919 + i) : quint32(i));
        for (int n = 0; n < 40; ++n) s += QChar(char16_t(0x4e00 + local.bounded(3000)));
        s += QStringLiteral("。\r\n");
    }
    return s;
}

int keepLoop(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) return 2;
    const QString root = QString::fromLocal8Bit(argv[2]);
    const int from = QByteArray(argv[3]).toInt();
    const QString chapter = root + QStringLiteral("/Book/书/章.txt");
    History history{AppFolder(root)};
    QObject::connect(&history, &History::paused, [](const QString& why) {
        std::printf("paused %s\n", qPrintable(why));
        std::fflush(stdout);
        std::exit(6);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    QElapsedTimer alive;
    alive.start();
    for (int k = from + 1; alive.elapsed() < 20000; ++k) {
        const QString text = textOf(k);
        // As the window does: the version off this thread while the chapter is saved on it.
        history.keepVersion(chapter, text, KeepReason::WhileWriting);
        if (!writeFileAtomically(chapter, text.toUtf8())) return 5;
        history.sync();
        std::printf("%d\n", k);
        std::fflush(stdout);
    }
    return 0;
}
} // namespace

class TestHistoryCrash : public QObject {
    Q_OBJECT
private slots:
    void killedWhileKeepingLeavesAReadableDatabase();
};

void TestHistoryCrash::killedWhileKeepingLeavesAReadableDatabase()
{
    TestFolder folder;
    folder.write(QStringLiteral("Book/书/章.txt"), textOf(0).toUtf8());
    QRandomGenerator random(20261213);
    int done = 0;
    int kills = 0;
    QElapsedTimer spent;
    spent.start();
    while ((kills < 10 || spent.elapsed() < 3000) && kills < 60) {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--keep-loop"), folder.root(), QString::number(done)});
        child.start();
        QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
        QVERIFY2(child.waitForReadyRead(10000), "the child did not start");
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        if (kills % 3 == 2) QVERIFY2(child.waitForReadyRead(10000), "the child kept nothing");
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(60000)));
        child.kill();
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        ++kills;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            QVERIFY2(!line.startsWith("paused"), line.constData());
            bool ok = false;
            const int k = line.trimmed().toInt(&ok);
            if (ok) done = k;
        }

        // The chapter holds one complete save.
        const QString onDisk = QString::fromUtf8(folder.read(QStringLiteral("Book/书/章.txt")));
        const int saved = onDisk.section(u'稿', 0, 0).mid(1).toInt();
        QCOMPARE(onDisk, textOf(saved));

        // The database opens, checks clean, and every version reads back as the text it names.
        HistoryStore store(folder.path(QStringLiteral("history.db")), folder.root(),
                           QStringLiteral("check%1").arg(kills));
        if (!QFile::exists(folder.path(QStringLiteral("history.db")))) continue;
        QVERIFY2(store.open(true), qPrintable(store.error()));
        const std::optional<qint64> id = store.chapterAt(folder.path(QStringLiteral("Book/书/章.txt")));
        if (!id) continue;
        const QList<VersionInfo> versions = store.versions(*id);
        for (const VersionInfo& v : versions) {
            const std::optional<QString> text = store.text(v.id);
            QVERIFY2(text, qPrintable(store.error()));
            const int k = text->section(u'稿', 0, 0).mid(1).toInt();
            QCOMPARE(*text, textOf(k));
        }
        // Every version the child saw kept is there.
        if (!versions.isEmpty() && done > 0)
            QVERIFY(store.text(versions.first().id)->startsWith(QStringLiteral("第%1稿").arg(done))
                    || store.text(versions.first().id)->startsWith(QStringLiteral("第%1稿").arg(done + 1)));
    }
    QVERIFY2(done > 0, "no version was kept before any kill");
    qInfo("%d kills, %d versions kept", kills, done);
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--keep-loop") == 0) return keepLoop(argc, argv);
    QCoreApplication app(argc, argv);
    TestHistoryCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_crash.moc"
