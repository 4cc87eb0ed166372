#include "shell/mainwindow.h"

#include "book/searchpanel.h"
#include "editor/manuscript.h"
#include "shell/mainwindow_controllers.h"
#include "stats/statistics.h"
#include "stats/statspanel.h"
#include "stats/statswindow.h"
#include "works/treecommands.h"

#include <QStatusBar>

// Writing statistics: the figures in the tree, today's panel in the status bar and the statistics
// window; the logic lives in stats/.
void MainWindow::wireStats()
{
    Statistics* stats = m_controllers->stats;
    Manuscript* manuscript = m_controllers->manuscript;
    connect(manuscript, &Manuscript::chapterLoaded, stats,
            [stats](const QString& path, const QString&) { stats->chapterLoaded(path); });
    connect(manuscript, &Manuscript::chapterWritten, stats,
            [stats](const QString& path) { stats->chapterWritten(path); });
    // Whatever the recovery copy holds is in the database too: text recovered after a kill was
    // counted once, when it was typed, and recovering it counts nothing.
    connect(manuscript, &Manuscript::recoveryCopyKept, stats, &Statistics::flush);
    connect(manuscript, &Manuscript::chapterMoved, stats, &Statistics::chapterMoved);
    TreeCommands* tree = m_controllers->treeCommands;
    connect(tree, &TreeCommands::entryRenamed, stats, &Statistics::entryRenamed);
    connect(tree, &TreeCommands::entryDeleted, stats, &Statistics::entryDeleted);
    // Chapters a book-wide change rewrote show their new figures at once.
    connect(m_controllers->bookSearch, &BookSearchPanel::applied, stats, [stats] { stats->chaptersRewritten(); });

    auto* panel = new StatsPanel(statusBar());
    statusBar()->addPermanentWidget(panel);
    auto show = [stats, panel] {
        panel->setText(stats->todayText());
        panel->setToolTip(stats->todayTip());
    };
    connect(stats, &Statistics::changed, panel, show);
    show();
    connect(panel, &StatsPanel::clicked, this, [this] { runCommand(Command::Statistics); });
    setCommand(Command::Statistics, [this] { showStatistics(); });
}

void MainWindow::showStatistics()
{
    QPointer<StatsWindow>& window = m_controllers->statsWindow;
    if (!window) {
        window = new StatsWindow(*m_controllers->stats, this);
        window->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        window->refresh();
    }
    window->show();
    window->raise();
    window->activateWindow();
}
