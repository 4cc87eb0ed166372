// What syncs, over the book of chapters in the forms real files take: every file of the shelves,
// "late" and "checks" as it is on disk, names in code page 936 left out and reported, and never a
// database, the settings, the recovery copy, the lock, the program, a link or a save's temporary.
#include "support/testfolder.h"
#include "sync/scan.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Sync;

class TestScan : public QObject {
    Q_OBJECT
private slots:
    void realBookAsBytes();
    void unreadableFolderMakesScanIncomplete();
    void pathsThatSync_data();
    void pathsThatSync();
};

void TestScan::realBookAsBytes()
{
    const QString script = qEnvironmentVariable("QH_MANUSCRIPTS_MAKE");
    if (!QFileInfo::exists(script)) QSKIP("the script that makes the book of real manuscripts is not here");
    TestFolder folder;
    QCOMPARE(QProcess::execute(QStringLiteral("python3"), {script, folder.root()}), 0);
    // Around the book: what an author keeps, and what the program keeps for itself.
    folder.write(QStringLiteral("Data/人物/林青.txt"), gbk(QStringLiteral("林青，二十岁。\r\n")));
    folder.write(QStringLiteral("Story/封面.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0", 10));
    folder.write(QStringLiteral("late/问候.txt"), gbk(QStringLiteral("你好\r\n")));
    folder.write(QStringLiteral("checks/敏感词.txt"), gbk(QStringLiteral("某词\r\n")));
    for (const QString& own : {QStringLiteral("config.ini"), QStringLiteral("history.db"),
                               QStringLiteral("history.db-wal"), QStringLiteral("stats.db"), QStringLiteral("sync.db"),
                               QStringLiteral(".recovery"), QStringLiteral("qinghe.lock"), QStringLiteral("qinghe")})
        folder.write(own, "x");
    folder.write(QStringLiteral("Book/真实书稿/.qinghe-a1B2c3"), "half a save");
    folder.write(QStringLiteral("Book/真实书稿/.qinghe-sync-download"), "half a download");
    QVERIFY(QFile::link(folder.path(QStringLiteral("config.ini")), folder.path(QStringLiteral("Book/链接.txt"))));
    QCOMPARE(::mkfifo(QFile::encodeName(folder.path(QStringLiteral("Data/管道"))).constData(), 0600), 0);

    const Scan scan = scanLocal(folder.root());
    QVERIFY(scan.complete);

    // What the disk holds with UTF-8 names below the synced folders, found independently.
    QStringList expected;
    for (const QString& top : syncedFolders()) {
        QDirIterator it(folder.path(top), QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next().mid(folder.root().size() + 1);
            if (QFileInfo(folder.path(path)).isFile() && !path.contains(QLatin1String(".qinghe-"))
                && QString::fromUtf8(path.toUtf8()) == path && !path.contains(QChar(0xFFFD))
                && !QFileInfo(folder.path(path)).isSymLink())
                expected << path;
        }
    }
    QStringList got;
    for (const LocalFile& f : scan.files) {
        got << f.path;
        const QByteArray bytes = folder.read(f.path);
        QCOMPARE(f.size, qint64(bytes.size()));
        QVERIFY(f.hash.isEmpty());
        QCOMPARE(hashFile(folder.path(f.path)).value(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        QCOMPARE(hashOf(bytes), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }
    QVERIFY(std::is_sorted(got.begin(), got.end()));
    // QDirIterator decodes the code page 936 names lossily; those are the ones left out.
    expected.removeIf(
        [](const QString& p) { return p.contains(QChar(0xFFFD)) || p.toUtf8().contains("\xef\xbf\xbd"); });
    std::sort(expected.begin(), expected.end());
    QCOMPARE(got, expected);
    QVERIFY(got.size() >= 22);
    for (const char* must : {"Book/真实书稿/卷一/06 含无法解码的字节.txt", "Book/真实书稿/卷😀/17 卷名有BMP以外的字.txt",
                             "Data/人物/林青.txt", "Story/封面.png", "late/问候.txt", "checks/敏感词.txt"})
        QVERIFY2(got.contains(QString::fromUtf8(must)), must);

    // The code page 936 volume is left out whole and named as the tree shows it; so are the link
    // and the pipe.
    QStringList left;
    for (const LeftOut& l : scan.leftOut) {
        left << l.shown;
        QVERIFY(!l.reason.isEmpty());
    }
    std::sort(left.begin(), left.end());
    QCOMPARE(left.size(), 3);
    QVERIFY(left.contains(QStringLiteral("Book/链接.txt")));
    QVERIFY(left.contains(QStringLiteral("Data/管道")));
    QVERIFY2(left.contains(QStringLiteral("Book/真实书稿/旧卷")), qPrintable(left.join(QLatin1Char('|'))));
}

void TestScan::unreadableFolderMakesScanIncomplete()
{
    if (::geteuid() == 0) QSKIP("the superuser reads every folder");
    TestFolder folder;
    folder.write(QStringLiteral("Book/书/卷/第1章.txt"), "a");
    const QByteArray volume = QFile::encodeName(folder.path(QStringLiteral("Book/书/卷")));
    QCOMPARE(::chmod(volume.constData(), 0), 0);
    const Scan scan = scanLocal(folder.root());
    ::chmod(volume.constData(), 0700);
    QVERIFY(!scan.complete);
    QCOMPARE(scan.unreadable, QStringList{QStringLiteral("Book/书/卷")});
}

void TestScan::pathsThatSync_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("syncs");
    QTest::newRow("chapter") << QStringLiteral("Book/书/卷/第1章.txt") << true;
    QTest::newRow("odd characters") << QStringLiteral("Story/a b%2B+#：c.txt") << true;
    QTest::newRow("phrase category") << QStringLiteral("late/问候.txt") << true;
    QTest::newRow("word list") << QStringLiteral("checks/敏感词.txt") << true;
    QTest::newRow("settings") << QStringLiteral("config.ini") << false;
    QTest::newRow("database") << QStringLiteral("history.db") << false;
    QTest::newRow("a shelf alone") << QStringLiteral("Book") << false;
    QTest::newRow("other folder") << QStringLiteral("Other/x.txt") << false;
    QTest::newRow("climbing out") << QStringLiteral("Book/../config.ini") << false;
    QTest::newRow("empty part") << QStringLiteral("Book//x.txt") << false;
    QTest::newRow("backslash") << QStringLiteral("Book/a\\b.txt") << false;
    QTest::newRow("save in progress") << QStringLiteral("Book/书/.qinghe-a1B2c3") << false;
    QTest::newRow("sync bookkeeping") << QStringLiteral("Book/.qinghe-sync/library") << false;
    QTest::newRow("recovery copy") << QStringLiteral("Book/.recovery") << false;
}

void TestScan::pathsThatSync()
{
    QFETCH(QString, path);
    QFETCH(bool, syncs);
    QCOMPARE(Sync::syncs(path), syncs);
}

QTEST_GUILESS_MAIN(TestScan)
#include "test_scan.moc"
