// Background work that an owner starts, stops and hears back from: deliveries arrive on the owner's
// thread, in order, finished after them; a stopped or replaced run delivers nothing, not even what
// was already on its way; an owner that goes first leaves its work to end.
#include "toolkit/stoppablejob.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

namespace {
struct Owner : QObject {
    StoppableJob job{this};
    QStringList heard;
};
} // namespace

class TestStoppableJob : public QObject {
    Q_OBJECT
private slots:
    void deliversInOrderThenFinishes();
    void severalWorkersFinishOnce();
    void stoppedRunDeliversNothingMore();
    void replacedRunDeliversNothingMore();
    void ownerGoesFirst();

private:
    QThreadPool m_pool;
};

void TestStoppableJob::deliversInOrderThenFinishes()
{
    Owner owner;
    QThread* const mine = QThread::currentThread();
    owner.job.start(
        &m_pool, 1,
        [&owner, mine](JobRun& run) {
            for (int i = 0; i < 5; ++i)
                run.deliver([&owner, mine, i] {
                    QCOMPARE(QThread::currentThread(), mine);
                    owner.heard << QString::number(i);
                });
        },
        [&owner] { owner.heard << QStringLiteral("finished"); });
    QVERIFY(owner.job.isRunning());
    QTRY_COMPARE(owner.heard, QStringList({"0", "1", "2", "3", "4", "finished"}));
    QVERIFY(!owner.job.isRunning());
}

void TestStoppableJob::severalWorkersFinishOnce()
{
    Owner owner;
    std::atomic<int> ran{0};
    owner.job.start(
        &m_pool, 4,
        [&owner, &ran](JobRun& run) {
            ++ran;
            run.deliver([&owner] { owner.heard << QStringLiteral("part"); });
        },
        [&owner] { owner.heard << QStringLiteral("finished"); });
    QTRY_COMPARE(owner.heard.size(), 5);
    QCOMPARE(ran.load(), 4);
    QCOMPARE(owner.heard.count(QStringLiteral("part")), 4);
    QCOMPARE(owner.heard.last(), QStringLiteral("finished"));
}

void TestStoppableJob::stoppedRunDeliversNothingMore()
{
    Owner owner;
    QSemaphore posted;
    QSemaphore goOn;
    std::atomic<bool> sawStop{false};
    owner.job.start(
        &m_pool, 1,
        [&](JobRun& run) {
            run.deliver([&owner] { owner.heard << QStringLiteral("early"); });
            posted.release();
            goOn.acquire();
            // Stopped meanwhile: the work sees it and a delivery is refused.
            sawStop = run.stopped() && !run.deliver([&owner] { owner.heard << QStringLiteral("late"); });
        },
        [&owner] { owner.heard << QStringLiteral("finished"); });
    posted.acquire();
    // The early delivery is queued but not yet run: stopping drops it too.
    owner.job.stop();
    QVERIFY(!owner.job.isRunning());
    goOn.release();
    QVERIFY(owner.job.waitForEnd());
    QTest::qWait(20);
    QCOMPARE(owner.heard, QStringList());
    QVERIFY(sawStop);
}

void TestStoppableJob::replacedRunDeliversNothingMore()
{
    Owner owner;
    QSemaphore posted;
    owner.job.start(&m_pool, 1, [&](JobRun& run) {
        run.deliver([&owner] { owner.heard << QStringLiteral("old"); });
        posted.release();
    });
    posted.acquire();
    owner.job.start(
        &m_pool, 1, [&owner](JobRun& run) { run.deliver([&owner] { owner.heard << QStringLiteral("new"); }); },
        [&owner] { owner.heard << QStringLiteral("finished"); });
    QTRY_COMPARE(owner.heard, QStringList({"new", "finished"}));
}

void TestStoppableJob::ownerGoesFirst()
{
    QSemaphore started;
    QSemaphore goOn;
    std::atomic<bool> refused{false};
    std::atomic<bool> ended{false};
    {
        Owner owner;
        owner.job.start(&m_pool, 1, [&](JobRun& run) {
            started.release();
            goOn.acquire();
            refused = !run.deliver([] { QFAIL("delivered to an owner that is gone"); });
            ended = true;
        });
        started.acquire();
        // The owner goes while its work is busy; its end waits a moment, then leaves it.
    }
    goOn.release();
    QTRY_VERIFY(ended);
    QVERIFY(refused);
    QTest::qWait(20);
}

QTEST_GUILESS_MAIN(TestStoppableJob)
#include "test_stoppablejob.moc"
