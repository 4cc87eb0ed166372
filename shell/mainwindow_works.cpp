#include "shell/mainwindow.h"

#include "editor/manuscript.h"
#include "shell/mainwindow_controllers.h"
#include "works/shelftree.h"
#include "works/treecommands.h"
#include "works/treeview.h"

#include <QMenu>
#include <QTabBar>
#include <QTimer>

// Shelf tabs, the tree popup's commands and the end of a label edit; the logic lives in works/.
void MainWindow::wireWorks()
{
    TreeCommands* commands = m_controllers->treeCommands;

    setCommand(Command::NewBook, [commands] { commands->newBook(); });
    setCommand(Command::NewVolume, [commands] { commands->newVolume(); });
    setCommand(Command::NewChapter, [commands] { commands->newChapter(); });
    setCommand(Command::DeleteItem, [commands] { commands->deleteSelected(); });
    setCommand(Command::EditItem, [this] { m_tree->StartLabelEdit(); });
    setCommand(Command::RenameMisencoded, [this, commands] {
        // The scan lets timers run; an auto-save then would meet a half-built tree.
        const bool counting = m_saveTimer->isActive();
        m_saveTimer->stop();
        commands->renameMisencoded();
        if (counting) m_saveTimer->start();
    });
    // Offered only where there is something to rename.
    connect(m_menus.value(QStringLiteral("mNewc")), &QMenu::aboutToShow, this,
            [this] { action(QStringLiteral("nUtf8"))->setEnabled(HasMisencodedNode(m_tree)); });
    m_tree->afterLabelEdit = [commands](QTreeWidgetItem* item, const QString& text, bool cancelled) {
        return commands->afterLabelEdit(item, text, cancelled);
    };

    connect(m_tab1, &QTabBar::currentChanged, this, [this] { switchShelf(); });
}

void MainWindow::switchShelf()
{
    Manuscript* manuscript = m_controllers->manuscript;
    // Pending text goes to the file it belongs to before the text becomes untitled.
    manuscript->beforeShelfSwitch();
    // The scan lets timers run; an auto-save then would meet a half-built tree.
    const bool counting = m_saveTimer->isActive();
    m_saveTimer->stop();
    m_controllers->treeCommands->switchShelf();
    manuscript->makeUntitled();
    if (counting) m_saveTimer->start();
}
