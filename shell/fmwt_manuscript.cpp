/*
 * Builds the manuscript controller, hands it a recovery copy and a way to make drafts, and binds
 * its operations to named commands that the window's load, change, activate, exit and end steps
 * run. A click in the tree runs TV_Click, which opens the selected chapter's file and records its
 * path as the last one opened. The auto-save timer m_timerS drives Manuscript::tick.
 */
#include "shell/fmwt.h"

#include "editor/manuscript.h"
#include "shell/fmwt_parts.h"
#include "works/node.h"
#include "works/treecommands.h"
#include "works/treeview.h"

#include <QStatusBar>
#include <QTimer>

// The manuscript's commands, its change step, the auto-save tick and the chapter click in the tree.
void Fmwt::setupManuscript()
{
    auto* manuscript = new Manuscript(m_text1, m_timerS, m_prompts, m_folder, this, this);
    m_parts->manuscript = manuscript;
    // The parts own the recovery copy; the manuscript only gets its pointer, so the copy must stay
    // in m_parts while the manuscript uses it.
    m_parts->recovery = std::make_unique<RecoveryCopy>(m_folder);
    manuscript->setRecoveryCopy(m_parts->recovery.get());
    // Each notice stays in the status bar for ten seconds.
    connect(manuscript, &Manuscript::notice, this, [this](const QString& text) { statusBar()->showMessage(text, 10000); });
    // Untitled text becomes a draft in the selected shelf's draft box.
    manuscript->setDraftMaker([this](QString* error) -> std::optional<QString> {
        // With no tree commands no draft can be made, and the maker answers with no name.
        if (!m_parts->treeCommands) return std::nullopt;
        return m_parts->treeCommands->newDraft(error);
    });
    // Rename and delete notices reach the manuscript only if the tree commands exist when this
    // setup runs.
    if (m_parts->treeCommands) {
        connect(m_parts->treeCommands, &TreeCommands::entryRenamed, manuscript, &Manuscript::entryRenamed);
        connect(m_parts->treeCommands, &TreeCommands::entryDeleted, manuscript, &Manuscript::entryDeleted);
    }

    setCommand(QStringLiteral("TV_Click"), [this, manuscript] {
        QTreeWidgetItem* item = m_tv->currentItem();
        // No item, an unselected one or anything but a chapter leaves the open text as it is.
        if (!item || !item->isSelected() || !Node::isChapter(item)) return;
        const QString fullPath = Node::fullPath(item);
        // When the chapter does not open, the last-opened path is kept and the selection is not
        // set back.
        if (!manuscript->openChapter(Node::chapterFile(Node::tag(item)))) return;
        m_config.setLastOpened(fullPath);
        // Saving untitled text first selected its new draft; the chapter opened is the one shown.
        m_tv->setCurrentItem(item);
    });
    connect(m_tv, &QTreeWidget::itemClicked, this, [this] { runCommand(QStringLiteral("TV_Click")); });

    setCommand(QStringLiteral("mOpen"), [manuscript] { manuscript->openCommand(); });
    setCommand(QStringLiteral("mSave"), [manuscript] { manuscript->save(); });
    setCommand(QStringLiteral("mClose"), [manuscript] { manuscript->closeCommand(); });
    setCommand(QStringLiteral("mOpt"), [manuscript] { manuscript->askSaveInterval(); });
    setCommand(QStringLiteral("Load.SaveInterval"), [manuscript] { manuscript->applyStoredInterval(); });
    setCommand(QStringLiteral("Change.ArmAutoSave"), [manuscript] { manuscript->changed(); });
    // A flush that fails keeps the window open.
    setCommand(QStringLiteral("Exit.Flush"), [this, manuscript] {
        if (!manuscript->flushForExit()) refuseClose();
    });
    setCommand(QStringLiteral("End.Flush"), [manuscript] { manuscript->flushForEnd(); });
    setCommand(QStringLiteral("Activate.CheckDisk"), [manuscript] { manuscript->checkDisk(); });
    setCommand(QStringLiteral("Load.Recovery"), [manuscript] { manuscript->offerRecovery(); });
    connect(m_timerS, &QTimer::timeout, manuscript, &Manuscript::tick);
}
