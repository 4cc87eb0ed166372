#pragma once
// The commands that change the works library together with the tree: new book, volume and
// chapter, renaming a label, deleting an entry, switching shelves, and the draft box that untitled
// text is saved into. It holds no state of its own; the tree, the folder and the prompts are lent.
#include "settings/config.h"
#include "toolkit/appfolder.h"
#include "works/shelftree.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Prompts;
class QTreeWidgetItem;
class QWidget;
class TreeView;

class TreeCommands : public QObject {
    Q_OBJECT
public:
    // shelfKey gives the key of the selected shelf tab ("Book", "Data" or "Story").
    TreeCommands(TreeView* tree, AppFolder folder, Prompts& prompts, std::function<QString()> shelfKey,
                 QWidget* dialogParent, QObject* parent = nullptr);

    void newBook();
    void newVolume();
    void newChapter();
    // The end of a label edit: renames the entry on disk and returns the text the label keeps.
    QString afterLabelEdit(QTreeWidgetItem* item, const QString& newText, bool cancelled);
    void deleteSelected();
    // Rebuilds the tree from the shelf folder, offering to write code page 936 names in UTF-8.
    void loadShelf(const QString& shelfFolder);
    // Rebuilds the tree from the selected shelf.
    void switchShelf() { loadShelf(shelfPath()); }
    // Writes the code page 936 names of the selected shelf in UTF-8, also those the author kept.
    void renameMisencoded();

    // Adds the next free draft "稿件" N to the shelf's draft box, making box and shelf as needed,
    // and selects it unless a label edit is open. Returns the draft's file path, or nullopt with the reason in *error.
    std::optional<QString> newDraft(QString* error);

    QString shelfPath() const;
    // Whether path lies in the shelf the tree shows.
    bool onShownShelf(const QString& path) const;

    // Files dropped on a book or volume (a chapter stands for its folder) become chapters of it at
    // the author's word: the bytes as they are, the name kept (numbered on when it is taken). Only
    // .txt files are taken; the rest are named in a message. The tree lists them again (openPath,
    // the open chapter, keeps its node) and the last one copied is selected. Its file, or empty
    // when nothing was copied.
    QString copyIn(QTreeWidgetItem* target, const QStringList& files, const QString& openPath);
    // The tree marks the open file by selecting its chapter; a file it does not show leaves no
    // chapter marked.
    void showOpen(const QString& filePath);

signals:
    // An entry got a new name: the chapter's file or the folder, before and after.
    void entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter);
    // An entry is about to be deleted: the chapter's file or the folder.
    void entryDeleting(const QString& path, bool isChapter);
    // An entry was deleted: the chapter's file or the folder that went.
    void entryDeleted(const QString& path, bool isChapter);

private:
    QTreeWidgetItem* addChild(QTreeWidgetItem* parent, const QString& text, int image);
    // The new volume or chapter under parent: its folder made if missing, numbered, then edited.
    void addNumberedChild(QTreeWidgetItem* parent, const QString& pattern, int image);
    // The first of nameFor(first), nameFor(first + 1)... that no node under parent shows and no entry in
    // folder has.
    QString freeName(const QTreeWidgetItem* parent, const QString& folder, const std::function<QString(int)>& nameFor,
                     int first) const;
    void fail(const QString& text) const;
    // Tells the author and gives true when item's name on disk is not its text.
    bool refuseMisencoded(const QTreeWidgetItem* item) const;
    void updateLastOpened(const QString& oldFullPath, const QString& newFullPath) const;

    TreeView* m_tree;
    AppFolder m_folder;
    Config m_config;
    Prompts& m_prompts;
    std::function<QString()> m_shelfKey;
    QWidget* m_dialogParent;
};
