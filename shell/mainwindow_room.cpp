#include "shell/mainwindow.h"

#include "editor/manuscript.h"
#include "room/writingroom.h"
#include "shell/mainwindow_controllers.h"
#include "stats/statistics.h"
#include "toolkit/paneedge.h"
#include "works/treeview.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>

// The writing room (room/writingroom.h) on the window's widgets: focus mode with its edges and
// foot bar, page looks, typewriter scrolling and 小黑屋 holding the room.
WritingRoom* MainWindow::makeRoom()
{
    WritingRoom::Parts parts;
    parts.window = this;
    parts.client = m_client;
    parts.text = m_textEdit;
    parts.menuBar = menuBar();
    parts.tree = m_tree;
    parts.shelfTabs = m_tab1;
    parts.shelfPane = m_tabBody;
    parts.chrome = {menuBar(), m_toolbar, statusBar(), m_tab1, m_tabBody, m_tree, m_paneEdge};
    WritingRoom::Hooks hooks;
    hooks.barFacts = [this] {
        const QLabel* line = panel(1);
        return QStringList{line ? line->text() : QString(), m_controllers->stats->todayText()};
    };
    hooks.styleShelfTabs = [this](const QPalette* colours) { m_tab1->setStyleSheet(shelfTabsStyle(colours)); };
    hooks.layoutWindow = [this] { layoutClient(); };
    hooks.root = m_folder.root();
    hooks.openChapter = [this] { return m_controllers->manuscript->path(); };
    return new WritingRoom(parts, m_config, m_prompts, std::move(hooks), this);
}

void MainWindow::wireRoom()
{
    WritingRoom* room = m_controllers->room;
    QAction* typewriter = action(QStringLiteral("mTypewriter"));
    typewriter->setChecked(room->typewriter());
    setCommand(Command::FocusMode, [room] { room->toggle(); });
    setCommand(Command::PageLook, [room] { room->showLookDialog(); });
    // The action toggles its own check mark before the command runs.
    setCommand(Command::Typewriter, [room, typewriter] { room->setTypewriter(typewriter->isChecked()); });
}
