/*
 * Gathers the chapters under an entry, and rebuilds one book from disk as a PlainEntry tree.
 * chaptersUnder works out how much of each full path to drop from the titles. It then has collect
 * walk the entry depth first, skipping outlines unless they are wanted and giving misencoded
 * chapters a reason in leftOut. readBook lists the shelf folder and takes the book's folder. fill
 * then recurses into it with the same listing, leftover filtering and order, and a set of folder
 * identities keeps any folder from being entered twice.
 */
#include "works/chapters.h"

#include "toolkit/files.h"
#include "works/listing.h"
#include "works/shelves.h"

#include <QFile>

#include <set>

namespace {
void collect(const Works::Entry& entry, qsizetype cut, bool outlines, QList<Works::ChapterRef>& out)
{
    // Returning here drops an outline folder together with everything below it, since the walk
    // never goes down into it.
    if (!outlines && Works::isOutline(&entry)) return;
    if (entry.isChapter()) {
        // cut strips the leading names and their backslash: with a book 书 the cut is 2, so 书\卷\章
        // becomes 卷\章.
        Works::ChapterRef ref{entry.filePath(), entry.fullPath().mid(cut)};
        if (entry.isMisencoded())
            ref.leftOut = QStringLiteral("名称（或所在文件夹的名称）是 GBK 编码，改成 UTF-8 之前读不到");
        out.append(std::move(ref));
        return;
    }
    for (int i = 0; i < entry.entryCount(); ++i)
        if (const Works::Entry* below = entry.entryAt(i)) collect(*below, cut, outlines, out);
}

using Folders = std::set<std::pair<quint64, quint64>>;

// The entries of the folder at bytes, each folder entered once, as the shelf scan does.
void fill(Works::PlainEntry& folder, const QByteArray& bytes, const Works::ListingScope& scope, Folders& entered)
{
    // A folder whose identity cannot be read, or that was already entered by another path, adds
    // nothing, so links cannot make the walk loop.
    const auto self = folderIdentity(bytes);
    if (!self || !entered.insert(*self).second) return;
    const std::vector<Works::Listed> listed = Works::listEntries(bytes, scope);
    for (const Works::Listed* e : Works::inTreeOrder(Works::withoutLeftovers(listed))) {
        Works::PlainEntry& entry =
            folder.add(Works::kindOf(e->isDir, folder.kind() == Works::Kind::Shelf), Works::nodeText(*e));
        if (e->misencoded) entry.setMisencoded(true);
        // The child's path is built from raw bytes, so a name that is not UTF-8 still reaches its
        // folder.
        if (e->enter) fill(entry, bytes + '/' + e->raw, scope, entered);
    }
}
} // namespace

namespace Works {
bool isOutline(const Entry* entry)
{
    // A shelf, or a book (nothing is above it), is never an outline.
    if (!entry || entry->kind() == Kind::Shelf || !entry->above()) return false;
    // The entry right below the book, and the book itself.
    const Entry* top = entry;
    while (top->above()->above()) top = top->above();
    const Entry* book = top->above();
    if (book->kind() != Kind::Book) return false;
    // A book's Tag is its shelf's folder and its name.
    const QString tag = book->tag();
    const qsizetype cut = tag.lastIndexOf(QLatin1Char('/'));
    // The Tag needs a '/', and the folder name just before the book's name must be the Data shelf.
    if (cut < 0 || tag.left(cut).section(QLatin1Char('/'), -1) != kDataShelf) return false;
    // Only the top entry's name decides: a chapter directly in the book counts as the outline
    // chapter, a folder as the outline folder, and everything below that folder follows it.
    if (top->isChapter()) return top->name() == kOutlineChapter;
    return top->name() == kOutlineFolder;
}

QList<ChapterRef> chaptersUnder(const Entry* entry, Titles titles, Outlines outlines)
{
    QList<ChapterRef> out;
    if (!entry) return out;
    // The entry's own names and the "\" after them.
    const qsizetype cut =
        titles == Titles::BelowEntry && entry->kind() != Kind::Shelf ? entry->fullPath().size() + 1 : 0;
    // When the entry itself lies in an outline, outlines are taken in, so picking the outline
    // still yields its chapters.
    collect(*entry, cut, outlines == Outlines::TakenIn || isOutline(entry), out);
    return out;
}

std::unique_ptr<PlainEntry> readBook(const QString& appRoot, const QString& shelfFolder, const QString& book)
{
    std::unique_ptr<PlainEntry> shelf = PlainEntry::shelf(shelfFolder);
    const QByteArray shelfBytes = QFile::encodeName(shelfFolder);
    const ListingScope scope{resolvedPath(shelfBytes), resolvedPath(QFile::encodeName(appRoot))};
    const auto self = folderIdentity(shelfBytes);
    // With an empty book name, an unresolved shelf or an unreadable shelf identity, the bare shelf
    // is returned.
    if (book.isEmpty() || scope.shelfReal.isEmpty() || !self) return shelf;
    // The shelf counts as entered from the start, so no link inside it leads the walk back into
    // it.
    Folders entered{*self};
    const std::vector<Listed> listed = listEntries(shelfBytes, scope);
    for (const Listed* e : inTreeOrder(withoutLeftovers(listed))) {
        // The book whose Tag is its folder: a name in code page 936 that reads the same is another.
        if (!e->isDir || e->misencoded || e->name != book) continue;
        PlainEntry& entry = shelf->add(Kind::Book, e->name);
        if (e->enter) fill(entry, shelfBytes + '/' + e->raw, scope, entered);
        // Only the first matching folder is read.
        break;
    }
    return shelf;
}
} // namespace Works
