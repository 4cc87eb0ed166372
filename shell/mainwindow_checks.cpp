#include "shell/mainwindow.h"

#include "book/exportcommand.h"
#include "book/searchpanel.h"
#include "checks/checkpanel.h"
#include "checks/wordchecks.h"
#include "editor/manuscript.h"
#include "shell/mainwindow_controllers.h"
#include "works/treecommands.h"

#include <QAction>
#include <QMenu>

// Word lists: marks while typing, the lists menu, the book check and the question before an
// export; the logic lives in checks/.
void MainWindow::wireChecks()
{
    Controllers& c = *m_controllers;
    WordChecks* checks = c.checks;
    setCommand(Command::CheckWhileTyping, [checks] { checks->refreshMarks(); });
    setCommand(Command::ReloadCheckLists, [checks] { checks->reloadLists(); });
    setCommand(Command::CheckBook, [checks] { checks->checkBook(); });
    QMenu* listsMenu = menu(QStringLiteral("mCheckLists"));
    QAction* separator = action(QStringLiteral("mCheckSep"));
    connect(listsMenu, &QMenu::aboutToShow, checks,
            [checks, listsMenu, separator] { checks->fillListsMenu(listsMenu, separator); });

    connect(c.manuscript, &Manuscript::chapterLoaded, checks, &WordChecks::chapterOpened);
    // The words ignored in a book follow it when it is renamed or moved.
    connect(c.treeCommands, &TreeCommands::entryRenamed, checks, &WordChecks::entryRenamed);
    connect(c.manuscript, &Manuscript::chapterMoved, checks, &WordChecks::chapterMoved);

    addDockWidget(Qt::BottomDockWidgetArea, checks->panel());
    checks->panel()->hide();
    connect(checks, &WordChecks::placeChosen, this, &MainWindow::showPlace);
    // Fixing every place of one 错别字 goes through the book-wide replace: its preview, its versions,
    // its undo for the open chapter.
    connect(checks, &WordChecks::fixAllRequested, c.bookSearch, &BookSearchPanel::previewReplaceOf);
    c.exporter->setVetting([checks] { return checks->exportVetting(); });
}
