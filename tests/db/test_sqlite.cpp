// The database layer both databases share: SQLite's result codes become one fault each, whatever
// the message says; the "below a folder" rule picks exactly the rows under it, past the Basic
// Multilingual Plane too; schema steps run once each and a failed one leaves the version where it was.
#include "db/sqlite.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Registers db::Fault with Qt's meta-type system, which QTest::addColumn and QFETCH need to carry
// it as a column of test data.
Q_DECLARE_METATYPE(db::Fault)

namespace {
// An in-memory connection with a table of paths.
struct Paths {
    // The name is fixed, so only one Paths may live at a time; the destructor closes the
    // connection so the next data row can add it again under the same name.
    QString name = QStringLiteral("paths");
    Paths(const QStringList& paths)
    {
        // QSQLITE with ":memory:" gives each Paths a fresh, empty database, so rows from one data
        // row never reach another.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(QStringLiteral(":memory:"));
        d.open();
        QSqlQuery q(d);
        // With path as the primary key, an UPDATE that sent two rows to one path would fail with a
        // constraint error, and the QVERIFY2 on exec would report it with the driver's text.
        q.exec(QStringLiteral("CREATE TABLE t (path TEXT PRIMARY KEY)"));
        // One prepared statement is reused: each addBindValue fills its single placeholder and
        // exec inserts that row.
        q.prepare(QStringLiteral("INSERT INTO t VALUES (?)"));
        for (const QString& p : paths) {
            q.addBindValue(p);
            q.exec();
        }
    }
    ~Paths() { db::closeConnection(name); }
    QStringList all()
    {
        // Passing false fetches the connection already opened without opening it again.
        QSqlQuery q(QSqlDatabase::database(name, false));
        q.exec(QStringLiteral("SELECT path FROM t ORDER BY path"));
        QStringList out;
        while (q.next()) out << q.value(0).toString();
        return out;
    }
};
} // namespace

class TestSqlite : public QObject {
    Q_OBJECT
private slots:
    void codesBecomeFaults_data();
    void codesBecomeFaults();
    void folderRuleMovesOnlyWhatIsBelow_data();
    void folderRuleMovesOnlyWhatIsBelow();
    void stepsRunOnceEach();
    void failedStepKeepsTheVersion();
};

void TestSqlite::codesBecomeFaults_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<db::Fault>("fault");
    QTest::newRow("busy") << SQLITE_BUSY << db::Fault::Busy;
    // A locked table counts as Busy as well, not as a fault of its own.
    QTest::newRow("locked table") << SQLITE_LOCKED << db::Fault::Busy;
    // Extended codes keep the primary code in their low eight bits, so SQLITE_BUSY_SNAPSHOT must
    // land on Busy just as SQLITE_BUSY does; the same holds for READONLY_DBMOVED under ReadOnly
    // and IOERR_WRITE under Io.
    QTest::newRow("busy snapshot (extended)") << SQLITE_BUSY_SNAPSHOT << db::Fault::Busy;
    QTest::newRow("read-only") << SQLITE_READONLY << db::Fault::ReadOnly;
    QTest::newRow("read-only database moved (extended)") << SQLITE_READONLY_DBMOVED << db::Fault::ReadOnly;
    QTest::newRow("disk full") << SQLITE_FULL << db::Fault::DiskFull;
    QTest::newRow("short write (extended I/O)") << SQLITE_IOERR_WRITE << db::Fault::Io;
    QTest::newRow("corrupt") << SQLITE_CORRUPT << db::Fault::Corrupt;
    // Corruption and a file that is not a database both end as Corrupt.
    QTest::newRow("not a database") << SQLITE_NOTADB << db::Fault::Corrupt;
    QTest::newRow("cannot open") << SQLITE_CANTOPEN << db::Fault::CantOpen;
    // A code with no fault of its own, such as a constraint failure, falls to Other.
    QTest::newRow("constraint") << SQLITE_CONSTRAINT << db::Fault::Other;
}

void TestSqlite::codesBecomeFaults()
{
    QFETCH(int, code);
    QFETCH(db::Fault, fault);
    // The integer overload and the QSqlError overload must agree on every row.
    QCOMPARE(db::classify(code), fault);
    // As Qt SQL reports it: the code as text, a message that may be in any language.
    const QSqlError error(QStringLiteral("驱动的话"), QStringLiteral("磁盘的话"), QSqlError::StatementError,
                          QString::number(code));
    // Only the native code text can decide here, since the driver and database texts hold no words
    // to match.
    QCOMPARE(db::classify(error), fault);
    // describe must give a message for every fault, given a display name for the database.
    QVERIFY(!db::describe(fault, QStringLiteral("数据库")).isEmpty());
}

void TestSqlite::folderRuleMovesOnlyWhatIsBelow_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // "Book/书二" begins with the same characters as "Book/书" but is a sibling, and "Book/书.txt" is
    // a file beside it; only "Book/书/一.txt" may move.
    QTest::newRow("a name that is a prefix of another")
        << "Book/书"
        << "Book/新书" << QStringList{"Book/书/一.txt", "Book/书二/一.txt", "Book/书.txt"}
        << QStringList{"Book/新书/一.txt", "Book/书.txt", "Book/书二/一.txt"};
    // 𠀀 and 𠀁 are two UTF-16 units each; the sibling "Book/𠀀𠀁二" and the shorter "Book/𠀀" must both
    // stay, so the rule has to work on whole characters.
    QTest::newRow("characters outside the BMP")
        << "Book/𠀀𠀁"
        << "Book/甲" << QStringList{"Book/𠀀𠀁/卷/一.txt", "Book/𠀀𠀁二/一.txt", "Book/𠀀/一.txt"}
        << QStringList{"Book/甲/卷/一.txt", "Book/𠀀/一.txt", "Book/𠀀𠀁二/一.txt"};
    // The destination lies beyond the BMP; only the rewritten prefix changes, and "Book/甲乙" stays
    // where it is.
    QTest::newRow("into a name outside the BMP") << "Book/甲"
                                                 << "Book/𠀀" << QStringList{"Book/甲/一.txt", "Book/甲乙/一.txt"}
                                                 << QStringList{"Book/甲乙/一.txt", "Book/𠀀/一.txt"};
    // Under LIKE, _ and % match any character; here they must match only themselves, so "Book/1a%"
    // and "Book/1_x" stay.
    QTest::newRow("wildcards of LIKE in the name")
        << "Book/1_%"
        << "Book/二" << QStringList{"Book/1_%/一.txt", "Book/1a%/一.txt", "Book/1_x/一.txt"}
        << QStringList{"Book/1_x/一.txt", "Book/1a%/一.txt", "Book/二/一.txt"};
}

void TestSqlite::folderRuleMovesOnlyWhatIsBelow()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    Paths t(before);
    QSqlQuery q(QSqlDatabase::database(t.name, false));
    // belowBounds gives the pair of values that the placeholders of belowSql compare against.
    const auto [low, high] = db::belowBounds(from);
    // Both fragments are spliced into one UPDATE, and its four placeholders are bound in the order
    // below.
    q.prepare(QStringLiteral("UPDATE t SET path = %1 WHERE %2")
                  .arg(db::movedSql(QStringLiteral("path")), db::belowSql(QStringLiteral("path"))));
    // The expected rows show what follows the old folder joined straight onto this value, so the
    // slash must come with it: "Book/书/一.txt" becomes "Book/新书/一.txt".
    q.addBindValue(to + QLatin1Char('/'));
    q.addBindValue(low);
    q.addBindValue(low);
    q.addBindValue(high);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // Both lists are sorted the same way here, because SQLite's ORDER BY and QString ordering need
    // not agree beyond the BMP; the comparison then depends only on which paths are there.
    std::sort(after.begin(), after.end());
    QStringList got = t.all();
    std::sort(got.begin(), got.end());
    QCOMPARE(got, after);
}

void TestSqlite::stepsRunOnceEach()
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("steps");
    QVERIFY(db::openConnection(name, dir.filePath(QStringLiteral("x.db")), 100, nullptr));
    int runs = 0;
    // The step counts its runs, so the test can see whether migrate ran it a second time.
    std::vector<db::Step> steps = {[&](QSqlQuery& q) {
        ++runs;
        return q.exec(QStringLiteral("CREATE TABLE a (x)"));
    }};
    QSqlError error;
    QVERIFY(db::migrate(QSqlDatabase::database(name, false), steps, &error));
    // A second migrate over the same steps finds the version already at 1 and runs nothing.
    QVERIFY(db::migrate(QSqlDatabase::database(name, false), steps, &error));
    QCOMPARE(runs, 1);
    QCOMPARE(db::userVersion(QSqlDatabase::database(name, false)), 1);
    // Appending a step stands for a later schema: migrate runs only the new step and moves the
    // version from 1 to 2.
    steps.push_back([&](QSqlQuery& q) {
        ++runs;
        return q.exec(QStringLiteral("CREATE TABLE b (x)"));
    });
    QVERIFY(db::migrate(QSqlDatabase::database(name, false), steps, &error));
    QCOMPARE(runs, 2);
    QCOMPARE(db::userVersion(QSqlDatabase::database(name, false)), 2);
    db::closeConnection(name);
}

void TestSqlite::failedStepKeepsTheVersion()
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("failing");
    QVERIFY(db::openConnection(name, dir.filePath(QStringLiteral("x.db")), 100, nullptr));
    // Step one succeeds; step two creates b and then fails on a table that does not exist.
    const std::vector<db::Step> steps = {
        [](QSqlQuery& q) { return q.exec(QStringLiteral("CREATE TABLE a (x)")); },
        [](QSqlQuery& q) {
            // Half done, then it fails: the half is rolled back with it.
            return q.exec(QStringLiteral("CREATE TABLE b (x)"))
                   && q.exec(QStringLiteral("INSERT INTO nowhere VALUES (1)"));
        },
    };
    QSqlError error;
    QVERIFY(!db::migrate(QSqlDatabase::database(name, false), steps, &error));
    QVERIFY(error.type() != QSqlError::NoError);
    const QSqlDatabase conn = QSqlDatabase::database(name, false);
    // Version 1 with table a and no b shows that each step commits on its own: the first is kept,
    // and the second is rolled back whole, its CREATE TABLE included.
    QCOMPARE(db::userVersion(conn), 1);
    QVERIFY(conn.tables().contains(QStringLiteral("a")));
    QVERIFY(!conn.tables().contains(QStringLiteral("b")));
    db::closeConnection(name);
}

QTEST_GUILESS_MAIN(TestSqlite)
#include "test_sqlite.moc"
