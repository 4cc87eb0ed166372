/*
 * Flattens the works tree below an entry into one list in tree order, each volume just before what
 * it holds, with depth counting levels below what is exported. below picks the starting point and
 * whether outline entries are kept, collect walks the tree, and chapterCount counts the chapters
 * in the finished list.
 */
#include "book/exportoutline.h"

#include "works/chapters.h"
#include "works/entry.h"

#include <algorithm>

namespace {
void collect(const Works::Entry& entry, int depth, bool outlines, QList<ExportEntry>& out)
{
    // The return comes before any child is visited, so an outline entry is dropped together with
    // everything under it.
    if (!outlines && Works::isOutline(&entry)) return;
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
    // Children are visited at one level deeper, and null ones are skipped.
    for (int i = 0; i < entry.entryCount(); ++i)
        if (const Works::Entry* below = entry.entryAt(i)) collect(*below, depth + 1, outlines, out);
}
} // namespace

namespace ExportOutline {

QList<ExportEntry> below(const Works::Entry* root)
{
    QList<ExportEntry> out;
    if (!root) return out;
    // The outline itself, chosen by the author, is exported as anything else.
    const bool outlines = Works::isOutline(root);
    // A chapter exported alone becomes the only entry, at depth 0.
    if (root->isChapter()) {
        collect(*root, 0, outlines, out);
        return out;
    }
    for (int i = 0; i < root->entryCount(); ++i)
        if (const Works::Entry* entry = root->entryAt(i)) collect(*entry, 0, outlines, out);
    return out;
}

int chapterCount(const QList<ExportEntry>& entries)
{
    return int(std::count_if(entries.begin(), entries.end(),
                             [](const ExportEntry& e) { return e.kind == ExportEntry::Kind::Chapter; }));
}

} // namespace ExportOutline
