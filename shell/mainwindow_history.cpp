#include "shell/mainwindow.h"

#include "editor/editing.h"
#include "editor/manuscript.h"
#include "history/history.h"
#include "history/historywindow.h"
#include "shell/mainwindow_controllers.h"
#include "toolkit/chapterfile.h"
#include "toolkit/codec.h"
#include "toolkit/files.h"
#include "toolkit/renamedpath.h"
#include "works/node.h"
#include "works/treecommands.h"
#include "works/treeview.h"

#include <QStatusBar>

namespace {
// A chapter file's text as the box would hold it: CR LF breaks, no final break.
QString chapterFileText(const QString& path)
{
    const std::optional<DecodedText> chapter = ChapterFile::read(path);
    if (!chapter) return QString();
    QString text = chapter->text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}
} // namespace

// Chapter versions: the editor's moments and the tree's renames and deletes go to the history,
// and the history window opens from the 文件 menu and the tree's popup.
void MainWindow::wireHistory()
{
    History* history = m_controllers->history;
    Manuscript* manuscript = m_controllers->manuscript;
    TreeCommands* tree = m_controllers->treeCommands;
    connect(history, &History::paused, this, [this](const QString& text) { statusBar()->showMessage(text, 30000); });
    connect(history, &History::notice, this, [this](const QString& text) { statusBar()->showMessage(text, 30000); });
    connect(manuscript, &Manuscript::chapterLoaded, history, &History::chapterLoaded);
    connect(manuscript, &Manuscript::chapterWritten, history, [this, history](const QString& path) {
        history->chapterWritten(path, [this] { return m_textBox.text(); });
    });
    connect(manuscript, &Manuscript::chapterLeaving, history, &History::chapterLeaving);
    connect(manuscript, &Manuscript::chapterMoved, history, &History::chapterMoved);
    connect(manuscript, &Manuscript::chapterChangedElsewhere, history,
            [history](const QString& path, const QString& text) {
                history->keepVersion(path, text, KeepReason::ChangedElsewhere);
            });
    connect(m_controllers->editing, &Editing::replacingAll, history, [this, history, manuscript] {
        history->keepVersion(manuscript->path(), m_textBox.text(), KeepReason::BeforeReplaceAll);
    });
    // The manuscript follows a rename first; the open text is kept under the name it had.
    connect(tree, &TreeCommands::entryRenamed, history,
            [this, history, manuscript](const QString& oldPath, const QString& newPath, bool isChapter) {
                const QString open = manuscript->path();
                if (isAtOrBelow(open, newPath))
                    history->keepVersion(pathAfterRename(open, newPath, oldPath), m_textBox.text(),
                                         KeepReason::BeforeRename);
                history->entryRenamed(oldPath, newPath, isChapter);
            });
    connect(tree, &TreeCommands::entryDeleting, history,
            [this, history, manuscript](const QString& path, bool isChapter) {
                if (!isChapter) return;
                history->keepVersion(path, manuscript->path() == path ? m_textBox.text() : chapterFileText(path),
                                     KeepReason::BeforeDelete);
            });
    connect(tree, &TreeCommands::entryDeleted, history, &History::entryDeleted);

    setCommand(Command::History, [this] { showHistory(false); });
    setCommand(Command::HistoryOfSelected, [this] { showHistory(true); });
}

void MainWindow::showHistory(bool selectedInTree)
{
    Manuscript* manuscript = m_controllers->manuscript;
    if (selectedInTree) {
        // The history of the chapter chosen in the tree, shown beside its text once it is open.
        QTreeWidgetItem* item = m_tree->currentItem();
        if (item && Node::isChapter(item) && Node::chapterFile(Node::tag(item)) != manuscript->path()) {
            openSelectedChapter();
            if (Node::chapterFile(Node::tag(item)) != manuscript->path()) return;
        }
    }
    HistoryWindow::Hooks hooks;
    hooks.currentText = [this] { return m_textBox.text(); };
    // One ordinary change: undoable, and saved by the auto-save like any other.
    hooks.replaceText = [this](const QString& text) { m_textBox.setTextUndoable(text); };
    TreeCommands* tree = m_controllers->treeCommands;
    hooks.newDraft = [tree](QString* error) { return tree->newDraft(error); };
    hooks.chapterRestored = [this, tree](const QString&) {
        tree->switchShelf();
        m_tree->expandAll();
    };
    auto* window = new HistoryWindow(*m_controllers->history, manuscript->path(), std::move(hooks), m_prompts, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::WindowModal);
    window->show();
}
