#pragma once
// 小黑屋: one stay in the locked room. The goal (net 字 written here, or minutes spent), what has
// been written so far, and whether the author may leave yet. Once reached, a goal stays reached:
// cutting a sentence afterwards does not lock the door again.
#include <QDateTime>
#include <QString>

struct RoomGoal {
    enum class Kind { Words, Minutes };
    Kind kind = Kind::Words;
    int amount = 0;
    bool mayLeaveEarly = false;
    bool operator==(const RoomGoal&) const = default;
};

class LockedRoom {
public:
    LockedRoom(const RoomGoal& goal, const QDateTime& start);

    // What leaving asks for right now.
    enum class Leave {
        Free,     // the goal is reached: the room lets go
        AskTwice, // not yet, but the author allowed himself to leave early after asking twice
        HeldBack, // not yet, and no early way out
    };

    // Net 字 the statistics counted for the author's writing (negative for deletions).
    void written(qint64 zi) { m_words += zi; }
    // The clock moved on; true the moment the goal is first reached.
    bool update(const QDateTime& now);

    const RoomGoal& goal() const { return m_goal; }
    QDateTime start() const { return m_start; }
    qint64 words() const { return m_words; }
    int minutes(const QDateTime& now) const;
    // What counts toward the goal so far, never below zero.
    qint64 done(const QDateTime& now) const;
    bool reached() const { return m_reached; }
    Leave leaving() const;
    // "小黑屋 1,234 / 3,000 字" or "小黑屋 12 / 30 分钟", with "已完成" once reached.
    QString progressText(const QDateTime& now) const;

    // The least goal the dialog takes, and the most.
    static constexpr int kMaxWords = 1000000;
    static constexpr int kMaxMinutes = 24 * 60;
    // A goal the room can be entered with.
    static bool isValid(const RoomGoal& goal);
    // A goal that keeps the author in for long with no early way out: above 4 hours or 20,000 字.
    static constexpr int kLongWords = 20000;
    static constexpr int kLongMinutes = 4 * 60;
    static bool isLongStay(const RoomGoal& goal);
    // The stay said in words, to be confirmed: "要在小黑屋里待 8 小时 20 分钟，不能提前离开，确定吗？"
    static QString longStayQuestion(const RoomGoal& goal);

private:
    RoomGoal m_goal;
    QDateTime m_start;
    qint64 m_words = 0;
    bool m_reached = false;
};
