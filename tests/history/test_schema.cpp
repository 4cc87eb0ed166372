// The history database's schema version: a file written before versions existed opens, is
// brought up to date and keeps every version; folders renamed move exactly the chapters below them.
#include "history/historystore.h"
#include "support/testfolder.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimeZone>
#include <QtTest>

namespace {
int userVersion(const QString& file, int set = -1)
{
    int out = -1;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        d.setDatabaseName(file);
        d.open();
        QSqlQuery q(d);
        if (set >= 0) q.exec(QStringLiteral("PRAGMA user_version = %1").arg(set));
        q.exec(QStringLiteral("PRAGMA user_version"));
        if (q.next()) out = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return out;
}

// A fixed UTC moment, so the versions kept here do not depend on the clock.
const QDateTime kAt(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
} // namespace

class TestHistorySchema : public QObject {
    Q_OBJECT
private slots:
    void fileWithoutVersionIsBroughtUpToDate();
    void folderRenameMovesOnlyWhatIsBelow_data();
    void folderRenameMovesOnlyWhatIsBelow();
};

void TestHistorySchema::fileWithoutVersionIsBroughtUpToDate()
{
    TestFolder folder;
    const QString file = folder.path(QStringLiteral("history.db"));
    const QString chapter = folder.path(QStringLiteral("Book/书/一.txt"));
    {
        // The block ends this store before the probe resets user_version to 0 on the same file.
        HistoryStore store(file, folder.root(), QStringLiteral("w"));
        QVERIFY(store.open());
        QVERIFY(store.keep(chapter, QStringLiteral("第一稿"), KeepReason::Opened, kAt));
    }
    // As the program left it before there were versions.
    QCOMPARE(userVersion(file, 0), 0);
    {
        // The second open has to bring a file with user_version 0 up to date, keep its one version
        // and still find the chapter by path.
        HistoryStore store(file, folder.root(), QStringLiteral("w"));
        QVERIFY2(store.open(), qPrintable(store.error()));
        const std::optional<qint64> id = store.chapterAt(chapter);
        QVERIFY(id);
        const QList<VersionInfo> versions = store.versions(*id);
        QCOMPARE(versions.size(), 1);
        QCOMPARE(store.text(versions.at(0).id), QStringLiteral("第一稿"));
    }
    QVERIFY(userVersion(file) > 0);
}

void TestHistorySchema::folderRenameMovesOnlyWhatIsBelow_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("moved");
    QTest::addColumn<QStringList>("stayed");
    // "Book/书" is, by characters, a prefix of "Book/书二" and "Book/书.txt". Only paths that continue
    // after it with "/" may move.
    QTest::newRow("a name that is a prefix of another")
        << "Book/书"
        << "Book/新书" << QStringList{"Book/书/一.txt"} << QStringList{"Book/书二/一.txt", "Book/书.txt"};
    // 𠀀 and 𠀁 are two UTF-16 units each, so "Book/𠀀𠀁" has 9 units. "Book/𠀀/一.txt" shares only its
    // first character and must stay.
    QTest::newRow("characters outside the BMP")
        << "Book/𠀀𠀁"
        << "Book/甲" << QStringList{"Book/𠀀𠀁/卷/一.txt"} << QStringList{"Book/𠀀𠀁二/一.txt", "Book/𠀀/一.txt"};
}

void TestHistorySchema::folderRenameMovesOnlyWhatIsBelow()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, moved);
    QFETCH(QStringList, stayed);
    TestFolder folder;
    HistoryStore store(folder.path(QStringLiteral("history.db")), folder.root(), QStringLiteral("w"));
    QVERIFY(store.open());
    for (const QString& p : moved + stayed)
        QVERIFY(store.keep(folder.path(p), QStringLiteral("稿") + p, KeepReason::Opened, kAt));
    // The false matches the isChapter column in the store tests: the renamed path is a folder.
    QVERIFY(store.renamed(folder.path(from), folder.path(to), false));
    for (const QString& p : moved) {
        QVERIFY2(!store.chapterAt(folder.path(p)), qPrintable(p));
        // The expected new path swaps the from prefix for to. For example, "Book/书/一.txt" less its
        // first 6 units leaves "/一.txt", which gives "Book/新书/一.txt".
        QVERIFY2(store.chapterAt(folder.path(to + p.mid(from.size()))), qPrintable(p));
    }
    for (const QString& p : stayed) QVERIFY2(store.chapterAt(folder.path(p)), qPrintable(p));
}

QTEST_GUILESS_MAIN(TestHistorySchema)
#include "test_schema.moc"
