// The statistics database and the day's log: counts and days survive a restart, renames and deletes
// keep the cache right, the day turns at midnight by the clock given in, and a database that is
// corrupt, locked by another connection or read-only pauses the statistics with one message while
// the log goes on in memory.
#include "stats/daysfile.h"
#include "stats/statsdb.h"
#include "stats/writinglog.h"
#include "support/scratchmount.h"
#include "support/sqlitedamage.h"
#include "support/testfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Set once in main from enterPrivateMounts(); readOnlyPausesOnFirstWrite skips itself when it is
// false, because it needs a read-only bind mount.
bool g_privateMounts = false;

// Gathers every message a StatsDb reports through the callback from hear(), so a test can check
// that a problem was told exactly once and with which words.
struct Told {
    QStringList messages;
    std::function<void(const QString&)> hear()
    {
        // The lambda keeps this, so the Told must outlive any StatsDb holding the callback; each
        // test declares it before the database, so it is destroyed after it.
        return [this](const QString& m) { messages.append(m); };
    }
};

// A clock the test moves by hand.
struct HandClock {
    // Starts at 09:00 on 1 March 2026; dayFiguresSurviveRestart depends on that date when it asks
    // days(QDate(2026, 3, 1)).
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    WritingLog::Clock clock()
    {
        // Each call reads now afresh, so assigning now moves the log's time at once; the HandClock
        // must outlive the WritingLog that holds this clock.
        return [this] { return now; };
    }
};
} // namespace

class TestStatsDb : public QObject {
    Q_OBJECT
private slots:
    void countsSurviveRestart();
    void renameAndDeleteKeepCacheRight_data();
    void renameAndDeleteKeepCacheRight();
    void dayTurnsAtMidnight();
    void dayFiguresSurviveRestart();
    void pausesOver5MinutesAreNotWritingTime();
    void bookRenameCarriesItsDays();
    void corruptFileIsSetAsideAndStartedAfresh();
    void damageMetByAQueryIsSetAside_data();
    void damageMetByAQueryIsSetAside();
    void lockedByAnotherConnectionPauses();
    void readOnlyPausesOnFirstWrite();
    void missingFolderPauses();
    void daysFileReadOnlyWhole_data();
    void daysFileReadOnlyWhole();
    void otherComputersKeptUntilReplaced();
};

// The first StatsDb lives in its own scope, so its connection is closed before the second opens
// the same file and has to find everything there.
void TestStatsDb::countsSurviveRestart()
{
    TestFolder folder;
    const QString file = folder.path(QStringLiteral("stats.db"));
    {
        StatsDb db(file);
        QVERIFY(!db.isPaused());
        db.storeCounts({{QStringLiteral("/a/一.txt"), CachedCount{10, 20, 5, 4}},
                        {QStringLiteral("/a/二.txt"), CachedCount{11, 21, 6, 3}}});
        db.setGoal(4000);
        db.setHanziOnly(true);
    }
    StatsDb db(file);
    const auto counts = db.cachedCounts();
    QCOMPARE(counts.size(), 2);
    QCOMPARE(counts.value(QStringLiteral("/a/一.txt")), (CachedCount{10, 20, 5, 4}));
    QCOMPARE(db.goal(), 4000);
    QVERIFY(db.hanziOnly());
    // WAL, so a reader elsewhere never blocks the writer.
    QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
    probe.setDatabaseName(file);
    QVERIFY(probe.open());
    {
        QSqlQuery q(probe);
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
    }
    probe.close();
    // The handle is reset before removeDatabase because Qt warns, and keeps the connection, while
    // a QSqlDatabase still refers to it.
    probe = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
}

// Each row gives the operation kind, its paths and the keys expected to remain; every row starts
// from the same three rows stored by the test.
void TestStatsDb::renameAndDeleteKeepCacheRight_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("chapter renamed") << "rename chapter"
                                     << "/s/书/卷/一.txt"
                                     << "/s/书/卷/壹.txt"
                                     << QStringList{"/s/书/卷/壹.txt", "/s/书/卷/二.txt", "/s/书_/卷/一.txt"};
    // A folder whose name is another's prefix, with a character LIKE would read as a wildcard.
    QTest::newRow("folder renamed") << "rename folder"
                                    << "/s/书"
                                    << "/s/新书"
                                    << QStringList{"/s/新书/卷/一.txt", "/s/新书/卷/二.txt", "/s/书_/卷/一.txt"};
    // Deleting one chapter drops only its own key; its sibling in 卷 and the similarly named 书_
    // folder stay.
    QTest::newRow("chapter deleted") << "delete chapter"
                                     << "/s/书/卷/一.txt"
                                     << "" << QStringList{"/s/书/卷/二.txt", "/s/书_/卷/一.txt"};
    // Deleting the folder removes both rows under /s/书/ but must not reach /s/书_/, whose path
    // starts with the same text.
    QTest::newRow("folder deleted") << "delete folder"
                                    << "/s/书"
                                    << "" << QStringList{"/s/书_/卷/一.txt"};
}

void TestStatsDb::renameAndDeleteKeepCacheRight()
{
    QFETCH(QString, kind);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, left);
    TestFolder folder;
    StatsDb db(folder.path(QStringLiteral("stats.db")));
    db.storeCounts({{QStringLiteral("/s/书/卷/一.txt"), CachedCount{1, 1, 1, 1}},
                    {QStringLiteral("/s/书/卷/二.txt"), CachedCount{2, 2, 2, 2}},
                    {QStringLiteral("/s/书_/卷/一.txt"), CachedCount{3, 3, 3, 3}}});
    // The last word of kind decides the flag passed to renameEntry and deleteEntry: "rename
    // folder" gives false, "delete chapter" gives true.
    const bool chapter = kind.endsWith(QLatin1String("chapter"));
    if (kind.startsWith(QLatin1String("rename"))) db.renameEntry(from, to, chapter);
    else db.deleteEntry(from, chapter);
    // QHash keys come in no fixed order, so both lists are sorted before they are compared.
    QStringList keys = db.cachedCounts().keys();
    keys.sort();
    left.sort();
    QCOMPARE(keys, left);
    QVERIFY(!db.isPaused());
}

void TestStatsDb::dayTurnsAtMidnight()
{
    TestFolder folder;
    StatsDb db(folder.path(QStringLiteral("stats.db")));
    HandClock hand;
    // 23:58, then 90 s later 23:59:30: both records fall on 1 March, so the day's net is 300 - 20
    // = 280.
    hand.now = QDateTime(QDate(2026, 3, 1), QTime(23, 58));
    WritingLog log(&db, hand.clock());
    const QString book = QStringLiteral("Book/长篇");
    log.record(book, 300);
    hand.now = hand.now.addSecs(90);
    log.record(book, -20);
    QCOMPARE(log.todayNet(), 280);
    // No record happens after the clock crosses midnight, so todayNet must look at the clock
    // itself to start the new day at zero.
    hand.now = QDateTime(QDate(2026, 3, 2), QTime(0, 0, 30));
    // Past midnight: a new day with nothing written yet.
    QCOMPARE(log.todayNet(), 0);
    log.record(book, 50);
    QCOMPARE(log.todayNet(), 50);
    // Untitled text belongs to no book and counts all the same.
    log.record(QString(), 4);
    QCOMPARE(log.todayNet(), 54);
    log.flush();
    QVERIFY(!db.isPaused());
    QList<DayRow> rows = db.days();
    // Three rows: 1 March for the book, and 2 March for both the book and the text without a book.
    QCOMPARE(rows.size(), 3);
    // takeAt checks that the middle row is the one without a book and removes it, leaving the
    // book's two days at indexes 0 and 1.
    QCOMPARE(rows.takeAt(1).book, QString());
    QCOMPARE(rows[0].day, QDate(2026, 3, 1));
    QCOMPARE(rows[0].added, 300);
    QCOMPARE(rows[0].removed, 20);
    QCOMPARE(rows[1].day, QDate(2026, 3, 2));
    QCOMPARE(rows[1].added - rows[1].removed, 50);
}

void TestStatsDb::dayFiguresSurviveRestart()
{
    TestFolder folder;
    const QString file = folder.path(QStringLiteral("stats.db"));
    HandClock hand;
    {
        StatsDb db(file);
        WritingLog log(&db, hand.clock());
        log.record(QStringLiteral("Book/甲"), 1200);
        log.record(QStringLiteral("Data/乙"), 34);
        log.flush();
        log.record(QStringLiteral("Book/甲"), 6); // written at the end without an explicit flush
        log.flush();
    }
    // Still 10:00 on the same day, so the reopened log must read today's figures back from the
    // file: 1200 + 34 + 6 = 1240 across both books.
    hand.now = hand.now.addSecs(3600);
    StatsDb db(file);
    WritingLog log(&db, hand.clock());
    QCOMPARE(log.todayNet(), 1240);
    log.record(QStringLiteral("Book/甲"), 10);
    QCOMPARE(log.todayNet(), 1250);
    // The next day starts from nothing, the day before stays as it was.
    hand.now = hand.now.addDays(1);
    QCOMPARE(log.todayNet(), 0);
    // The 10 recorded before the clock moved on must land on 1 March; the sum of that day's rows,
    // 1240 + 10 = 1250, shows it did.
    log.flush();
    qint64 sum = 0;
    for (const DayRow& r : db.days(QDate(2026, 3, 1))) sum += r.added - r.removed;
    QCOMPARE(sum, 1250);
}

void TestStatsDb::pausesOver5MinutesAreNotWritingTime()
{
    TestFolder folder;
    StatsDb db(folder.path(QStringLiteral("stats.db")));
    HandClock hand;
    WritingLog log(&db, hand.clock());
    const QString book = QStringLiteral("Book/书");
    // Ten minutes of steady typing, a key every 30 s: 600 s of writing.
    for (int i = 0; i <= 20; ++i) {
        log.record(book, 10);
        hand.now = hand.now.addSecs(30);
    }
    QCOMPARE(log.todayActiveSeconds(), 600);
    QCOMPARE(log.speedPerHour(), 210 * 3600 / 600);
    // A six-minute pause is not counted; one of exactly five minutes is.
    hand.now = hand.now.addSecs(330);
    log.record(book, 1);
    QCOMPARE(log.todayActiveSeconds(), 600);
    // A gap of exactly 300 s counts whole: 600 + 300 = 900.
    hand.now = hand.now.addSecs(300);
    log.record(book, 1);
    QCOMPARE(log.todayActiveSeconds(), 900);
    log.flush();
    // The active seconds were flushed, so a new log on a reopened file starts from 900 rather than
    // from zero.
    StatsDb again(folder.path(QStringLiteral("stats.db")));
    WritingLog later(&again, hand.clock());
    QCOMPARE(later.todayActiveSeconds(), 900);
}

void TestStatsDb::bookRenameCarriesItsDays()
{
    TestFolder folder;
    StatsDb db(folder.path(QStringLiteral("stats.db")));
    HandClock hand;
    WritingLog log(&db, hand.clock());
    log.record(QStringLiteral("Book/旧名"), 100);
    log.record(QStringLiteral("Book/新名"), 5);
    log.flush();
    // Both books have a row on the same day, so the rename merges them into one row of 100 + 5 =
    // 105 added.
    db.renameBook(QStringLiteral("Book/旧名"), QStringLiteral("Book/新名"));
    const QList<DayRow> rows = db.days();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].book, QStringLiteral("Book/新名"));
    QCOMPARE(rows[0].added, 105);
}

void TestStatsDb::corruptFileIsSetAsideAndStartedAfresh()
{
    TestFolder folder;
    const QString file = folder.path(QStringLiteral("stats.db"));
    // Three hundred copies of a plain text, which SQLite cannot open as a database.
    folder.write(QStringLiteral("stats.db"), QByteArray("这不是数据库，只是一些字节。").repeated(300));
    Told told;
    StatsDb db(file, told.hear());
    QVERIFY(!db.isPaused());
    QCOMPARE(told.messages.size(), 1);
    QVERIFY(told.messages[0].contains(QStringLiteral("损坏")));
    QVERIFY(QFile::exists(db.setAside()));
    // The set-aside file has exactly the bytes written, so the damaged file was moved as it was,
    // not rewritten.
    QCOMPARE(QFile(db.setAside()).size(), qint64(QByteArray("这不是数据库，只是一些字节。").size() * 300));
    // The fresh file takes writes right away.
    db.storeCounts({{QStringLiteral("/x.txt"), CachedCount{1, 2, 3, 4}}});
    QCOMPARE(db.cachedCounts().size(), 1);
}

void TestStatsDb::damageMetByAQueryIsSetAside_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("operation");
    // The file opens sound; a query of the running program is the first to meet the damage.
    QTest::newRow("days read") << "daily"
                               << "days";
    QTest::newRow("day added to") << "daily"
                                  << "addToDay";
    QTest::newRow("book renamed") << "daily"
                                  << "renameBook";
    QTest::newRow("counts read") << "chapter_count"
                                 << "cachedCounts";
    QTest::newRow("counts stored") << "chapter_count"
                                   << "storeCounts";
    QTest::newRow("folder renamed") << "chapter_count"
                                    << "renameEntry";
    QTest::newRow("goal read") << "setting"
                               << "goal";
    QTest::newRow("goal set") << "setting"
                              << "setGoal";
}

void TestStatsDb::damageMetByAQueryIsSetAside()
{
    QFETCH(QString, table);
    QFETCH(QString, operation);
    TestFolder folder;
    const QString file = folder.path(QStringLiteral("stats.db"));
    HandClock hand;
    {
        // All three tables get a row here so that whichever table is damaged has content for the
        // query to meet.
        StatsDb db(file);
        db.storeCounts({{QStringLiteral("/s/书/一.txt"), CachedCount{1, 2, 3, 4}}});
        DayRow row;
        row.day = hand.now.date();
        row.book = QStringLiteral("Book/书");
        row.added = 50;
        db.addToDay(row);
        db.setGoal(100);
    }
    Told told;
    StatsDb db(file, told.hear());
    QVERIFY(!db.isPaused());
    QVERIFY(told.messages.isEmpty());
    damageTable(file, table);
    // A failed check inside damageTable returns only from that helper, so the test stops here on
    // its own.
    if (QTest::currentTestFailed()) return;
    // Measured after the damage, so the size check below shows the file was set aside as it then
    // was.
    const qint64 damagedSize = QFileInfo(file).size();

    DayRow row;
    row.day = hand.now.date();
    row.book = QStringLiteral("Book/书");
    row.added = 7;
    if (operation == QLatin1String("days")) QVERIFY(db.days().isEmpty());
    else if (operation == QLatin1String("addToDay")) db.addToDay(row);
    else if (operation == QLatin1String("renameBook"))
        db.renameBook(QStringLiteral("Book/书"), QStringLiteral("Book/新书"));
    else if (operation == QLatin1String("cachedCounts")) QVERIFY(db.cachedCounts().isEmpty());
    else if (operation == QLatin1String("storeCounts"))
        db.storeCounts({{QStringLiteral("/s/书/二.txt"), CachedCount{5, 6, 7, 8}}});
    else if (operation == QLatin1String("renameEntry"))
        db.renameEntry(QStringLiteral("/s/书"), QStringLiteral("/s/新书"), false);
    else if (operation == QLatin1String("goal")) QCOMPARE(db.goal(), 0);
    else if (operation == QLatin1String("setGoal")) db.setGoal(300);

    // Set aside as it was, told once, and a fresh file kept from then on: not paused.
    QVERIFY(!db.isPaused());
    QCOMPARE(told.messages.size(), 1);
    QVERIFY2(told.messages[0].contains(QStringLiteral("损坏")), qPrintable(told.messages[0]));
    QVERIFY(QFile::exists(db.setAside()));
    QCOMPARE(QFileInfo(db.setAside()).size(), damagedSize);
    // A write that met the damage landed in the fresh file.
    if (operation == QLatin1String("addToDay")) {
        const QList<DayRow> rows = db.days();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].added, 7);
    } else if (operation == QLatin1String("storeCounts")) {
        QCOMPARE(db.cachedCounts().value(QStringLiteral("/s/书/二.txt")), (CachedCount{5, 6, 7, 8}));
    } else if (operation == QLatin1String("setGoal")) {
        QCOMPARE(db.goal(), 300);
    }
    // The day's log goes on into the fresh file, and a restart finds it there.
    WritingLog log(&db, hand.clock());
    log.record(QStringLiteral("Book/书"), 12);
    log.flush();
    QVERIFY(!db.isPaused());
    QCOMPARE(told.messages.size(), 1);
    // Only addToDay's 7 went into the fresh file; the 50 written before the damage stays in the
    // set-aside file, so the other operations expect 12 alone.
    const qint64 expected = 12 + (operation == QLatin1String("addToDay") ? 7 : 0);
    QCOMPARE(log.todayNet(), expected);
    StatsDb again(file);
    QVERIFY(!again.isPaused());
    qint64 net = 0;
    for (const DayRow& r : again.days(hand.now.date())) net += r.added - r.removed;
    QCOMPARE(net, expected);
}

void TestStatsDb::lockedByAnotherConnectionPauses()
{
    TestFolder folder;
    const QString file = folder.path(QStringLiteral("stats.db"));
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    holder.setDatabaseName(file);
    QVERIFY(holder.open());
    {
        QSqlQuery q(holder);
        // With exclusive locking mode and an uncommitted write in an exclusive transaction, this
        // connection keeps the file locked until it is closed.
        QVERIFY(q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE other (x)")));
        QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO other VALUES (1)")));
    }
    {
        Told told;
        StatsDb db(file, told.hear());
        // The database cannot be used, so it is paused and says so once, with a message naming the
        // file as occupied.
        QVERIFY(db.isPaused());
        QCOMPARE(told.messages.size(), 1);
        QVERIFY2(told.messages[0].contains(QStringLiteral("占用")), qPrintable(told.messages[0]));
        // Nothing more is tried, nothing more is said; the log goes on in memory.
        db.storeCounts({{QStringLiteral("/x.txt"), CachedCount{}}});
        HandClock hand;
        WritingLog log(&db, hand.clock());
        log.record(QStringLiteral("Book/书"), 42);
        log.flush();
        QCOMPARE(log.todayNet(), 42);
        QCOMPARE(told.messages.size(), 1);
    }
    // The holder is closed only after the StatsDb in the block above has gone.
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
}

void TestStatsDb::readOnlyPausesOnFirstWrite()
{
    if (!g_privateMounts) QSKIP("mounts are not allowed here");
    TestFolder folder;
    const QString file = folder.path(QStringLiteral("stats.db"));
    {
        StatsDb db(file);
        db.storeCounts({{QStringLiteral("/x.txt"), CachedCount{1, 2, 3, 4}}});
    }
    // The database was created with a row first, so opening it under the read-only mount can still
    // read it.
    ScratchMount readOnly = ScratchMount::readOnlyBind(file);
    if (!readOnly.ok()) QSKIP(qPrintable(readOnly.why()));
    Told told;
    StatsDb db(file, told.hear());
    HandClock hand;
    WritingLog log(&db, hand.clock());
    log.record(QStringLiteral("Book/书"), 7);
    // The flush is the first write, and it is what pauses the database.
    log.flush();
    QVERIFY(db.isPaused());
    QCOMPARE(told.messages.size(), 1);
    QVERIFY2(told.messages[0].contains(QStringLiteral("只读")) || told.messages[0].contains(QStringLiteral("打不开")),
             qPrintable(told.messages[0]));
    log.record(QStringLiteral("Book/书"), 3);
    log.flush();
    // 7 + 3 = 10 is kept in memory although neither figure reached the file, and no second message
    // is given.
    QCOMPARE(log.todayNet(), 10);
    QCOMPARE(told.messages.size(), 1);
}

void TestStatsDb::missingFolderPauses()
{
    TestFolder folder;
    Told told;
    StatsDb db(folder.path(QStringLiteral("no such folder/stats.db")), told.hear());
    QVERIFY(db.isPaused());
    QCOMPARE(told.messages.size(), 1);
    QVERIFY(db.cachedCounts().isEmpty());
    // StatsDb creates no missing folder; it pauses instead.
    QVERIFY(!QDir(folder.path(QStringLiteral("no such folder"))).exists());
}

void TestStatsDb::daysFileReadOnlyWhole_data()
{
    // The expected figures come from this data: the two books on the 14th merge to 1200 + 10 =
    // 1210 added, 30 removed and 3600 + 60 = 3660 seconds; the row three days earlier, on the
    // 11th, keeps 7, 9 and 0.
    const QDate day(2026, 12, 14);
    // Two books on one day are one line; the name keeps to its line.
    const QByteArray whole =
        writeDaysFile(QStringLiteral("书房\t二楼\n"), {DayRow{day, QStringLiteral("Book/长篇"), 1200, 30, 3600, 5000},
                                                       DayRow{day, QStringLiteral("Book/短篇"), 10, 0, 60, -1},
                                                       DayRow{day.addDays(-3), QString(), 7, 9, 0, -1}});
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");
    QTest::newRow("whole") << whole << true;
    // Dropping the last four bytes loses the end of the file, so nothing is read.
    QTest::newRow("cut short before the closing line") << whole.left(whole.size() - 4) << false;
    // The cut keeps the date, the tab and three more bytes, ending in the middle of the 14th's
    // first figure.
    QTest::newRow("cut short in a line") << whole.left(whole.indexOf("2026-12-14") + 14) << false;
    // Replaces the merged figure 1210 with a letter, so one line no longer parses.
    QTest::newRow("a line broken") << QByteArray(whole).replace("\t1210\t", "\tx\t") << false;
    // The explicit length keeps the NUL that ends SQLite's 16-byte header.
    QTest::newRow("another file") << QByteArray("SQLite format 3\0", 16) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestStatsDb::daysFileReadOnlyWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    const std::optional<ComputerDays> days = readDaysFile(bytes);
    QCOMPARE(days.has_value(), read);
    if (!read) return;
    // The tab in the name comes back as a space, and the trailing newline does not survive.
    QCOMPARE(days->name, QStringLiteral("书房 二楼"));
    // Days come back merged per date and in date order.
    QCOMPARE(days->days, (QList<ComputerDay>{{QDate(2026, 12, 11), 7, 9, 0}, {QDate(2026, 12, 14), 1210, 30, 3660}}));
    // Plain text a person can read.
    QVERIFY(bytes.contains("2026-12-14\t1210\t30\t3660\n"));
}

void TestStatsDb::otherComputersKeptUntilReplaced()
{
    TestFolder folder;
    const QString file = folder.path(QStringLiteral("stats.db"));
    QString id;
    {
        StatsDb db(file);
        id = db.computerId();
        // The computer id is 32 characters, and the check after reopening shows it is stored, not
        // made anew.
        QCOMPARE(id.size(), 32);
        QVERIFY(db.allComputers());
        db.setOtherComputers({{QStringLiteral("b"), {QStringLiteral("笔记本"), {{QDate(2026, 12, 14), 5, 1, 9}}}}});
        db.setAllComputers(false);
    }
    StatsDb db(file);
    QCOMPARE(db.computerId(), id);
    QVERIFY(!db.allComputers());
    QMap<QString, ComputerDays> others = db.otherComputers();
    QCOMPARE(others.size(), 1);
    QCOMPARE(others.value(QStringLiteral("b")).name, QStringLiteral("笔记本"));
    QCOMPARE(others.value(QStringLiteral("b")).days, (QList<ComputerDay>{{QDate(2026, 12, 14), 5, 1, 9}}));
    // With a date after the only stored day, the test expects nothing back.
    QVERIFY(db.otherComputers(QDate(2026, 12, 15)).isEmpty());
    // Setting the other computers replaces the whole set, so "b" is gone and only "c" remains.
    db.setOtherComputers({{QStringLiteral("c"), {QStringLiteral("书房"), {{QDate(2026, 12, 13), 2, 0, 1}}}}});
    others = db.otherComputers();
    QCOMPARE(others.keys(), QStringList{QStringLiteral("c")});
}

int main(int argc, char** argv)
{
    // Before Qt starts any thread: a mount namespace of our own.
    g_privateMounts = enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestStatsDb test;
    // QTest::qExec runs the slots in the order they are declared; this main replaces
    // QTEST_GUILESS_MAIN so that the mount step comes first.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_statsdb.moc"
