#pragma once
// What an export holds: the volumes and chapters below a node of the works tree (or a whole
// shelf), in the order the tree shows them. The tree already has its order; nothing is sorted here.
#include <QList>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

struct ExportEntry {
    enum class Kind { Folder, Chapter };
    Kind kind = Kind::Chapter;
    // 0 for the entries right below what is exported.
    int depth = 0;
    QString name;
    // A chapter's file; empty for a folder.
    QString file;
    // The name on disk is not the one shown, so the file cannot be reached by it.
    bool misencoded = false;
};

namespace ExportOutline {
// Everything below root, root itself left out (its name is the export's title).
QList<ExportEntry> below(const QTreeWidgetItem* root);
// Every node of the tree: the whole shelf.
QList<ExportEntry> shelf(const QTreeWidget* tree);
int chapterCount(const QList<ExportEntry>& entries);
} // namespace ExportOutline
