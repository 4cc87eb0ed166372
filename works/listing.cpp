#include "works/listing.h"

#include "toolkit/codec.h"
#include "works/entry.h"
#include "works/treeorder.h"

#include <QSet>

namespace {
// A save interrupted by a crash can leave its temporary file ("章.txt.AyqbsA") beside the chapter it
// was writing; it is not a chapter of its own.
bool isSaveLeftover(const QString& name, bool isDir, const QSet<QString>& names)
{
    // A chapter whose name leaves no room for that suffix saves through a short name of its own.
    if (!isDir && isShortTemporaryName(name)) return true;
    if (isDir || name.size() < 8 || name.at(name.size() - 7) != QLatin1Char('.')) return false;
    for (qsizetype i = name.size() - 6; i < name.size(); ++i)
        if (!name.at(i).isLetterOrNumber() || name.at(i).unicode() > 127) return false;
    return names.contains(name.left(name.size() - 7));
}
} // namespace

namespace Works {
QString nameText(const QByteArray& raw, bool* misencoded)
{
    const QString utf8 = QString::fromUtf8(raw);
    *misencoded = utf8.toUtf8() != raw;
    if (!*misencoded) return utf8;
    const QString gbkName = Codec::decodeGbk(raw);
    // Bytes that are code page 936 neither come back as escapes (U+DC80 + byte).
    for (const QChar c : gbkName)
        if (Codec::isEscapedByte(c)) return utf8;
    return gbkName;
}

std::vector<Listed> listEntries(const QByteArray& dirBytes, const ListingScope& scope)
{
    std::vector<Listed> out;
    for (const FolderEntry& e : listFolder(dirBytes)) {
        Listed l;
        l.raw = e.name;
        l.name = nameText(e.name, &l.misencoded);
        l.renamable = l.misencoded && l.name.toUtf8() != e.name && !l.name.contains(QChar(0xFFFD));
        l.isDir = e.isFolder;
        l.stamp = e.stamp;
        l.enter = e.isFolder;
        l.link = e.isLink;
        if (e.isLink) {
            // A link out of the application folder is left out: listed, its chapter would open and
            // save through it, and a new volume in it would be made out there. A link that leads
            // nowhere opens nothing and stays.
            const QByteArray target = resolvedPath(dirBytes + '/' + e.name);
            if (!target.isEmpty() && !isWithin(target, scope.appReal)) continue;
            l.enter = e.isFolder && isWithin(target, scope.shelfReal);
        }
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<const Listed*> withoutLeftovers(const std::vector<Listed>& listed)
{
    QSet<QString> names;
    for (const Listed& e : listed) names.insert(e.name);
    std::vector<const Listed*> out;
    out.reserve(listed.size());
    for (const Listed& e : listed)
        if (!isSaveLeftover(e.name, e.isDir, names)) out.push_back(&e);
    return out;
}

std::vector<const Listed*> inTreeOrder(std::vector<const Listed*> entries)
{
    sortAsTree(entries, [](const Listed* e) -> const QString& { return e->name; });
    return entries;
}

QString nodeText(const Listed& entry) { return entry.isDir ? entry.name : chapterText(entry.name); }
} // namespace Works
