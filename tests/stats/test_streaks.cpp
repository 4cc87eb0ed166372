#include "stats/statswindow.h"
#include "stats/writinglog.h"

#include <QtTest>

// Days before today (0 is today) and what was written net on each.
using Written = QMap<int, qint64>;

// The runs of days the statistics window shows: the current run and the longest; and the recent
// daily pace the outline reckons the days left with.
class TestStreaks : public QObject {
    Q_OBJECT
private slots:
    void runs_data();
    void runs();
    void pace_data();
    void pace();
};

void TestStreaks::runs_data()
{
    // Days before today (0 is today) with what was written net; the goal; the runs expected.
    QTest::addColumn<Written>("written");
    QTest::addColumn<qint64>("goal");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("longest");
    QTest::newRow("nothing written") << Written{} << qint64(1000) << 0 << 0;
    QTest::newRow("today met, the three days before too")
        << Written{{0, 1200}, {1, 1000}, {2, 3000}, {3, 1000}} << qint64(1000) << 4 << 4;
    QTest::newRow("today not yet met: the run up to yesterday stands")
        << Written{{0, 300}, {1, 1000}, {2, 1000}} << qint64(1000) << 2 << 2;
    QTest::newRow("today not written at all") << Written{{1, 1000}, {2, 1000}} << qint64(1000) << 2 << 2;
    QTest::newRow("a missing day breaks a run")
        << Written{{0, 1000}, {1, 1000}, {3, 1000}, {4, 1000}, {5, 1000}} << qint64(1000) << 2 << 3;
    QTest::newRow("a day under the goal breaks a run")
        << Written{{0, 1000}, {1, 999}, {2, 1000}, {3, 1000}} << qint64(1000) << 1 << 2;
    QTest::newRow("yesterday missed, today met") << Written{{0, 1000}, {2, 1000}} << qint64(1000) << 1 << 1;
    QTest::newRow("a run long ago is the longest")
        << Written{{0, 1000}, {10, 1}, {11, 1}, {12, 1}} << qint64(0) << 1 << 3;
    // Without a goal any writing counts; a day whose net is a deletion does not.
    QTest::newRow("goal 0: any writing") << Written{{0, 1}, {1, 5}, {2, -40}, {3, 8}} << qint64(0) << 2 << 2;
    // A clock set back leaves days after today in the log: they count for nothing.
    QTest::newRow("days after today") << Written{{-2, 1000}, {-1, 1000}, {0, 1000}, {1, 1000}} << qint64(1000) << 2
                                      << 2;
}

void TestStreaks::runs()
{
    QFETCH(Written, written);
    QFETCH(qint64, goal);
    QFETCH(int, current);
    QFETCH(int, longest);
    const QDate today(2026, 3, 1);
    QMap<QDate, qint64> net;
    for (auto it = written.cbegin(); it != written.cend(); ++it) net.insert(today.addDays(-it.key()), *it);
    const Streaks s = streaksOf(net, today, goal);
    QCOMPARE(s.current, current);
    QCOMPARE(s.longest, longest);
}

void TestStreaks::pace_data()
{
    // Days before today with what was written net in the book (another book's rows are "b:").
    QTest::addColumn<Written>("written");
    QTest::addColumn<Written>("otherBook");
    QTest::addColumn<qint64>("pace");
    QTest::newRow("nothing written") << Written{} << Written{} << qint64(0);
    QTest::newRow("every day of the fortnight")
        << Written{{0, 1000}, {6, 2000}, {13, 4000}} << Written{} << qint64(7000 / 14);
    QTest::newRow("a log younger than a fortnight: from its first day")
        << Written{{0, 3000}, {2, 3000}} << Written{} << qint64(2000);
    QTest::newRow("days before the fortnight count for nothing")
        << Written{{0, 1400}, {14, 100000}} << Written{} << qint64(1400);
    QTest::newRow("another book's writing is not this book's pace")
        << Written{{1, 1000}} << Written{{0, 50000}} << qint64(500);
    QTest::newRow("more deleted than written: no pace") << Written{{0, 500}, {1, -800}} << Written{} << qint64(0);
}

void TestStreaks::pace()
{
    QFETCH(Written, written);
    QFETCH(Written, otherBook);
    QFETCH(qint64, pace);
    const QDate today(2026, 3, 1);
    QList<DayRow> rows;
    auto add = [&rows, today](const Written& w, const QString& book) {
        for (auto it = w.cbegin(); it != w.cend(); ++it) {
            DayRow r{today.addDays(-it.key()), book};
            if (*it >= 0) r.added = *it;
            else r.removed = -*it;
            rows.append(r);
        }
    };
    add(written, QStringLiteral("Book/长篇"));
    add(otherBook, QStringLiteral("Book/短篇"));
    QCOMPARE(dailyPaceOf(rows, QStringLiteral("Book/长篇"), today, 14), pace);
}

QTEST_GUILESS_MAIN(TestStreaks)
#include "test_streaks.moc"
