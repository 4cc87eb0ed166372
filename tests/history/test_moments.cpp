// When the editor's moments become versions: the text as opened at the first change, at most one
// version every ten minutes while the chapter is changed, and one when it is left. Time is given in.
#include "history/history.h"
#include "support/testfolder.h"

#include <QtTest>

class TestMoments : public QObject {
    Q_OBJECT
private slots:
    void whileWritingAtMostEveryTenMinutes_data();
    void whileWritingAtMostEveryTenMinutes();
    void queuedVersionsReachTheDatabaseAtTheEnd();
};

void TestMoments::whileWritingAtMostEveryTenMinutes_data()
{
    QTest::addColumn<QList<int>>("savesAtMinutes");
    QTest::addColumn<int>("whileWriting");
    QTest::newRow("saves every minute for half an hour")
        << QList<int>{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}
        << 3;
    QTest::newRow("a few quick saves") << QList<int>{1, 2, 3} << 0;
    QTest::newRow("long pauses") << QList<int>{11, 40, 45, 90} << 3;
}

void TestMoments::whileWritingAtMostEveryTenMinutes()
{
    QFETCH(QList<int>, savesAtMinutes);
    QFETCH(int, whileWriting);
    TestFolder folder;
    QDateTime now(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    History history(folder.app(), nullptr, [&now] { return now; });
    const QString chapter = folder.path(QStringLiteral("Book/书/章.txt"));
    history.chapterLoaded(chapter, QStringLiteral("原稿"));
    history.changed();
    history.changed();
    const QDateTime start = now;
    for (int m : savesAtMinutes) {
        now = start.addSecs(60 * m);
        history.chapterWritten(chapter, QStringLiteral("第%1分钟的稿").arg(m));
    }
    now = now.addSecs(30);
    history.chapterLeaving(chapter, QStringLiteral("离开时的稿"));
    // The reader sees what is written; the versions are still on their way.
    history.sync();
    HistoryStore* store = history.reader();
    QVERIFY(store);
    const QList<VersionInfo> versions = store->versions(store->chapterAt(chapter).value_or(-1));
    QCOMPARE(versions.size(), whileWriting + 2);
    QCOMPARE(versions.first().reason, KeepReason::Leaving);
    QCOMPARE(store->text(versions.first().id), QStringLiteral("离开时的稿"));
    QCOMPARE(versions.last().reason, KeepReason::Opened);
    QCOMPARE(store->text(versions.last().id), QStringLiteral("原稿"));
    for (int i = 1; i + 1 < versions.size(); ++i) {
        QCOMPARE(versions[i].reason, KeepReason::WhileWriting);
        QVERIFY(versions[i].at.secsTo(versions[i + 1].at) <= -600);
    }
}

void TestMoments::queuedVersionsReachTheDatabaseAtTheEnd()
{
    // The window closes right after the last versions were handed over: none is dropped.
    TestFolder folder;
    const QString chapter = folder.path(QStringLiteral("Book/书/章.txt"));
    QString text;
    for (int i = 0; i < 20000; ++i) text += QChar(char16_t(0x4e00 + (i * 7919) % 20000));
    {
        QDateTime now(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        History history(folder.app(), nullptr, [&now] { return now = now.addSecs(1); });
        for (int k = 0; k < 8; ++k) history.keepVersion(chapter, text + QString::number(k), KeepReason::Leaving);
    }
    HistoryStore store(folder.path(History::kFileName), folder.root(), QStringLiteral("after"));
    QVERIFY(store.open());
    QCOMPARE(store.versions(store.chapterAt(chapter).value_or(-1)).size(), 8);
}

QTEST_GUILESS_MAIN(TestMoments)
#include "test_moments.moc"
