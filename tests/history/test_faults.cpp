// History on a database it cannot use: corrupt, locked by another program, on a read-only disk, on
// a full disk. Each pauses history with one message naming the reason; the database file is never
// replaced or taken away. Read-only and full disks are real tmpfs mounts in a mount namespace of
// the test's own; without the right to mount those cases skip. A database deleted while in use is
// noticed, told of once, and made afresh, so later versions survive a restart.
#include "history/history.h"
#include "support/scratchmount.h"
#include "support/testfolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
bool g_privateMounts = false;

enum class Fault { Corrupt, Locked, ReadOnly, FullDisk };

QString unlike(int n, int length)
{
    QString t;
    QRandomGenerator random(n);
    for (int i = 0; i < length; ++i) t += QChar(char16_t(0x4e00 + random.bounded(20000)));
    return t;
}

void keepOne(const QString& root, const QString& chapter, const QString& text)
{
    History h{AppFolder(root)};
    QSignalSpy stored(&h, &History::stored);
    h.keepVersion(chapter, text, KeepReason::Opened);
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 1, 10000);
}
} // namespace

Q_DECLARE_METATYPE(Fault)

class TestHistoryFaults : public QObject {
    Q_OBJECT
private slots:
    void pausesWithOneMessage_data();
    void pausesWithOneMessage();
    void deletedDatabaseStartsAfresh_data();
    void deletedDatabaseStartsAfresh();
};

void TestHistoryFaults::pausesWithOneMessage_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("corrupt") << Fault::Corrupt << QStringLiteral("数据库已损坏");
    QTest::newRow("locked by another program") << Fault::Locked << QStringLiteral("数据库被别的程序占用");
    QTest::newRow("read-only disk") << Fault::ReadOnly << QStringLiteral("无法打开数据库文件");
    QTest::newRow("full disk") << Fault::FullDisk << QStringLiteral("磁盘已满");
}

void TestHistoryFaults::pausesWithOneMessage()
{
    QFETCH(Fault, fault);
    QFETCH(QString, reason);
    TestFolder folder;
    QString root = folder.root();
    std::optional<ScratchMount> disk;
    if (fault == Fault::ReadOnly || fault == Fault::FullDisk) {
        if (!g_privateMounts) QSKIP("needs the right to mount file systems (run as root with CAP_SYS_ADMIN)");
        disk.emplace(folder.path(QStringLiteral("app")), 4 * 1024 * 1024);
        if (!disk->ok()) QSKIP(qPrintable(disk->why()));
        root = disk->path();
    }
    const QString chapter = root + QStringLiteral("/Book/书/章.txt");
    const QString db = root + QStringLiteral("/history.db");
    QByteArray before;
    QSqlDatabase locker;
    const QString lockName = QStringLiteral("locker");
    switch (fault) {
    case Fault::Corrupt: {
        keepOne(root, chapter, QStringLiteral("旧稿"));
        QFile f(db);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(0);
        f.write(QByteArray(4096, 'x'));
        f.close();
        QFile::remove(db + QStringLiteral("-wal"));
        QFile::remove(db + QStringLiteral("-shm"));
        break;
    }
    case Fault::Locked: {
        locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockName);
        locker.setDatabaseName(db);
        QVERIFY(locker.open());
        QSqlQuery q(locker);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE other(x)")));
        QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO other VALUES(1)")));
        break;
    }
    case Fault::ReadOnly:
        keepOne(root, chapter, QStringLiteral("旧稿"));
        QVERIFY(disk->setReadOnly(true));
        break;
    case Fault::FullDisk:
        keepOne(root, chapter, QStringLiteral("旧稿"));
        QVERIFY(fillUp(root + QStringLiteral("/ballast")) > 0);
        break;
    }
    {
        QFile f(db);
        if (f.open(QIODevice::ReadOnly)) before = f.readAll();
    }

    {
        History h{AppFolder(root)};
        QSignalSpy paused(&h, &History::paused);
        for (int i = 0; i < 3; ++i) h.keepVersion(chapter, unlike(i, 200000), KeepReason::WhileWriting);
        QTRY_COMPARE_WITH_TIMEOUT(paused.size(), 1, 15000);
        QVERIFY(h.isPaused());
        const QString message = paused.at(0).at(0).toString();
        QVERIFY2(message.contains(QStringLiteral("历史版本已暂停")), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        // Later versions are dropped quietly: one message per run.
        h.keepVersion(chapter, QStringLiteral("再一稿"), KeepReason::Leaving);
        h.sync();
        QCoreApplication::processEvents();
        QCOMPARE(paused.size(), 1);
        qInfo("%s", qPrintable(message));
    }
    // The database is left as it was for the author (or a repair) to deal with.
    QFile f(db);
    QVERIFY(f.exists());
    if (fault == Fault::Corrupt) {
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
    if (fault == Fault::Locked) {
        QSqlQuery(locker).exec(QStringLiteral("ROLLBACK"));
        locker.close();
        locker = QSqlDatabase();
        QSqlDatabase::removeDatabase(lockName);
    }
    if (fault == Fault::ReadOnly) QVERIFY(disk->setReadOnly(false));
}

void TestHistoryFaults::deletedDatabaseStartsAfresh_data()
{
    QTest::addColumn<bool>("journalToo");
    QTest::addColumn<bool>("readFirst");
    QTest::newRow("history.db alone, then a version kept") << false << false;
    QTest::newRow("with its journal files, then a version kept") << true << false;
    QTest::newRow("history.db alone, then the window reads") << false << true;
}

void TestHistoryFaults::deletedDatabaseStartsAfresh()
{
    QFETCH(bool, journalToo);
    QFETCH(bool, readFirst);
    TestFolder folder;
    const QString chapter = folder.path(QStringLiteral("Book/书/章.txt"));
    const QString db = folder.path(QStringLiteral("history.db"));
    {
        History h{AppFolder(folder.root())};
        QSignalSpy stored(&h, &History::stored);
        QSignalSpy told(&h, &History::notice);
        h.keepVersion(chapter, QStringLiteral("删库前的一稿"), KeepReason::Opened);
        QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 1, 10000);
        // The window has read it too, so two connections hold the file.
        QVERIFY(h.reader());
        QVERIFY(QFile::remove(db));
        if (journalToo)
            for (const char* tail : {"-wal", "-shm"}) QFile::remove(db + QLatin1String(tail));
        if (readFirst) {
            HistoryStore* store = h.reader();
            QVERIFY(store);
            QVERIFY(!store->chapterAt(chapter));
        }
        h.keepVersion(chapter, QStringLiteral("删库后的一稿"), KeepReason::Leaving);
        QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 2, 10000);
        QTRY_COMPARE(told.size(), 1);
        QVERIFY2(told[0][0].toString().contains(QStringLiteral("history.db")), qPrintable(told[0][0].toString()));
        QVERIFY(!h.isPaused());
        QVERIFY(QFile::exists(db));
        HistoryStore* store = h.reader();
        QVERIFY(store);
        const std::optional<qint64> id = store->chapterAt(chapter);
        QVERIFY(id);
        QCOMPARE(store->versions(*id).size(), 1);
        QCOMPARE(store->text(store->versions(*id)[0].id), QStringLiteral("删库后的一稿"));
    }
    // After a restart the version kept after the delete is there.
    History h{AppFolder(folder.root())};
    HistoryStore* store = h.reader();
    QVERIFY(store);
    const std::optional<qint64> id = store->chapterAt(chapter);
    QVERIFY(id);
    QCOMPARE(store->text(store->versions(*id).value(0).id), QStringLiteral("删库后的一稿"));
}

int main(int argc, char** argv)
{
    // Before Qt starts any thread: a mount namespace of our own.
    g_privateMounts = enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestHistoryFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_faults.moc"
