/*
 * Docks the chapter outline panel at the window's right edge, hidden at start, and keeps the panel
 * and its menu item's check mark in step both ways. The tree's rename and delete signals go to
 * ChapterOutlines so an outline follows its chapter, and outline notices show in the status bar
 * for ten seconds.
 */
#include "shell/mainwindow.h"

#include "outline/chapteroutlines.h"
#include "outline/outlinepanel.h"
#include "shell/mainwindow_controllers.h"
#include "works/treecommands.h"

#include <QAction>
#include <QStatusBar>

// The 细纲 beside the text, and the tree's renames and deletes carrying it; the logic lives in
// outline/.
void MainWindow::wireOutline()
{
    Controllers& c = *m_controllers;
    ChapterOutlines* outlines = c.outlines;
    OutlinePanel* panel = outlines->panel();
    addDockWidget(Qt::RightDockWidgetArea, panel);
    panel->hide();
    QAction* panelAction = action(QStringLiteral("mOutlinePanel"));
    // Any visibility change, including one not made through the menu item, resets the check mark
    // from the panel, so the mark never disagrees with what is on screen.
    connect(panel, &QDockWidget::visibilityChanged, panelAction,
            [panel, panelAction] { panelAction->setChecked(panel->isVisible()); });
    setCommand(Command::OutlinePanel, [panel, panelAction] { panel->setVisible(panelAction->isChecked()); });

    connect(c.treeCommands, &TreeCommands::entryRenamed, outlines, &ChapterOutlines::entryRenamed);
    connect(c.treeCommands, &TreeCommands::entryDeleting, outlines, &ChapterOutlines::entryDeleting);
    connect(c.treeCommands, &TreeCommands::entryDeleted, outlines, &ChapterOutlines::entryDeleted);
    connect(outlines, &ChapterOutlines::notice, this,
            [this](const QString& text) { statusBar()->showMessage(text, 10000); });
}
