#include "shell/mainwindow.h"

#include "history/historywindow.h"
#include "shell/mainwindow_controllers.h"
#include "sync/syncdialog.h"
#include "sync/synclog.h"

// 同步设置 (where to sync, the password, this computer's name) and 同步记录 (what the last syncs
// did); the logic lives in sync/, the two versions of a chapter both computers changed are shown by
// the history's comparison.
void MainWindow::wireSyncSettings()
{
    setCommand(Command::SyncSettings,
               [this] { Sync::SyncSettingsDialog::edit(m_config, *m_controllers->syncPasswords, m_prompts, this); });
    setCommand(Command::SyncLog, [this] {
        QPointer<Sync::SyncLogWindow>& window = m_controllers->syncLogWindow;
        if (!window) {
            window = new Sync::SyncLogWindow(*m_controllers->syncLog, m_folder.root(), this);
            window->setAttribute(Qt::WA_DeleteOnClose);
            connect(window, &Sync::SyncLogWindow::compareRequested, this,
                    [this](const QString& mine, const QString& other) {
                        QDialog* compare = HistoryWindow::compareFiles(mine, other, this);
                        compare->show();
                        compare->raise();
                    });
        } else {
            window->reload();
        }
        window->show();
        window->raise();
        window->activateWindow();
    });
}

void MainWindow::logSync(const Sync::Report& report)
{
    m_controllers->syncLog->add(report);
    // The server refused the password: the next sync asks for it again, once.
    if (report.stop == Sync::Outcome::Denied) {
        const Sync::SyncSettings settings = Sync::SyncSettings::load(m_config);
        if (settings.kind == Sync::TargetKind::WebDav) m_controllers->syncPasswords->refused(settings.account());
    }
    if (m_controllers->syncLogWindow) m_controllers->syncLogWindow->reload();
}
