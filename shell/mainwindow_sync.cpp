#include "shell/mainwindow.h"

#include "cards/settingcards.h"
#include "editor/manuscript.h"
#include "history/history.h"
#include "shell/mainwindow_controllers.h"
#include "stats/statistics.h"
#include "stats/treecounts.h"
#include "sync/synccontroller.h"
#include "sync/syncpanel.h"
#include "sync/syncsettings.h"
#include "toolkit/chapterfile.h"
#include "works/shelftree.h"
#include "works/shelves.h"
#include "works/treecommands.h"

#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

namespace {
// A chapter of the shelves, whose versions the history keeps.
bool isShelfChapter(const QString& root, const QString& path)
{
    if (!path.endsWith(QLatin1String(".txt"))) return false;
    const QString relative = QDir(root).relativeFilePath(path);
    const QString shelf = relative.section(QLatin1Char('/'), 0, 0);
    for (const Works::Shelf& s : Works::shelves())
        if (s.key == shelf && relative.contains(QLatin1Char('/'))) return true;
    return false;
}
} // namespace

Sync::SyncController* MainWindow::makeSync()
{
    // The open texts: the chapter in the text box and the card in the card panel.
    auto open = [this] {
        return QList<Manuscript*>{m_controllers->manuscript, m_controllers->cards->cardManuscript()};
    };
    Sync::WindowHooks hooks;
    hooks.mayReplace = [open](const QString& path) {
        for (const Manuscript* m : open())
            if (m && m->path() == path && m->isPending()) return false;
        return true;
    };
    // Kept as the program's own outside-change path keeps a chapter, read by the one chapter reader.
    hooks.keepVersion = [this](const QString& path, const QByteArray& bytes) {
        if (!isShelfChapter(m_folder.root(), path)) return true;
        QString text = ChapterFile::decode(bytes).text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        m_controllers->history->keepVersion(path, text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")),
                                            KeepReason::ChangedElsewhere);
        return true;
    };
    hooks.written = [open](const QString& path, bool savedSince) {
        for (Manuscript* m : open())
            if (m)
                m->replacedOnDisk(path,
                                  QStringLiteral("“%1”已同步成另一台电脑上的版本，已重新读入。")
                                      .arg(QFileInfo(path).completeBaseName()),
                                  savedSince);
    };
    hooks.moved = [this, open](const QString& from, const QString& to) {
        if (isShelfChapter(m_folder.root(), from)) m_controllers->history->entryRenamed(from, to, true);
        for (Manuscript* m : open())
            if (m && m->path() == from) m->entryRenamed(from, to, true);
    };
    hooks.deleted = [this, open](const QString& path) {
        for (Manuscript* m : open())
            if (m) m->entryDeleted(path, true);
        if (isShelfChapter(m_folder.root(), path)) m_controllers->history->entryDeleted(path, true);
    };
    return new Sync::SyncController(
        m_folder.root(), [this] { return syncTarget(); }, std::move(hooks), m_prompts, this, this);
}

std::optional<Sync::TargetSetting> MainWindow::syncTarget()
{
    const Sync::SyncSettings settings = Sync::SyncSettings::load(m_config);
    if (settings.kind == Sync::TargetKind::None || settings.problem(m_folder.root())) return std::nullopt;
    std::optional<Sync::TargetSetting> target;
    if (settings.kind == Sync::TargetKind::Folder) target = settings.target();
    else if (const std::optional<QString> password =
                 m_controllers->syncPasswords->findOrAsk(settings.account(), m_prompts, this))
        target = settings.target(*password);
    if (!target) return std::nullopt;
    // This computer's days of writing go along; the other computers' come back with the report.
    Statistics* stats = m_controllers->stats;
    target->daysId = stats->computerId();
    if (!target->daysId.isEmpty()) target->days = stats->ownDaysFile(settings.computer);
    return target;
}

// When syncs run, the status panel and the window's answers for its open chapters; the logic
// lives in sync/.
void MainWindow::wireSync()
{
    Controllers& c = *m_controllers;
    Sync::SyncController* sync = c.sync;
    auto* panel = new Sync::SyncPanel(statusBar());
    statusBar()->addPermanentWidget(panel);
    connect(sync, &Sync::SyncController::statusChanged, panel, &Sync::SyncPanel::showStatus);
    connect(panel, &Sync::SyncPanel::clicked, this, [this] { runCommand(Command::SyncNow); });
    connect(sync, &Sync::SyncController::notice, this,
            [this](const QString& text) { statusBar()->showMessage(text, 30000); });
    // Files sync brought, moved or took away: the tree lists them and counts them again.
    connect(sync, &Sync::SyncController::localChanged, this, [this] {
        RelistChangedFolders(m_tree, m_config, m_controllers->manuscript->path());
        m_controllers->stats->treeCounts().rescan();
    });
    for (Manuscript* m : {c.manuscript, c.cards->cardManuscript()}) {
        connect(m, &Manuscript::chapterWritten, sync, &Sync::SyncController::chapterSaved);
        connect(m, &Manuscript::chapterLeaving, sync, [sync] { sync->chapterLeft(); });
    }
    connect(c.treeCommands, &TreeCommands::entryRenamed, sync, &Sync::SyncController::entryRenamed);
    connect(sync, &Sync::SyncController::reported, this, [this](const Sync::Report& report) {
        logSync(report);
        if (report.otherDays) m_controllers->stats->setOtherComputers(*report.otherDays);
    });
    setCommand(Command::SyncNow, [sync] { sync->syncNow(); });
}

void MainWindow::endSync()
{
    Sync::SyncController* sync = m_controllers->sync;
    if (!sync) return;
    // Nothing typed now could reach a file: the last sync has what was saved.
    setEnabled(false);
    sync->finish();
    setEnabled(true);
}
