// 小黑屋's rules without a window: when a goal in 字 or minutes is reached (deletions count against
// it, a reached goal stays reached), what leaving asks for before and after, and the chapter-length
// reminder that speaks once per crossing. The goal dialog answered with the keys a person uses.
#include "room/chapterlength.h"
#include "room/lockedroom.h"
#include "room/lockroomdialog.h"
#include "support/modal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

namespace {
const QDateTime kStart(QDate(2026, 12, 13), QTime(21, 0));

} // namespace

Q_DECLARE_METATYPE(RoomGoal::Kind)
Q_DECLARE_METATYPE(LockedRoom::Leave)
Q_DECLARE_METATYPE(QList<qint64>)

class TestLockedRoom : public QObject {
    Q_OBJECT
private slots:
    void goalAndLeaving_data();
    void goalAndLeaving();
    void progressText_data();
    void progressText();
    void validGoals_data();
    void validGoals();
    void chapterLengthTellsOncePerCrossing_data();
    void chapterLengthTellsOncePerCrossing();
    void newLengthStartsQuietly();
    void dialogTakesWhatIsShownOnEnter();
    void dialogTypedGoalInMinutes();
    void dialogEscGivesNothing();
};

void TestLockedRoom::goalAndLeaving_data()
{
    QTest::addColumn<RoomGoal::Kind>("kind");
    QTest::addColumn<int>("amount");
    QTest::addColumn<bool>("mayLeaveEarly");
    QTest::addColumn<QList<qint64>>("written");
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("reached");
    QTest::addColumn<LockedRoom::Leave>("leave");
    using K = RoomGoal::Kind;
    using L = LockedRoom::Leave;
    QTest::newRow("nothing written") << K::Words << 100 << false << QList<qint64>{} << 0 << false << L::HeldBack;
    QTest::newRow("short of the goal") << K::Words << 100 << false << QList<qint64>{60, 39} << 0 << false
                                       << L::HeldBack;
    QTest::newRow("exactly the goal") << K::Words << 100 << false << QList<qint64>{60, 40} << 0 << true << L::Free;
    QTest::newRow("deletions count against it")
        << K::Words << 100 << false << QList<qint64>{80, -30, 40} << 0 << false << L::HeldBack;
    QTest::newRow("more deleted than written")
        << K::Words << 10 << false << QList<qint64>{-500, 20} << 0 << false << L::HeldBack;
    QTest::newRow("reached, then cut: stays reached")
        << K::Words << 100 << false << QList<qint64>{120, -50} << 0 << true << L::Free;
    QTest::newRow("early leaving allowed: asks")
        << K::Words << 100 << true << QList<qint64>{10} << 0 << false << L::AskTwice;
    QTest::newRow("early leaving allowed, reached: free")
        << K::Words << 100 << true << QList<qint64>{100} << 0 << true << L::Free;
    QTest::newRow("minutes not yet") << K::Minutes << 30 << false << QList<qint64>{5000} << 29 * 60 + 59 << false
                                     << L::HeldBack;
    QTest::newRow("minutes up") << K::Minutes << 30 << false << QList<qint64>{} << 30 * 60 << true << L::Free;
    QTest::newRow("clock set back") << K::Minutes << 1 << false << QList<qint64>{} << -3600 << false << L::HeldBack;
}

void TestLockedRoom::goalAndLeaving()
{
    QFETCH(RoomGoal::Kind, kind);
    QFETCH(int, amount);
    QFETCH(bool, mayLeaveEarly);
    QFETCH(QList<qint64>, written);
    QFETCH(int, secondsLater);
    QFETCH(bool, reached);
    QFETCH(LockedRoom::Leave, leave);
    LockedRoom room({kind, amount, mayLeaveEarly}, kStart);
    // Each piece of writing is looked at as it comes, as the window does.
    for (qint64 zi : std::as_const(written)) {
        room.written(zi);
        room.update(kStart);
    }
    room.update(kStart.addSecs(secondsLater));
    QCOMPARE(room.reached(), reached);
    QCOMPARE(room.leaving(), leave);
}

void TestLockedRoom::progressText_data()
{
    QTest::addColumn<RoomGoal::Kind>("kind");
    QTest::addColumn<int>("amount");
    QTest::addColumn<qint64>("written");
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<QString>("text");
    using K = RoomGoal::Kind;
    QTest::newRow("words") << K::Words << 3000 << qint64(1234) << 0 << QStringLiteral("小黑屋 1,234 / 3,000 字");
    QTest::newRow("net below zero shows zero")
        << K::Words << 3000 << qint64(-20) << 0 << QStringLiteral("小黑屋 0 / 3,000 字");
    QTest::newRow("reached") << K::Words << 100 << qint64(150) << 0
                             << QStringLiteral("小黑屋 100 / 100 字 · 已完成，可以离开");
    QTest::newRow("minutes") << K::Minutes << 45 << qint64(0) << 12 * 60 + 30 << QStringLiteral("小黑屋 12 / 45 分钟");
}

void TestLockedRoom::progressText()
{
    QFETCH(RoomGoal::Kind, kind);
    QFETCH(int, amount);
    QFETCH(qint64, written);
    QFETCH(int, secondsLater);
    QFETCH(QString, text);
    LockedRoom room({kind, amount, false}, kStart);
    room.written(written);
    const QDateTime now = kStart.addSecs(secondsLater);
    room.update(now);
    QCOMPARE(room.progressText(now), text);
}

void TestLockedRoom::validGoals_data()
{
    QTest::addColumn<RoomGoal::Kind>("kind");
    QTest::addColumn<int>("amount");
    QTest::addColumn<bool>("valid");
    using K = RoomGoal::Kind;
    QTest::newRow("no words") << K::Words << 0 << false;
    QTest::newRow("negative") << K::Words << -5 << false;
    QTest::newRow("one 字") << K::Words << 1 << true;
    QTest::newRow("most words") << K::Words << LockedRoom::kMaxWords << true;
    QTest::newRow("a whole day") << K::Minutes << 24 * 60 << true;
    QTest::newRow("more than a day") << K::Minutes << 24 * 60 + 1 << false;
}

void TestLockedRoom::validGoals()
{
    QFETCH(RoomGoal::Kind, kind);
    QFETCH(int, amount);
    QFETCH(bool, valid);
    QCOMPARE(LockedRoom::isValid({kind, amount, false}), valid);
}

void TestLockedRoom::chapterLengthTellsOncePerCrossing_data()
{
    // Each step: a chapter and its 字数 now; told: the steps (by index) that say so.
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QList<qint64>>("counts");
    QTest::addColumn<QList<int>>("told");
    const QString a = QStringLiteral("Book/书/一.txt");
    const QString b = QStringLiteral("Book/书/二.txt");
    QTest::newRow("passes once") << qint64(3000) << QStringList{a, a, a, a} << QList<qint64>{10, 2999, 3000, 3100}
                                 << QList<int>{2};
    QTest::newRow("drops below and passes again") << qint64(3000) << QStringList{a, a, a, a, a}
                                                  << QList<qint64>{2990, 3005, 2980, 2999, 3001} << QList<int>{1, 4};
    QTest::newRow("already past when opened is no news")
        << qint64(3000) << QStringList{a, a} << QList<qint64>{5000, 5200} << QList<int>{};
    QTest::newRow("chapters apart") << qint64(100) << QStringList{a, a, b, b, a} << QList<qint64>{50, 120, 10, 101, 130}
                                    << QList<int>{1, 3};
    QTest::newRow("no length, no word") << qint64(0) << QStringList{a, a} << QList<qint64>{0, 90000} << QList<int>{};
}

void TestLockedRoom::chapterLengthTellsOncePerCrossing()
{
    QFETCH(qint64, length);
    QFETCH(QStringList, paths);
    QFETCH(QList<qint64>, counts);
    QFETCH(QList<int>, told);
    ChapterLength reminder;
    reminder.setLength(length);
    QList<int> said;
    for (int i = 0; i < paths.size(); ++i)
        if (reminder.update(paths.at(i), counts.at(i))) said << i;
    QCOMPARE(said, told);
}

void TestLockedRoom::newLengthStartsQuietly()
{
    ChapterLength reminder;
    reminder.setLength(3000);
    QVERIFY(!reminder.update(QStringLiteral("一"), 2000));
    // Lowered under the open chapter's 字数: nothing to say until it drops and passes again.
    reminder.setLength(1000);
    QVERIFY(!reminder.update(QStringLiteral("一"), 2001));
    QVERIFY(!reminder.update(QStringLiteral("一"), 900));
    QVERIFY(reminder.update(QStringLiteral("一"), 1000));
    QCOMPARE(reminder.passedText(1000), QStringLiteral("本章已写到 1,000 字，到了分章长度 1,000 字"));
}

void TestLockedRoom::dialogTakesWhatIsShownOnEnter()
{
    whenModal([](QWidget* dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("LockRoomDialog"));
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    });
    const std::optional<RoomGoal> goal = LockRoomDialog::ask(nullptr, {RoomGoal::Kind::Words, 2500, true});
    QVERIFY(goal);
    QCOMPARE(*goal, (RoomGoal{RoomGoal::Kind::Words, 2500, true}));
}

void TestLockedRoom::dialogTypedGoalInMinutes()
{
    whenModal([](QWidget* dialog) {
        auto* unit = dialog->findChild<QComboBox*>(QStringLiteral("roomUnit"));
        auto* amount = dialog->findChild<QSpinBox*>(QStringLiteral("roomAmount"));
        // The unit first, then the amount typed over what is shown, then the switch with Tab and Space.
        unit->setFocus();
        QTest::keyClick(unit, Qt::Key_Down);
        QCOMPARE(unit->currentText(), QStringLiteral("分钟"));
        amount->setFocus();
        QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(amount, "45");
        QCOMPARE(amount->value(), 45);
        auto* mayLeave = dialog->findChild<QCheckBox*>(QStringLiteral("roomMayLeave"));
        mayLeave->setFocus();
        QTest::keyClick(mayLeave, Qt::Key_Space);
        QTest::keyClick(mayLeave, Qt::Key_Return);
    });
    const std::optional<RoomGoal> goal = LockRoomDialog::ask(nullptr, {});
    QVERIFY(goal);
    QCOMPARE(*goal, (RoomGoal{RoomGoal::Kind::Minutes, 45, true}));
}

void TestLockedRoom::dialogEscGivesNothing()
{
    whenModal([](QWidget* dialog) { QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape); });
    QVERIFY(!LockRoomDialog::ask(nullptr, {}));
}

QTEST_MAIN(TestLockedRoom)
#include "test_lockedroom.moc"
