// The sync state on a real database file: what both sides agreed on survives the program's end,
// each target keeps its own, and a damaged or foreign file is set aside for a fresh one (a first
// sync again, which deletes nothing).
#include "support/sqlitedamage.h"
#include "support/testfolder.h"
#include "sync/syncstate.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace Sync;

namespace {
Agreed row(const QString& path, const QByteArray& hash, qint64 mtime)
{
    return {path, hash, 1234, mtime, 1234, QStringLiteral("\"5e-4a1f\"")};
}

bool same(const Agreed& a, const Agreed& b)
{
    return a.path == b.path && a.hash == b.hash && a.localSize == b.localSize && a.localMtimeNs == b.localMtimeNs
           && a.remoteSize == b.remoteSize && a.remoteTag == b.remoteTag;
}
} // namespace

class TestState : public QObject {
    Q_OBJECT
private slots:
    void keepsWhatWasAgreed();
    void targetsApart();
    void schemaVersioned();
    void movesQueuedAndFollowed();
    void damagedFileSetAside();
};

void TestState::keepsWhatWasAgreed()
{
    TestFolder folder;
    const QString file = folder.path(SyncState::fileName());
    // A hash with every byte value, a time in nanoseconds past 2^53, names past the BMP and with %.
    QByteArray hash;
    for (int i = 0; i < 32; ++i) hash += char(i * 8 + 7);
    hash[3] = '\0';
    const Agreed a = row(QStringLiteral("Book/卷😀/第17章 100%+#.txt"), hash, 1'765'000'000'123'456'789);
    const Agreed b = row(QStringLiteral("late/常用.txt"), QByteArray(32, '\xff'), 1);
    {
        SyncState s(file, QStringLiteral("a"));
        QVERIFY2(s.open(), qPrintable(s.error()));
        const auto t = s.target(QStringLiteral("/media/u/备份"), true);
        QVERIFY(t && *t > 0);
        QVERIFY(s.record(*t, a));
        QVERIFY(s.record(*t, b));
        QVERIFY(s.record(*t, row(b.path, "old", 2)));
        QVERIFY(s.record(*t, b)); // replaces
        QVERIFY(s.setLibrary(*t, QStringLiteral("0b6f8c1e-5f0a-4d39-9a8e-2c1f0d6e7a11")));
    }
    SyncState s(file, QStringLiteral("b"));
    QVERIFY(s.open());
    const auto t = s.target(QStringLiteral("/media/u/备份"), false);
    QVERIFY(t && *t > 0);
    QCOMPARE(s.library(*t).value(), QStringLiteral("0b6f8c1e-5f0a-4d39-9a8e-2c1f0d6e7a11"));
    const auto rows = s.agreed(*t);
    QVERIFY(rows);
    QCOMPARE(rows->size(), size_t(2));
    QVERIFY(same(rows->at(0), a));
    QVERIFY(same(rows->at(1), b));
    QVERIFY(s.forget(*t, a.path));
    QCOMPARE(s.agreed(*t)->size(), size_t(1));
    QVERIFY(s.forgetAll(*t));
    QVERIFY(s.agreed(*t)->empty());
}

void TestState::targetsApart()
{
    TestFolder folder;
    SyncState s(folder.path(SyncState::fileName()), QStringLiteral("c"));
    QVERIFY(s.open());
    const qint64 usb = s.target(QStringLiteral("/media/u/备份"), true).value();
    const qint64 dav = s.target(QStringLiteral("https://dav.jianguoyun.com/dav/青禾"), true).value();
    QVERIFY(usb != dav);
    QCOMPARE(s.target(QStringLiteral("/media/u/备份"), true).value(), usb);
    QCOMPARE(s.target(QStringLiteral("/media/u/别的"), false).value(), qint64(0));
    QVERIFY(s.record(usb, row(QStringLiteral("Book/书/1.txt"), "h", 1)));
    QCOMPARE(s.agreed(usb)->size(), size_t(1));
    QVERIFY(s.agreed(dav)->empty());
    QCOMPARE(s.library(dav).value(), QString());
}

void TestState::schemaVersioned()
{
    TestFolder folder;
    const QString file = folder.path(SyncState::fileName());
    {
        SyncState s(file, QStringLiteral("d"));
        QVERIFY(s.open());
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
}

void TestState::movesQueuedAndFollowed()
{
    TestFolder folder;
    SyncState s(folder.path(SyncState::fileName()), QStringLiteral("h"));
    QVERIFY(s.open());
    const qint64 usb = s.target(QStringLiteral("/usb"), true).value();
    const qint64 dav = s.target(QStringLiteral("https://dav"), true).value();
    for (const char* p : {"Book/书/卷一/1.txt", "Book/书/卷一/2.txt", "Book/书/卷一x/3.txt", "Book/书/卷一/子/4.txt"})
        QVERIFY(s.record(usb, row(QString::fromUtf8(p), "h", 1)));
    QVERIFY(s.record(dav, row(QStringLiteral("Book/书/卷二/5.txt"), "h", 1)));
    // Only the target that agreed on something there gets the move.
    QVERIFY(s.noteMove(QStringLiteral("Book/书/卷一"), QStringLiteral("Book/书/第一卷"), true));
    QCOMPARE(s.pendingMoves(usb)->size(), size_t(1));
    QVERIFY(s.pendingMoves(dav)->empty());
    QVERIFY(s.moveDone(usb, s.pendingMoves(usb)->front()));
    QVERIFY(s.pendingMoves(usb)->empty());
    QStringList paths;
    const auto rows = s.agreed(usb);
    QVERIFY(rows);
    for (const Agreed& a : *rows) paths << a.path;
    QCOMPARE(paths, (QStringList{QStringLiteral("Book/书/卷一x/3.txt"), QStringLiteral("Book/书/第一卷/1.txt"),
                                 QStringLiteral("Book/书/第一卷/2.txt"), QStringLiteral("Book/书/第一卷/子/4.txt")}));
    // A chapter's move; one that cannot be made leaves the queue.
    QVERIFY(s.noteMove(QStringLiteral("Book/书/卷一x/3.txt"), QStringLiteral("Book/书/3.txt"), false));
    QVERIFY(s.noteMove(QStringLiteral("Book/书/卷二/5.txt"), QStringLiteral("Book/书/5.txt"), false));
    QVERIFY(s.moveDone(usb, s.pendingMoves(usb)->front()));
    QCOMPARE(s.agreed(usb).value().at(0).path, QStringLiteral("Book/书/3.txt"));
    QVERIFY(s.dropMove(s.pendingMoves(dav)->front().id));
    QVERIFY(s.pendingMoves(dav)->empty());
}

void TestState::damagedFileSetAside()
{
    TestFolder folder;
    const QString file = folder.path(SyncState::fileName());
    {
        SyncState s(file, QStringLiteral("e"));
        QVERIFY(s.open());
        const qint64 t = s.target(QStringLiteral("/x"), true).value();
        for (int i = 0; i < 200; ++i) QVERIFY(s.record(t, row(QStringLiteral("Book/书/%1.txt").arg(i), "h", i)));
    }
    damageTable(file, QStringLiteral("agreed"));
    {
        SyncState s(file, QStringLiteral("f"));
        QVERIFY2(s.open(), qPrintable(s.error()));
        QVERIFY(!s.setAside().isEmpty());
        QVERIFY(QFile::exists(s.setAside()));
        // The name set aside has the second in it; the next damage below may come in the same one.
        QVERIFY(QFile::remove(s.setAside()));
        // Fresh: nothing agreed with any target, so the next sync is a union.
        QCOMPARE(s.target(QStringLiteral("/x"), false).value(), qint64(0));
    }
    // Not a database at all.
    QFile::remove(file);
    folder.write(SyncState::fileName(), QByteArray("这不是数据库\n").repeated(300));
    SyncState s(file, QStringLiteral("g"));
    QVERIFY2(s.open(), qPrintable(s.error()));
    QVERIFY(!s.setAside().isEmpty());
    QCOMPARE(s.target(QStringLiteral("/x"), false).value(), qint64(0));
}

QTEST_GUILESS_MAIN(TestState)
#include "test_state.moc"
