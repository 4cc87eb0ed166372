#include "shell/mainwindow.h"

#include "editor/manuscript.h"
#include "room/chapterreminder.h"
#include "room/lockroom.h"
#include "room/writingroom.h"
#include "shell/mainwindow_controllers.h"
#include "stats/statistics.h"
#include "works/treecommands.h"
#include "works/treeview.h"

#include <QApplication>
#include <QStatusBar>
#include <QTabBar>

namespace {
// A stay as the statistics keep it.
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

ChapterReminder* MainWindow::makeChapterReminder()
{
    Statistics* stats = m_controllers->stats;
    ChapterReminder::Hooks hooks;
    hooks.storedLength = [stats] { return stats->chapterLength(); };
    hooks.storeLength = [stats](qint64 length) { stats->setChapterLength(length); };
    hooks.openChapter = [this] { return m_controllers->manuscript->path(); };
    hooks.openCount = [stats] { return stats->openCount(); };
    return new ChapterReminder(this, m_prompts, std::move(hooks), this);
}

// 小黑屋: the room's goal counts what the statistics count; every way out of the room and away from
// its book asks the room first. 分章提醒 follows the open chapter's 字数 as the statistics see it.
void MainWindow::wireLockRoom()
{
    Controllers& c = *m_controllers;
    LockRoom* room = c.room->lockRoom();
    Statistics* stats = c.stats;
    setCommand(Command::LockRoom, [room] { room->askAndEnter(); });
    connect(stats, &Statistics::written, room, &LockRoom::written);
    // Every stay is in the statistics, from the moment it starts.
    connect(room, &LockRoom::entered, stats,
            [stats](const LockedRoom& r) { stats->stayBegan(stayOf(r, false, r.start())); });
    connect(room, &LockRoom::stayChanged, stats, [stats](const LockedRoom& r, bool leftEarly) {
        stats->stayChanged(stayOf(r, leftEarly, QDateTime::currentDateTime()));
    });
    // The session's end lets the window close; it, an ending signal and any other end write the stay
    // as it stands. The text is flushed by the ending itself, as everywhere.
    connect(qApp, &QGuiApplication::commitDataRequest, room, [room] { room->programEnds(); });
    connect(qApp, &QCoreApplication::aboutToQuit, room, &LockRoom::programEnds);

    // Another book or shelf, or text from outside the shelves, is held back while locked, by every
    // way that opens a chapter: they all ask the manuscript's gate, which is the room's. Chapters of
    // the same book are not: finishing one chapter and starting the next is part of the day's goal.
    Manuscript* manuscript = c.manuscript;
    manuscript->setOpenGate([room](const QString& path) { return room->mayOpenChapter(path); });
    room->guardTree(m_tree);
    room->guardShelfTabs(m_tab1);
    connect(c.treeCommands, &TreeCommands::entryRenamed, room, &LockRoom::entryRenamed);
    connect(manuscript, &Manuscript::chapterMoved, room, &LockRoom::chapterMoved);
    for (const Command command : {Command::Open, Command::Close}) {
        std::function<void()> handler = m_commands[static_cast<std::size_t>(command)];
        setCommand(command, [room, handler] {
            if (room->mayLeaveBook() && handler) handler();
        });
    }

    ChapterReminder* reminder = c.chapterReminder;
    setCommand(Command::ChapterLength, [reminder] { reminder->ask(); });
    connect(stats, &Statistics::changed, reminder, &ChapterReminder::measure);
    connect(reminder, &ChapterReminder::passed, this, [this, room](const QString& text) {
        statusBar()->showMessage(text, 15000);
        room->note(text);
    });
}
