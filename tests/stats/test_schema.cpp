// The statistics database's schema version: a file written before versions existed (absolute
// chapter paths, no user_version) opens, is brought up to date and keeps every row; chapter paths
// are kept relative to the application folder, so a folder moved elsewhere keeps its counts.
#include "stats/countcache.h"
#include "stats/statsdb.h"
#include "support/testfolder.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Runs sql on the file through a connection of the test's own; the first column of every row.
QStringList column(const QString& file, const QString& sql)
{
    QStringList out;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        d.setDatabaseName(file);
        d.open();
        QSqlQuery q(d);
        q.exec(sql);
        while (q.next()) out << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return out;
}

// The tables as the program made them before 小黑屋, in WAL mode as it kept them (the versions
// before that differ in what the rows hold, not in the tables).
bool makeOldTables(QSqlQuery& q)
{
    return q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))
           && q.exec(QStringLiteral("CREATE TABLE chapter_count (path TEXT PRIMARY KEY, size INTEGER NOT NULL, "
                                    "mtime INTEGER NOT NULL, zi INTEGER NOT NULL, hanzi INTEGER NOT NULL)"))
           && q.exec(QStringLiteral(
               "CREATE TABLE daily (day TEXT NOT NULL, book TEXT NOT NULL, added INTEGER NOT NULL DEFAULT 0, removed "
               "INTEGER NOT NULL DEFAULT 0, active_seconds INTEGER NOT NULL DEFAULT 0, total INTEGER NOT NULL DEFAULT "
               "-1, PRIMARY KEY (day, book))"))
           && q.exec(QStringLiteral("CREATE TABLE setting (key TEXT PRIMARY KEY, value TEXT)"));
}
} // namespace

class TestStatsSchema : public QObject {
    Q_OBJECT
private slots:
    void fileWithoutVersionIsBroughtUpToDate();
    void movedFolderKeepsItsCounts();
    void previousVersionGainsRoomStays();
};

void TestStatsSchema::fileWithoutVersionIsBroughtUpToDate()
{
    TestFolder folder;
    const QString file = folder.path(QStringLiteral("stats.db"));
    const QString inside = folder.path(QStringLiteral("Book/书/一.txt"));
    const QString beside = folder.path(QStringLiteral("Book/书/𠀀.txt"));
    const QString outside = QStringLiteral("/elsewhere/书/二.txt");
    {
        // The tables as the program wrote them before there were versions: absolute paths.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        d.setDatabaseName(file);
        QVERIFY(d.open());
        QSqlQuery q(d);
        QVERIFY(makeOldTables(q));
        q.prepare(QStringLiteral("INSERT INTO chapter_count VALUES (?, ?, 1, ?, 0)"));
        for (const auto& [path, n] : {std::pair{inside, 1}, std::pair{beside, 2}, std::pair{outside, 3}}) {
            q.addBindValue(path);
            q.addBindValue(n * 100);
            q.addBindValue(n);
            QVERIFY(q.exec());
        }
        QVERIFY(q.exec(QStringLiteral("INSERT INTO daily VALUES ('2026-03-01', 'Book/书', 50, 2, 600, 1234)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO setting VALUES ('goal', '3000')")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    QCOMPARE(column(file, QStringLiteral("PRAGMA user_version")), QStringList{"0"});

    {
        StatsDb db(file);
        QVERIFY(!db.isPaused());
        QVERIFY(db.setAside().isEmpty());
        const QHash<QString, CachedCount> counts = db.cachedCounts();
        QCOMPARE(counts.size(), 3);
        QCOMPARE(counts.value(inside), (CachedCount{100, 1, 1, 0}));
        QCOMPARE(counts.value(beside), (CachedCount{200, 1, 2, 0}));
        QCOMPARE(counts.value(outside), (CachedCount{300, 1, 3, 0}));
        QCOMPARE(db.goal(), 3000);
        const QList<DayRow> days = db.days();
        QCOMPARE(days.size(), 1);
        QCOMPARE(days.at(0).total, 1234);
    }
    QVERIFY(column(file, QStringLiteral("PRAGMA user_version")).at(0).toInt() > 0);
    QStringList stored = column(file, QStringLiteral("SELECT path FROM chapter_count ORDER BY size"));
    QCOMPARE(stored, (QStringList{"Book/书/一.txt", "Book/书/𠀀.txt", outside}));
    // Opened again, nothing changes twice.
    StatsDb again(file);
    QCOMPARE(again.cachedCounts().value(inside), (CachedCount{100, 1, 1, 0}));
    QCOMPARE(column(file, QStringLiteral("SELECT path FROM chapter_count ORDER BY size")), stored);
}

void TestStatsSchema::movedFolderKeepsItsCounts()
{
    TestFolder folder;
    const QString before = folder.path(QStringLiteral("U盘/青禾写作"));
    const QString after = folder.path(QStringLiteral("新电脑/青禾写作"));
    QVERIFY(QDir().mkpath(before));
    QVERIFY(QDir().mkpath(QFileInfo(after).absolutePath()));
    {
        StatsDb db(before + QStringLiteral("/stats.db"));
        db.storeCounts({{before + QStringLiteral("/Book/书/卷/一.txt"), CachedCount{10, 20, 5, 4}},
                        {before + QStringLiteral("/Book/书/序.txt"), CachedCount{11, 21, 6, 3}}});
    }
    QVERIFY(QDir().rename(before, after));

    // What the scan asks the cache for, at the folder's new place.
    bool damaged = true;
    const CountCache cache = CountCache::read(after + QStringLiteral("/stats.db"), &damaged);
    QVERIFY(!damaged);
    QCOMPARE(cache.size(), 2);
    QCOMPARE(cache.value(after + QStringLiteral("/Book/书/卷/一.txt")), (CachedCount{10, 20, 5, 4}));
    QVERIFY(cache.folder(after + QStringLiteral("/Book/书")));
    QCOMPARE(*cache.folder(after + QStringLiteral("/Book/书"))->find(u"序.txt"), (CachedCount{11, 21, 6, 3}));
    QVERIFY(!cache.value(before + QStringLiteral("/Book/书/卷/一.txt")));

    // Renames at the new place reach the rows.
    StatsDb db(after + QStringLiteral("/stats.db"));
    db.renameEntry(after + QStringLiteral("/Book/书"), after + QStringLiteral("/Book/新书"), false);
    QCOMPARE(db.cachedCounts().value(after + QStringLiteral("/Book/新书/卷/一.txt")), (CachedCount{10, 20, 5, 4}));
    QCOMPARE(db.cachedCounts().size(), 2);
}

void TestStatsSchema::previousVersionGainsRoomStays()
{
    TestFolder folder;
    const QString file = folder.path(QStringLiteral("stats.db"));
    {
        // The file as the version before 小黑屋 left it: relative paths, user_version 2.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        d.setDatabaseName(file);
        QVERIFY(d.open());
        QSqlQuery q(d);
        QVERIFY(makeOldTables(q));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO chapter_count VALUES ('Book/书/一.txt', 100, 1, 42, 40)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO daily VALUES ('2026-03-01', 'Book/书', 50, 2, 600, 1234)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO setting VALUES ('goal', '3000')")));
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 2")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    const QDateTime start(QDate(2026, 12, 13), QTime(21, 5));
    {
        StatsDb db(file);
        QVERIFY(!db.isPaused());
        QVERIFY(db.setAside().isEmpty());
        QCOMPARE(db.cachedCounts().value(folder.path(QStringLiteral("Book/书/一.txt"))), (CachedCount{100, 1, 42, 40}));
        QCOMPARE(db.days().size(), 1);
        QCOMPARE(db.goal(), 3000);
        QCOMPARE(db.chapterLength(), 0);
        QVERIFY(db.stays().isEmpty());
        // A stay written as it starts, then brought up to date.
        RoomStay stay{0, start, false, 2000, false, false, 0, 0};
        stay.id = db.addStay(stay);
        QVERIFY(stay.id > 0);
        stay.minutes = 37;
        stay.words = 2015;
        stay.reached = true;
        db.updateStay(stay);
        RoomStay early{0, start.addSecs(3600), true, 30, false, true, 12, -40};
        early.id = db.addStay(early);
        db.updateStay(early);
        db.setChapterLength(3500);
    }
    QCOMPARE(column(file, QStringLiteral("PRAGMA user_version")), QStringList{"4"});
    StatsDb again(file);
    const QList<RoomStay> stays = again.stays();
    QCOMPARE(stays.size(), 2);
    // Newest first, every field as written.
    QCOMPARE(stays.at(0), (RoomStay{stays.at(0).id, start.addSecs(3600), true, 30, false, true, 12, -40}));
    QCOMPARE(stays.at(1), (RoomStay{stays.at(1).id, start, false, 2000, true, false, 37, 2015}));
    QCOMPARE(again.chapterLength(), 3500);
    QCOMPARE(again.days().at(0).total, 1234);
}

QTEST_GUILESS_MAIN(TestStatsSchema)
#include "test_schema.moc"
