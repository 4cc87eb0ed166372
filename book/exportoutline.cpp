#include "book/exportoutline.h"

#include "works/node.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {
void collect(const QTreeWidgetItem* item, int depth, QList<ExportEntry>& out)
{
    ExportEntry e;
    e.depth = depth;
    e.name = item->text(0);
    e.misencoded = Node::isMisencoded(item);
    if (Node::isChapter(item)) {
        e.kind = ExportEntry::Kind::Chapter;
        e.file = Node::chapterFile(Node::tag(item));
        out.append(e);
        return;
    }
    e.kind = ExportEntry::Kind::Folder;
    out.append(e);
    for (int i = 0; i < item->childCount(); ++i) collect(item->child(i), depth + 1, out);
}
} // namespace

namespace ExportOutline {

QList<ExportEntry> below(const QTreeWidgetItem* root)
{
    QList<ExportEntry> out;
    if (!root) return out;
    if (Node::isChapter(root)) {
        collect(root, 0, out);
        return out;
    }
    for (int i = 0; i < root->childCount(); ++i) collect(root->child(i), 0, out);
    return out;
}

QList<ExportEntry> shelf(const QTreeWidget* tree)
{
    QList<ExportEntry> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) collect(tree->topLevelItem(i), 0, out);
    return out;
}

int chapterCount(const QList<ExportEntry>& entries)
{
    return int(std::count_if(entries.begin(), entries.end(),
                             [](const ExportEntry& e) { return e.kind == ExportEntry::Kind::Chapter; }));
}

} // namespace ExportOutline
