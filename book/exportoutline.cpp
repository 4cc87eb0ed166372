#include "book/exportoutline.h"

#include "works/entry.h"

#include <algorithm>

namespace {
void collect(const Works::Entry& entry, int depth, QList<ExportEntry>& out)
{
    ExportEntry e;
    e.depth = depth;
    e.name = entry.name();
    e.misencoded = entry.isMisencoded();
    if (entry.isChapter()) {
        e.kind = ExportEntry::Kind::Chapter;
        e.file = entry.filePath();
        out.append(e);
        return;
    }
    e.kind = ExportEntry::Kind::Folder;
    out.append(e);
    for (int i = 0; i < entry.entryCount(); ++i)
        if (const Works::Entry* below = entry.entryAt(i)) collect(*below, depth + 1, out);
}
} // namespace

namespace ExportOutline {

QList<ExportEntry> below(const Works::Entry* root)
{
    QList<ExportEntry> out;
    if (!root) return out;
    if (root->isChapter()) {
        collect(*root, 0, out);
        return out;
    }
    for (int i = 0; i < root->entryCount(); ++i)
        if (const Works::Entry* entry = root->entryAt(i)) collect(*entry, 0, out);
    return out;
}

int chapterCount(const QList<ExportEntry>& entries)
{
    return int(std::count_if(entries.begin(), entries.end(),
                             [](const ExportEntry& e) { return e.kind == ExportEntry::Kind::Chapter; }));
}

} // namespace ExportOutline
