// 小黑屋's rules without a window: when a goal in 字 or minutes is reached (deletions count against
// it, a reached goal stays reached), what leaving asks for before and after, and the chapter-length
// reminder that speaks once per crossing. The goal dialog answered with the keys a person uses.
#include "room/chapterlength.h"
#include "room/lockedroom.h"
#include "room/lockroomdialog.h"
#include "support/modal.h"
#include "support/scriptedprompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Every time here is an offset from this one start, so results never depend on the real clock.
const QDateTime kStart(QDate(2026, 12, 13), QTime(21, 0));

} // namespace

// These declarations let the types serve as data-table columns and be read back with QFETCH.
Q_DECLARE_METATYPE(RoomGoal::Kind)
Q_DECLARE_METATYPE(LockedRoom::Leave)
Q_DECLARE_METATYPE(QList<qint64>)
Q_DECLARE_METATYPE(RoomGoal)
Q_DECLARE_METATYPE(std::optional<RoomGoal>)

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
    void dialogAnsweredWithKeys_data();
    void dialogAnsweredWithKeys();
};

void TestLockedRoom::goalAndLeaving_data()
{
    QTest::addColumn<RoomGoal::Kind>("kind");
    QTest::addColumn<int>("amount");
    QTest::addColumn<bool>("mayLeaveEarly");
    // The net 字 of each piece, in order; negative pieces are deletions.
    QTest::addColumn<QList<qint64>>("written");
    // When the final check runs, in seconds after kStart; negative means the clock reads earlier
    // than the start.
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("reached");
    QTest::addColumn<LockedRoom::Leave>("leave");
    using K = RoomGoal::Kind;
    using L = LockedRoom::Leave;
    QTest::newRow("nothing written") << K::Words << 100 << false << QList<qint64>{} << 0 << false << L::HeldBack;
    QTest::newRow("short of the goal") << K::Words << 100 << false << QList<qint64>{60, 39} << 0 << false
                                       << L::HeldBack;
    // 60 + 40 = 100 meets the goal exactly, so reaching it counts.
    QTest::newRow("exactly the goal") << K::Words << 100 << false << QList<qint64>{60, 40} << 0 << true << L::Free;
    // 80 − 30 + 40 = 90, short of 100, because deletions are subtracted.
    QTest::newRow("deletions count against it")
        << K::Words << 100 << false << QList<qint64>{80, -30, 40} << 0 << false << L::HeldBack;
    // −500 + 20 = −480; the net is not floored at zero after each piece, so the later 20 does not
    // reach 10.
    QTest::newRow("more deleted than written")
        << K::Words << 10 << false << QList<qint64>{-500, 20} << 0 << false << L::HeldBack;
    // After 120 the goal is checked and stays reached, so cutting back to 70 keeps leaving free.
    QTest::newRow("reached, then cut: stays reached")
        << K::Words << 100 << false << QList<qint64>{120, -50} << 0 << true << L::Free;
    // Early leaving allowed but goal not reached: leaving is asked about twice instead of held
    // back.
    QTest::newRow("early leaving allowed: asks")
        << K::Words << 100 << true << QList<qint64>{10} << 0 << false << L::AskTwice;
    QTest::newRow("early leaving allowed, reached: free")
        << K::Words << 100 << true << QList<qint64>{100} << 0 << true << L::Free;
    // 29 minutes 59 seconds is one second short, and the 5000 字 do not count toward a minutes
    // goal.
    QTest::newRow("minutes not yet") << K::Minutes << 30 << false << QList<qint64>{5000} << 29 * 60 + 59 << false
                                     << L::HeldBack;
    // Exactly 30 × 60 = 1800 seconds reaches it.
    QTest::newRow("minutes up") << K::Minutes << 30 << false << QList<qint64>{} << 30 * 60 << true << L::Free;
    // A time an hour before the start gives no elapsed time, so even a one-minute goal is not
    // reached.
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
        // update follows each piece so a goal met midway is recorded before later deletions, which
        // the "reached, then cut" row needs.
        room.written(zi);
        room.update(kStart);
    }
    // This last update at the later time is what settles minutes goals.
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
    // A negative net shows as 0.
    QTest::newRow("net below zero shows zero")
        << K::Words << 3000 << qint64(-20) << 0 << QStringLiteral("小黑屋 0 / 3,000 字");
    // Progress is capped at the goal: 150 written shows as 100 / 100, followed by the finished
    // note.
    QTest::newRow("reached") << K::Words << 100 << qint64(150) << 0
                             << QStringLiteral("小黑屋 100 / 100 字 · 已完成，可以离开");
    // 12 minutes 30 seconds shows as 12: part minutes are dropped.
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
    // Word goals run from 1 to kMaxWords; zero and negative amounts are invalid.
    QTest::newRow("no words") << K::Words << 0 << false;
    QTest::newRow("negative") << K::Words << -5 << false;
    QTest::newRow("one 字") << K::Words << 1 << true;
    QTest::newRow("most words") << K::Words << LockedRoom::kMaxWords << true;
    // A minutes goal may be up to a whole day, 24 × 60 = 1440, and not one more.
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
    // paths and counts are read pairwise: step i is chapter paths[i] at counts[i] 字.
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QList<qint64>>("counts");
    QTest::addColumn<QList<int>>("told");
    const QString a = QStringLiteral("Book/书/一.txt");
    const QString b = QStringLiteral("Book/书/二.txt");
    // 3000 is reached at index 2, and 3100 afterwards says nothing new.
    QTest::newRow("passes once") << qint64(3000) << QStringList{a, a, a, a} << QList<qint64>{10, 2999, 3000, 3100}
                                 << QList<int>{2};
    // 2990 to 3005 tells at index 1; dropping to 2980 rearms it, 2999 stays below, and 3001 tells
    // at index 4.
    QTest::newRow("drops below and passes again") << qint64(3000) << QStringList{a, a, a, a, a}
                                                  << QList<qint64>{2990, 3005, 2980, 2999, 3001} << QList<int>{1, 4};
    // The first count seen above the length is a starting point, not a crossing.
    QTest::newRow("already past when opened is no news")
        << qint64(3000) << QStringList{a, a} << QList<qint64>{5000, 5200} << QList<int>{};
    // a passes 100 at index 1 and b at index 3; back on a at 130 there is nothing new to say.
    QTest::newRow("chapters apart") << qint64(100) << QStringList{a, a, b, b, a} << QList<qint64>{50, 120, 10, 101, 130}
                                    << QList<int>{1, 3};
    // A length of 0 turns the reminder off, whatever the count.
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
    // update returns true only on the steps that report a crossing, and those indices are
    // collected.
    for (int i = 0; i < paths.size(); ++i)
        if (reminder.update(paths.at(i), counts.at(i))) said << i;
    QCOMPARE(said, told);
}

void TestLockedRoom::newLengthStartsQuietly()
{
    ChapterLength reminder;
    reminder.setLength(3000);
    // 2000 is below 3000, so nothing is said.
    QVERIFY(!reminder.update(QStringLiteral("一"), 2000));
    // Lowered under the open chapter's 字数: nothing to say until it drops and passes again.
    reminder.setLength(1000);
    // Already above the new length, like a chapter opened past it: not a crossing.
    QVERIFY(!reminder.update(QStringLiteral("一"), 2001));
    QVERIFY(!reminder.update(QStringLiteral("一"), 900));
    QVERIFY(reminder.update(QStringLiteral("一"), 1000));
    // passedText shows the count and the length with thousands separators.
    QCOMPARE(reminder.passedText(1000), QStringLiteral("本章已写到 1,000 字，到了分章长度 1,000 字"));
}

void TestLockedRoom::dialogAnsweredWithKeys_data()
{
    QTest::addColumn<RoomGoal>("last");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<std::optional<RoomGoal>>("goal");
    using K = RoomGoal::Kind;
    // A previous goal in minutes: the dialog takes its amount but not its unit.
    const RoomGoal lastInMinutes{K::Minutes, 45, false};
    // keys: digits typed over the number, "z" 字 and "m" 分钟 chosen in the unit box with the arrow
    // keys, "l" the early-leave switch, "E" Enter, "X" Esc; each step where the focus is.
    const QString ask8h20 = u"要在小黑屋里待 8 小时 20 分钟，不能提前离开，确定吗？"_s;
    QTest::newRow("字 chosen") << RoomGoal{} << u"2500zE"_s << QList<int>{} << QStringList{}
                               << std::optional<RoomGoal>(RoomGoal{K::Words, 2500, false});
    QTest::newRow("minutes chosen, may leave") << RoomGoal{} << u"45mlE"_s << QList<int>{} << QStringList{}
                                               << std::optional<RoomGoal>(RoomGoal{K::Minutes, 45, true});
    // Enter with no unit chosen is refused with a hint; then 字 and Enter accept 500.
    QTest::newRow("the last unit is not taken: Enter asks for one")
        << lastInMinutes << u"500EzE"_s << QList<int>{} << QStringList{}
        << std::optional<RoomGoal>(RoomGoal{K::Words, 500, false});
    // Switching units keeps the typed 1 as it is; it is not converted between 字 and minutes.
    QTest::newRow("the number is never converted") << RoomGoal{} << u"1mzmE"_s << QList<int>{} << QStringList{}
                                                   << std::optional<RoomGoal>(RoomGoal{K::Minutes, 1, false});
    // 3000 minutes is more than a day, so Enter is refused; switching to 字 makes the same 3000
    // valid.
    QTest::newRow("a large number kept when minutes are chosen, refused there")
        << RoomGoal{} << u"3000mEzE"_s << QList<int>{} << QStringList{}
        << std::optional<RoomGoal>(RoomGoal{K::Words, 3000, false});
    // 500 minutes is over four hours with no early leaving, so it is put as 8 小时 20 分钟 and asked;
    // answer 0 keeps the dialog and no goal results.
    QTest::newRow("long stay said in words, Enter goes back")
        << RoomGoal{} << u"500mE"_s << QList<int>{0} << QStringList{ask8h20} << std::optional<RoomGoal>();
    // Answer 1 confirms the same long stay.
    QTest::newRow("long stay confirmed") << RoomGoal{} << u"500mE"_s << QList<int>{1} << QStringList{ask8h20}
                                         << std::optional<RoomGoal>(RoomGoal{K::Minutes, 500, false});
    // 30,000 is over 20,000 字, so the question is asked.
    QTest::newRow("many 字 said in words") << RoomGoal{} << u"30000zE"_s << QList<int>{1}
                                           << QStringList{u"要在小黑屋里写够 30,000 字，不能提前离开，确定吗？"_s}
                                           << std::optional<RoomGoal>(RoomGoal{K::Words, 30000, false});
    // 300 minutes is exactly 5 hours, so no minutes part is said.
    QTest::newRow("whole hours") << RoomGoal{} << u"300mE"_s << QList<int>{1}
                                 << QStringList{u"要在小黑屋里待 5 小时，不能提前离开，确定吗？"_s}
                                 << std::optional<RoomGoal>(RoomGoal{K::Minutes, 300, false});
    // The limits themselves ask nothing: the question starts only above 240 minutes and above
    // 20,000 字.
    QTest::newRow("4 hours exactly asks nothing") << RoomGoal{} << u"240mE"_s << QList<int>{} << QStringList{}
                                                  << std::optional<RoomGoal>(RoomGoal{K::Minutes, 240, false});
    QTest::newRow("20,000 字 exactly asks nothing") << RoomGoal{} << u"20000zE"_s << QList<int>{} << QStringList{}
                                                    << std::optional<RoomGoal>(RoomGoal{K::Words, 20000, false});
    // When early leaving is allowed no question is asked, however long the stay.
    QTest::newRow("long but may leave early asks nothing") << RoomGoal{} << u"600mlE"_s << QList<int>{} << QStringList{}
                                                           << std::optional<RoomGoal>(RoomGoal{K::Minutes, 600, true});
    QTest::newRow("Esc gives nothing") << RoomGoal{} << u"100zX"_s << QList<int>{} << QStringList{}
                                       << std::optional<RoomGoal>();
}

void TestLockedRoom::dialogAnsweredWithKeys()
{
    QFETCH(RoomGoal, last);
    QFETCH(QString, keys);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, said);
    QFETCH(std::optional<RoomGoal>, goal);
    ScriptedPrompts prompts;
    // Each confirmation question takes the next scripted answer in order; rows with no answers
    // expect no question.
    prompts.choiceAnswers = answers;
    QList<bool> shownAfterEnter;
    // The callback runs once the dialog is shown modally and drives it with keys.
    whenModal([&](QDialog* dialog) {
        auto* amount = dialog->findChild<QSpinBox*>(u"roomAmount"_s);
        auto* unit = dialog->findChild<QComboBox*>(u"roomUnit"_s);
        auto* mayLeave = dialog->findChild<QCheckBox*>(u"roomMayLeave"_s);
        // The unit starts unchosen, showing the placeholder, whatever the last goal was.
        QCOMPARE(unit->currentIndex(), -1);
        QCOMPARE(unit->placeholderText(), u"选单位"_s);
        // The number starts from the last goal, or 2000 when there was none.
        QCOMPARE(amount->value(), last.amount > 0 ? last.amount : 2000);
        bool typing = false;
        for (const QChar k : keys) {
            if (k.isDigit()) {
                // The first digit of a run selects all, so the digits replace the number instead
                // of adding to it.
                if (!typing) {
                    amount->setFocus();
                    QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
                }
                typing = true;
                QTest::keyClick(amount, k.toLatin1());
                continue;
            }
            // Any other key ends the run, so the next digits start over.
            typing = false;
            if (k == u'z' || k == u'm') {
                const QString want = k == u'z' ? u"字"_s : u"分钟"_s;
                unit->setFocus();
                // Down from none chosen comes to 字, then to 分钟; Up goes back.
                for (int i = 0; i < 3 && unit->currentText() != want; ++i)
                    QTest::keyClick(unit, unit->currentIndex() < 1 ? Qt::Key_Down : Qt::Key_Up);
                // At most two presses are needed from any start; the loop gives up after three,
                // and this check then fails.
                QCOMPARE(unit->currentText(), want);
            } else if (k == u'l') {
                mayLeave->setFocus();
                QTest::keyClick(mayLeave, Qt::Key_Space);
            } else if (k == u'E') {
                // Enter goes to whichever widget has focus, as the key would.
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
                // Recorded so the end can check that every Enter but the last left the dialog
                // open.
                shownAfterEnter.append(dialog->isVisible());
                // Refused without a question: the dialog says why.
                if (dialog->isVisible() && said.isEmpty())
                    QVERIFY(dialog->findChild<QLabel*>(u"roomHint"_s)->isVisibleTo(dialog));
            } else if (k == u'X') {
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
            }
        }
    });
    // The callback above runs while ask shows the dialog; ask gives no value when no goal was
    // accepted.
    const std::optional<RoomGoal> got = LockRoomDialog::ask(nullptr, last, prompts);
    QCOMPARE(got.has_value(), goal.has_value());
    if (goal) QCOMPARE(*got, *goal);
    QStringList asked;
    // Only the question texts are compared, in the order asked.
    for (const ScriptedPrompts::Asked& a : prompts.asked) asked << a.text;
    QCOMPARE(asked, said);
    // Every Enter but a last accepted one left the dialog up.
    for (int i = 0; i + 1 < shownAfterEnter.size(); ++i) QVERIFY(shownAfterEnter.at(i));
}

QTEST_MAIN(TestLockedRoom)
#include "test_lockedroom.moc"
