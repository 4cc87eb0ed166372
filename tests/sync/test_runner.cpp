// Syncs run on the sync's own thread, one after another, and report back on the window's thread:
// the window's thread goes on handling events meanwhile, and the guard is asked off it.
#include "support/testfolder.h"
#include "sync/syncrunner.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <mutex>

using namespace Sync;

namespace {
struct ThreadGuard : LocalGuard {
    std::mutex lock;
    QList<QThread*> threads;
    bool mayReplace(const QString&) override
    {
        std::lock_guard<std::mutex> hold(lock);
        threads << QThread::currentThread();
        return true;
    }
    void aboutToReplace(const QString&, const QByteArray&) override {}
    void written(const QString&) override {}
    void moved(const QString&, const QString&) override {}
    void deleted(const QString&) override {}
};
} // namespace

class TestRunner : public QObject {
    Q_OBJECT
private slots:
    void runsOffTheWindowsThread();
    void endsWhileBusy();
};

void TestRunner::runsOffTheWindowsThread()
{
    TestFolder a, b, target;
    for (int n = 1; n <= 20; ++n)
        a.write(QStringLiteral("Book/书/第%1章.txt").arg(n), gbk(QStringLiteral("第%1章").arg(n)));
    ThreadGuard guard;
    SyncRunner first(a.root(), nullptr);
    SyncRunner second(b.root(), &guard);
    QSignalSpy doneA(&first, &SyncRunner::finished);
    QSignalSpy doneB(&second, &SyncRunner::finished);
    TargetSetting where;
    where.folder = target.path(QStringLiteral("备份"));
    QVERIFY(QDir().mkpath(where.folder));
    first.syncWith(where);
    QVERIFY(first.isBusy());
    // The window's thread handles its events while the sync runs.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
    tick.start(1);
    QVERIFY(doneA.wait(20000));
    QVERIFY(!first.isBusy());
    const Report ra = doneA.at(0).at(0).value<Report>();
    QVERIFY2(ra.error.isEmpty() && ra.failed() == 0, qPrintable(ra.error));
    QCOMPARE(ra.steps.size(), size_t(20));
    // Two asked at once run one after the other.
    second.syncWith(where);
    second.syncWith(where);
    QTRY_COMPARE_WITH_TIMEOUT(doneB.size(), 2, 20000);
    QCOMPARE(doneB.at(0).at(0).value<Report>().steps.size(), size_t(20));
    QVERIFY(doneB.at(1).at(0).value<Report>().steps.empty());
    QCOMPARE(b.read(QStringLiteral("Book/书/第7章.txt")), gbk(QStringLiteral("第7章")));
    QCOMPARE(guard.threads.size(), 20);
    for (QThread* t : guard.threads) QVERIFY(t != QThread::currentThread());
    QVERIFY(ticks > 0);
}

void TestRunner::endsWhileBusy()
{
    TestFolder a, target;
    for (int n = 1; n <= 50; ++n) a.write(QStringLiteral("Book/书/第%1章.txt").arg(n), "x");
    TargetSetting where;
    where.folder = target.path(QStringLiteral("备份"));
    QVERIFY(QDir().mkpath(where.folder));
    {
        SyncRunner runner(a.root(), nullptr);
        runner.syncWith(where);
        runner.syncWith(where);
    }
    // What was written is whole; the state is consistent enough for the next sync to finish.
    SyncRunner again(a.root(), nullptr);
    QSignalSpy done(&again, &SyncRunner::finished);
    again.syncWith(where);
    QVERIFY(done.wait(20000));
    QCOMPARE(done.at(0).at(0).value<Report>().failed(), 0);
    for (int n = 1; n <= 50; ++n)
        QCOMPARE(target.read(QStringLiteral("备份/Book/书/第%1章.txt").arg(n)), QByteArray("x"));
}

QTEST_GUILESS_MAIN(TestRunner)
#include "test_runner.moc"
