#include "shell/mainwindow.h"

#include "editor/filedrops.h"
#include "editor/manuscript.h"
#include "editor/savestate.h"
#include "shell/mainwindow_controllers.h"
#include "toolkit/prompts.h"
#include "works/node.h"
#include "works/shelftree.h"
#include "works/treecommands.h"
#include "works/treeview.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidgetItemIterator>

// The manuscript's commands, the auto-save tick and the chapter click in the tree.
void MainWindow::wireManuscript()
{
    Manuscript* manuscript = m_controllers->manuscript;
    manuscript->setRecoveryCopy(m_controllers->recovery.get());
    connect(manuscript, &Manuscript::notice, this,
            [this](const QString& text) { statusBar()->showMessage(text, 10000); });
    // Beside the passing notices, which do not cover it.
    auto* saveState = new SaveStatePanel(statusBar());
    statusBar()->addPermanentWidget(saveState);
    connect(manuscript, &Manuscript::saveStateChanged, saveState, &SaveStatePanel::showState);
    // Untitled text becomes a draft in the selected shelf's draft box.
    TreeCommands* tree = m_controllers->treeCommands;
    manuscript->setDraftMaker([tree](QString* error) -> std::optional<QString> { return tree->newDraft(error); });
    connect(tree, &TreeCommands::entryRenamed, manuscript, &Manuscript::entryRenamed);
    connect(tree, &TreeCommands::entryDeleted, manuscript, &Manuscript::entryDeleted);
    // The tree marks the chapter opened, however it was opened; a file it does not show is named
    // in the status bar instead, for as long as it is open.
    connect(manuscript, &Manuscript::chapterLoaded, tree, [tree](const QString& path) { tree->showOpen(path); });
    connect(manuscript, &Manuscript::pathChanged, this, [this, tree](const QString& path) {
        showOpenFile(path.isEmpty() || tree->onShownShelf(path) ? QString() : path);
    });
    // Files dropped on the text open as files given on the command line do; on the tree they
    // become chapters of the book or volume they were dropped on, and the last one opens.
    connect(new FileDrops(m_textEdit->viewport(), this), &FileDrops::filesDropped, this, &MainWindow::openFiles);
    connect(m_tree, &TreeView::filesDropped, this,
            [this, tree, manuscript](QTreeWidgetItem* target, const QStringList& files) {
                const QString copied = tree->copyIn(target, files, manuscript->path());
                // Opened as a click opens it: what the tree selects is the chapter open.
                const QTreeWidgetItem* selected = m_tree->currentItem();
                if (!copied.isEmpty() && selected && Node::isChapter(selected)
                    && Node::chapterFile(Node::tag(selected)) == copied)
                    openSelectedChapter();
            });

    connect(m_tree, &QTreeWidget::itemClicked, this, [this] { openSelectedChapter(); });
    // Enter on a chapter chosen with the keys opens it as a click does (a click has already).
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (QApplication::mouseButtons() == Qt::NoButton && Node::isChapter(item)
            && Node::chapterFile(Node::tag(item)) != m_controllers->manuscript->path())
            openSelectedChapter();
    });
    // A chapter another program moved: the tree lists it where it went, selected as the one open.
    connect(
        manuscript, &Manuscript::chapterFollowed, this,
        [this, manuscript](const QString&, const QString& to) {
            if (manuscript->path() != to) return;
            RelistChangedFolders(m_tree, m_config, to);
            if (QTreeWidgetItem* item = Node::findChapter(m_tree, to)) {
                m_tree->setCurrentItem(item);
                m_config.setLastOpened(Node::fullPath(item));
            }
        },
        Qt::QueuedConnection);

    setCommand(Command::Open, [manuscript] { manuscript->openCommand(); });
    setCommand(Command::Save, [manuscript] { manuscript->save(); });
    setCommand(Command::Close, [manuscript] { manuscript->closeCommand(); });
    setCommand(Command::SaveInterval, [manuscript] { manuscript->askSaveInterval(); });
    connect(m_saveTimer, &QTimer::timeout, manuscript, &Manuscript::tick);
}

void MainWindow::openSelectedChapter()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || !item->isSelected() || !Node::isChapter(item)) return;
    const QString fullPath = Node::fullPath(item);
    // Its file has another name on disk: opening would make an empty one beside it.
    if (Node::isMisencoded(item)) {
        m_prompts.message(
            this,
            QStringLiteral("“%1”的名称（或它所在文件夹的名称）是 GBK 编码的，改成 UTF-8 之前不能打开。\r\n"
                           "在树中右键选“改成 UTF-8 名称”即可改名。")
                .arg(fullPath),
            MsgIcon::Information);
        return;
    }
    Manuscript* manuscript = m_controllers->manuscript;
    const QString file = Node::chapterFile(Node::tag(item));
    if (file != manuscript->path() && !manuscript->mayOpen(file)) {
        // Held back: the tree shows what is still open.
        for (QTreeWidgetItemIterator it(m_tree); *it && !manuscript->path().isEmpty(); ++it)
            if (Node::isChapter(*it) && Node::chapterFile(Node::tag(*it)) == manuscript->path()) {
                m_tree->setCurrentItem(*it);
                break;
            }
        return;
    }
    if (!manuscript->openChapter(file)) return;
    m_config.setLastOpened(fullPath);
    // Saving untitled text first selected its new draft; the chapter opened is the one shown.
    m_tree->setCurrentItem(item);
}
