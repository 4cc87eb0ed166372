/*
 * Judges one stay. The range checks and the long-stay question are static, and each instance sums
 * net written 字 and measures minutes from its start. update latches m_reached, which leaving and
 * progressText read, so update must run before a reached goal frees the door.
 */
#include "room/lockedroom.h"

#include <QLocale>

LockedRoom::LockedRoom(const RoomGoal& goal, const QDateTime& start) : m_goal(goal), m_start(start) {}

bool LockedRoom::isValid(const RoomGoal& goal)
{
    // Both kinds share the lower bound of 1, so a zero goal is never valid.
    const int most = goal.kind == RoomGoal::Kind::Words ? kMaxWords : kMaxMinutes;
    return goal.amount >= 1 && goal.amount <= most;
}

bool LockedRoom::isLongStay(const RoomGoal& goal)
{
    if (goal.mayLeaveEarly) return false;
    // Example: 241 minutes or 20,001 字 is long; exactly 240 minutes or 20,000 字 is not.
    return goal.amount > (goal.kind == RoomGoal::Kind::Words ? kLongWords : kLongMinutes);
}

QString LockedRoom::longStayQuestion(const RoomGoal& goal)
{
    const QLocale c(QLocale::Chinese, QLocale::China);
    QString stay;
    if (goal.kind == RoomGoal::Kind::Words) {
        stay = QStringLiteral("写够 %1 字").arg(c.toString(goal.amount));
    } else {
        // Example: 500 gives 8 and 20, "待 8 小时 20 分钟"; 60 gives "待 1 小时" with no trailing space.
        const int hours = goal.amount / 60;
        const int minutes = goal.amount % 60;
        stay = QStringLiteral("待 ");
        if (hours > 0) stay += QStringLiteral("%1 小时").arg(hours);
        if (hours > 0 && minutes > 0) stay += QLatin1Char(' ');
        if (minutes > 0) stay += QStringLiteral("%1 分钟").arg(minutes);
    }
    return QStringLiteral("要在小黑屋里%1，不能提前离开，确定吗？").arg(stay);
}

int LockedRoom::minutes(const QDateTime& now) const
{
    // A clock set back while inside does not give negative minutes.
    return int(qMax<qint64>(0, m_start.secsTo(now)) / 60);
}

qint64 LockedRoom::done(const QDateTime& now) const
{
    // Net 字 below zero, from cutting more than was written here, count as zero.
    return m_goal.kind == RoomGoal::Kind::Words ? qMax<qint64>(0, m_words) : minutes(now);
}

bool LockedRoom::update(const QDateTime& now)
{
    // Later calls return false, so reaching is reported only once.
    if (m_reached) return false;
    m_reached = done(now) >= m_goal.amount;
    return m_reached;
}

LockedRoom::Leave LockedRoom::leaving() const
{
    if (m_reached) return Leave::Free;
    return m_goal.mayLeaveEarly ? Leave::AskTwice : Leave::HeldBack;
}

QString LockedRoom::progressText(const QDateTime& now) const
{
    const QLocale c(QLocale::Chinese, QLocale::China);
    const QString unit = m_goal.kind == RoomGoal::Kind::Words ? QStringLiteral("字") : QStringLiteral("分钟");
    // The shown count is capped at the goal: 3,200 written against 3,000 shows "3,000 / 3,000 字".
    QString text = QStringLiteral("小黑屋 %1 / %2 %3")
                       .arg(c.toString(qMin<qint64>(done(now), m_goal.amount)), c.toString(m_goal.amount), unit);
    if (m_reached) text += QStringLiteral(" · 已完成，可以离开");
    return text;
}
