// A rename reaches the entry itself and what lies inside it, by whole names only, and leaves every
// other path as it was.
#include "toolkit/renamedpath.h"

#include <QTest>

class TestRenamedPath : public QObject {
    Q_OBJECT
private slots:
    void follows_data();
    void follows();
    void backslashPaths();
};

// Each row gives a renamed entry's old and new path. "reached" says whether path lies at or under
// the old one, and "after" is the path once renamed, unchanged when not reached.
void TestRenamedPath::follows_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("oldPath");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("reached");

    const QString book = QStringLiteral("/app/书架/长河");
    QTest::newRow("the entry itself") << book + "/卷1/第一章.txt" << book + "/卷1/第一章.txt" << book + "/卷1/序章.txt"
                                      << book + "/卷1/序章.txt" << true;
    QTest::newRow("inside a folder") << book + "/卷1/第一章.txt" << book + "/卷1" << book + "/上卷"
                                     << book + "/上卷/第一章.txt" << true;
    QTest::newRow("deep inside") << book + "/卷1/外篇/甲.txt" << book << "/app/书架/大河"
                                 << "/app/书架/大河/卷1/外篇/甲.txt" << true;
    // Matching is by whole names: 卷10 begins with 卷1 yet is a different folder, and the same holds
    // for a chapter whose name merely extends the old one.
    QTest::newRow("a name that starts another")
        << book + "/卷10/第一章.txt" << book + "/卷1" << book + "/上卷" << book + "/卷10/第一章.txt" << false;
    QTest::newRow("a chapter that starts another") << book + "/卷1/第一章.txt.txt" << book + "/卷1/第一章.txt"
                                                   << book + "/卷1/序.txt" << book + "/卷1/第一章.txt.txt" << false;
    QTest::newRow("a sibling folder") << book + "/卷2/第一章.txt" << book + "/卷1" << book + "/上卷"
                                      << book + "/卷2/第一章.txt" << false;
    QTest::newRow("the folder above") << book << book + "/卷1" << book + "/上卷" << book << false;
    // These names take two UTF-16 units per character, and a run of units that stops inside a name
    // does not count as a match.
    QTest::newRow("outside the basic plane")
        << book + "/𠀀𠀁/𪚥.txt" << book + "/𠀀𠀁" << book + "/𠀀" << book + "/𠀀/𪚥.txt" << true;
    QTest::newRow("a name beyond the basic plane that starts another")
        << book + "/𠀀𠀁/𪚥.txt" << book + "/𠀀" << book + "/甲" << book + "/𠀀𠀁/𪚥.txt" << false;
    // A trailing separator on either the old or the new name is neither doubled nor lost in the
    // result.
    QTest::newRow("separator after the old name")
        << book + "/卷1/第一章.txt" << book + "/卷1/" << book + "/上卷" << book + "/上卷/第一章.txt" << true;
    QTest::newRow("separator after the new name")
        << book + "/卷1/第一章.txt" << book + "/卷1" << book + "/上卷/" << book + "/上卷/第一章.txt" << true;
    // The path's own trailing separator survives the rename.
    QTest::newRow("the folder with a separator")
        << book + "/卷1/" << book + "/卷1" << book + "/上卷" << book + "/上卷/" << true;
    // An empty path, an empty old name or a lone separator reach nothing, and the path comes back
    // as given.
    QTest::newRow("no path") << QString() << book << "/app/书架/大河" << QString() << false;
    QTest::newRow("no old name") << book << QString() << "/app/书架/大河" << book << false;
    QTest::newRow("a separator alone") << book << QStringLiteral("/") << "/x" << book << false;
}

void TestRenamedPath::follows()
{
    QFETCH(QString, path);
    QFETCH(QString, oldPath);
    QFETCH(QString, newPath);
    QFETCH(QString, after);
    QFETCH(bool, reached);
    QCOMPARE(isAtOrBelow(path, oldPath), reached);
    QCOMPARE(pathAfterRename(path, oldPath, newPath), after);
}

void TestRenamedPath::backslashPaths()
{
    // The tree's own paths (what was opened last) use backslashes.
    const QChar bs = QLatin1Char('\\');
    // The last argument sets the separator, here a backslash.
    QCOMPARE(pathAfterRename(QStringLiteral("书架\\长河\\卷1\\第一章"), QStringLiteral("书架\\长河\\卷1"),
                             QStringLiteral("书架\\长河\\上卷"), bs),
             QStringLiteral("书架\\长河\\上卷\\第一章"));
    QCOMPARE(pathAfterRename(QStringLiteral("书架\\长河\\卷10"), QStringLiteral("书架\\长河\\卷1"),
                             QStringLiteral("书架\\长河\\上卷"), bs),
             QStringLiteral("书架\\长河\\卷10"));
    // With backslash as the separator, '/' is an ordinary character, so this whole path is one
    // name and is not below the other.
    QVERIFY(!isAtOrBelow(QStringLiteral("书架/长河/卷1/第一章"), QStringLiteral("书架/长河/卷1"), bs));
}

QTEST_GUILESS_MAIN(TestRenamedPath)
#include "test_renamedpath.moc"
