// Syncs run on the sync's own thread, one after another, and report back on the window's thread:
// the window's thread goes on handling events meanwhile, and the guard is asked off it.
#include "support/testfolder.h"
#include "sync/syncrunner.h"
#include "sync/windowguard.h"

#include <QElapsedTimer>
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
    bool aboutToReplace(const QString&, const QByteArray&) override { return true; }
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
    void stopEndsTheRunAfterItsStep();
    void aClosedGuardNeverWaits();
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

void TestRunner::stopEndsTheRunAfterItsStep()
{
    TestFolder a, target;
    for (int n = 1; n <= 60; ++n) a.write(QStringLiteral("Book/书/第%1章.txt").arg(n), "x");
    TargetSetting where;
    where.folder = target.path(QStringLiteral("备份"));
    QVERIFY(QDir().mkpath(where.folder));
    {
        SyncRunner runner(a.root(), nullptr);
        QSignalSpy done(&runner, &SyncRunner::finished);
        QList<std::pair<int, int>> steps;
        connect(&runner, &SyncRunner::progress, this, [&](int n, int total) {
            steps << std::pair{n, total};
            if (n == 5) runner.stop();
        });
        runner.syncWith(where);
        QVERIFY(done.wait(20000));
        const Report r = done.at(0).at(0).value<Report>();
        QVERIFY(r.stopped);
        QVERIFY(!steps.isEmpty());
        QCOMPARE(steps.first(), std::pair(0, 60));
        QVERIFY2(r.steps.size() < 60, qPrintable(QString::number(r.steps.size())));
        // Nothing more starts once stopped.
        runner.syncWith(where);
        QVERIFY(done.wait(20000));
        QVERIFY(done.at(1).at(0).value<Report>().stopped);
        QVERIFY(done.at(1).at(0).value<Report>().steps.empty());
    }
    SyncRunner again(a.root(), nullptr);
    QSignalSpy done(&again, &SyncRunner::finished);
    again.syncWith(where);
    QVERIFY(done.wait(20000));
    QCOMPARE(done.at(0).at(0).value<Report>().failed(), 0);
    for (int n = 1; n <= 60; ++n)
        QCOMPARE(target.read(QStringLiteral("备份/Book/书/第%1章.txt").arg(n)), QByteArray("x"));
}

namespace {
// Keeps the questions sent to it from being answered, as a window's thread busy elsewhere does.
struct Deaf : QObject {
    bool heard = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::MetaCall) return false;
        heard = true;
        return true;
    }
};
} // namespace

void TestRunner::aClosedGuardNeverWaits()
{
    TestFolder a, b, target;
    a.write(QStringLiteral("Book/书/第1章.txt"), "old");
    TargetSetting where;
    where.folder = target.path(QStringLiteral("备份"));
    QVERIFY(QDir().mkpath(where.folder));
    for (const TestFolder* f : {&a, &b}) {
        SyncRunner r(f->root(), nullptr);
        QSignalSpy done(&r, &SyncRunner::finished);
        r.syncWith(where);
        QVERIFY(done.wait(20000));
    }
    b.write(QStringLiteral("Book/书/第1章.txt"), "new");
    {
        SyncRunner r(b.root(), nullptr);
        QSignalSpy done(&r, &SyncRunner::finished);
        r.syncWith(where);
        QVERIFY(done.wait(20000));
    }
    QObject window;
    Deaf deaf;
    window.installEventFilter(&deaf);
    WindowHooks hooks;
    int asked = 0;
    hooks.mayReplace = [&](const QString&) { return ++asked > 0; };
    WindowGuard guard(&window, hooks);
    QElapsedTimer ending;
    {
        SyncRunner runner(a.root(), &guard);
        runner.syncWith(where);
        // The sync's thread waits for an answer that does not come.
        QTRY_VERIFY_WITH_TIMEOUT(deaf.heard, 20000);
        ending.start();
        guard.close();
    }
    QVERIFY2(ending.elapsed() < SyncRunner::kEndWaitMs, qPrintable(QString::number(ending.elapsed())));
    QCOMPARE(asked, 0);
    // Not replaced without the window's word.
    QCOMPARE(a.read(QStringLiteral("Book/书/第1章.txt")), QByteArray("old"));
}

QTEST_GUILESS_MAIN(TestRunner)
#include "test_runner.moc"
