#include "shell/fmwt.h"

#include "editor/manuscript.h"
#include "room/focusmode.h"
#include "room/lockroom.h"
#include "shell/fmwt_controllers.h"
#include "stats/statistics.h"
#include "toolkit/prompts.h"
#include "works/treecommands.h"
#include "works/treeview.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QTabBar>

namespace {
RoomStay stayOf(const LockedRoom& room, bool leftEarly, const QDateTime& now)
{
    RoomStay s;
    s.start = room.start();
    s.goalInMinutes = room.goal().kind == RoomGoal::Kind::Minutes;
    s.goal = room.goal().amount;
    s.reached = room.reached();
    s.leftEarly = leftEarly;
    s.minutes = room.minutes(now);
    s.words = room.words();
    return s;
}
} // namespace

LockRoom* Fmwt::makeLockRoom()
{
    LockRoom::Hooks hooks;
    // The room is focus mode held shut; leaving it leaves focus mode too.
    hooks.fullScreen = [this](bool on) {
        FocusMode* focus = m_controllers->focus;
        if (on && !focus->isActive()) toggleFocusMode();
        if (!on) focus->forceLeave();
    };
    hooks.root = m_folder.root();
    hooks.openChapter = [this] { return m_controllers->manuscript->path(); };
    hooks.inFocus = [this] { return m_controllers->focus && m_controllers->focus->isActive(); };
    return new LockRoom(this, m_prompts, hooks, {}, this);
}

// 小黑屋: the room's goal counts what the statistics count; every way out of the room and away from
// its book asks the room first. 分章提醒 follows the open chapter's 字数 as the statistics see it.
void Fmwt::wireLockRoom()
{
    Controllers& c = *m_controllers;
    LockRoom* room = c.lockRoom;
    Statistics* stats = c.stats;
    setCommand(Command::LockRoom, [room] { room->askAndEnter(); });
    // Esc, F11 and 专注模式 leave focus mode through its guard.
    c.focus->setLeaveGuard([room] { return room->tryLeave(); });
    // Above focus mode's own bar when the bottom edge calls it up (and any panel docked there).
    room->keepAbove({c.roomBar});
    connect(stats, &Statistics::written, room, &LockRoom::written);

    // Every stay is in the statistics, from the moment it starts.
    auto stayId = std::make_shared<qint64>(0);
    connect(room, &LockRoom::entered, stats,
            [stats, stayId](const LockedRoom& r) { *stayId = stats->db().addStay(stayOf(r, false, r.start())); });
    connect(room, &LockRoom::stayChanged, stats, [stats, stayId](const LockedRoom& r, bool leftEarly) {
        RoomStay s = stayOf(r, leftEarly, QDateTime::currentDateTime());
        s.id = *stayId;
        stats->db().updateStay(s);
    });
    // The session's end lets the window close; it, an ending signal and any other end write the stay
    // as it stands. The text is flushed by the ending itself, as everywhere.
    connect(qApp, &QGuiApplication::commitDataRequest, room, [room] { room->programEnds(); });
    connect(qApp, &QCoreApplication::aboutToQuit, room, &LockRoom::programEnds);

    // Another book or shelf, or text from outside the shelves, is held back while locked, by every
    // way that opens a chapter. Chapters of the same book are not: finishing one chapter and
    // starting the next is part of the day's goal.
    Manuscript* manuscript = c.manuscript;
    manuscript->setOpenGate([room](const QString& path) { return room->mayOpenChapter(path); });
    room->guardTree(m_tv);
    room->guardShelfTabs(m_tab1);
    connect(c.treeCommands, &TreeCommands::entryRenamed, room, &LockRoom::entryRenamed);
    connect(manuscript, &Manuscript::chapterMoved, room, &LockRoom::chapterMoved);
    for (const Command command : {Command::Open, Command::Close}) {
        std::function<void()> handler = m_commands[static_cast<std::size_t>(command)];
        setCommand(command, [room, handler] {
            if (room->mayLeaveBook() && handler) handler();
        });
    }

    c.chapterLength.setLength(stats->chapterLength());
    setCommand(Command::ChapterLength, [this] { askChapterLength(); });
    connect(stats, &Statistics::changed, this, [this, stats, room] {
        ChapterLength& length = m_controllers->chapterLength;
        const qint64 zi = stats->openCount();
        if (!length.update(m_controllers->manuscript->path(), zi)) return;
        const QString text = length.passedText(zi);
        statusBar()->showMessage(text, 15000);
        room->note(text);
    });
}

void Fmwt::askChapterLength()
{
    Statistics* stats = m_controllers->stats;
    const QString answer = m_prompts.input(this, QStringLiteral("章节写到多少字时提醒分章？（0 为不提醒）"),
                                           QStringLiteral("分章提醒"), QString::number(stats->chapterLength()));
    if (answer.isEmpty()) return;
    bool ok = false;
    const qint64 length = QLocale::c().toLongLong(answer.trimmed().remove(QLatin1Char(',')), &ok);
    if (!ok || length < 0 || length > ChapterLength::kMaxLength) {
        m_prompts.message(this, QStringLiteral("请输入 0 到 %1 之间的整数。").arg(ChapterLength::kMaxLength),
                          MsgIcon::Information);
        return;
    }
    stats->setChapterLength(length);
    m_controllers->chapterLength.setLength(length);
    // The open chapter is measured against the new length from now on, quietly.
    m_controllers->chapterLength.update(m_controllers->manuscript->path(), stats->openCount());
}
