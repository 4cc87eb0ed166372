#include "shell/fmwt.h"

#include "editor/manuscript.h"
#include "shell/fmwt_controllers.h"
#include "works/shelftree.h"
#include "works/treecommands.h"
#include "works/treeview.h"

#include <QMenu>
#include <QTabBar>
#include <QTimer>

// Shelf tabs, the tree popup's commands and the end of a label edit; the logic lives in works/.
void Fmwt::wireWorks()
{
    TreeCommands* commands = m_controllers->treeCommands;

    setCommand(Command::NewBook, [commands] { commands->newBook(); });
    setCommand(Command::NewVolume, [commands] { commands->newVolume(); });
    setCommand(Command::NewChapter, [commands] { commands->newChapter(); });
    setCommand(Command::DeleteItem, [commands] { commands->deleteSelected(); });
    setCommand(Command::EditItem, [this] { m_tv->StartLabelEdit(); });
    setCommand(Command::RenameMisencoded, [this, commands] {
        // The scan lets timers run; an auto-save then would meet a half-built tree.
        const bool counting = m_timerS->isActive();
        m_timerS->stop();
        commands->renameMisencoded();
        if (counting) m_timerS->start();
    });
    // Offered only where there is something to rename.
    connect(m_menus.value(QStringLiteral("mNewc")), &QMenu::aboutToShow, this,
            [this] { action(QStringLiteral("nUtf8"))->setEnabled(HasMisencodedNode(m_tv)); });
    m_tv->afterLabelEdit = [commands](QTreeWidgetItem* item, const QString& text, bool cancelled) {
        return commands->afterLabelEdit(item, text, cancelled);
    };

    connect(m_tab1, &QTabBar::currentChanged, this, [this] { switchShelf(); });
}

void Fmwt::switchShelf()
{
    Manuscript* manuscript = m_controllers->manuscript;
    // Pending text goes to the file it belongs to before the text becomes untitled.
    manuscript->beforeShelfSwitch();
    // The scan lets timers run; an auto-save then would meet a half-built tree.
    const bool counting = m_timerS->isActive();
    m_timerS->stop();
    m_controllers->treeCommands->switchShelf();
    manuscript->makeUntitled();
    if (counting) m_timerS->start();
}
