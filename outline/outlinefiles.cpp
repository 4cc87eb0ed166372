/*
 * Maps a chapter's path on the Book shelf to its 细纲 path on the Data shelf and back, by splitting
 * a path into the names below a shelf's folder and joining them under the other shelf. Each
 * mapping goes through namesOnShelf, so a path outside the root, or one with an empty, . or ..
 * name, maps to nothing. On that mapping it makes a new 细纲 without writing over one, moves 细纲 with
 * renamed tree entries, and trashes them with deleted ones, reporting each move as a Carried.
 */
#include "outline/outlinefiles.h"

#include "toolkit/chapterfile.h"
#include "toolkit/codec.h"
#include "works/node.h"
#include "works/shelves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// The trailing slash lets shelf names be joined straight on and keeps prefix tests to whole folder
// names.
QString cleanRoot(const QString& root)
{
    QString base = QDir::cleanPath(root);
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base;
}

// The names of path below the shelf's folder: {书名, 卷..., 章.txt}; empty for a path elsewhere or
// one whose names could step out of the folder they are joined to.
QStringList namesOnShelf(const QString& root, const QString& shelf, const QString& path)
{
    const QString base = cleanRoot(root) + shelf + QLatin1Char('/');
    const QString clean = QDir::cleanPath(path);
    if (root.isEmpty() || !clean.startsWith(base)) return {};
    // Worked: root /w, shelf Book, path /w/Book/书/卷一/第1章.txt gives {书, 卷一, 第1章.txt}.
    const QStringList names = clean.mid(base.size()).split(QLatin1Char('/'));
    for (const QString& name : names)
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return {};
    return names;
}

// The draft box's name is no book's here, so its drafts never map to a 细纲.
bool isBookName(const QString& book) { return !book.isEmpty() && !checkEntryName(book) && book != Node::kDraftBox; }

// The 细纲 of the Book shelf's entry named by names (book first), or empty.
QString outlineOfNames(const QString& root, const QStringList& names)
{
    // A book alone has no file of its own; {书, 卷一, 第1章.txt} becomes <root>/Data/书/<outline
    // folder>/卷一/第1章.txt.
    if (names.size() < 2 || !isBookName(names.first())) return {};
    return Outline::outlineFolderOf(root, names.first()) + QLatin1Char('/') + names.mid(1).join(QLatin1Char('/'));
}

Outline::Carried move(const QString& from, const QString& to)
{
    Outline::Carried c{from, to};
    // Nothing to carry gives a Carried with empty from, which carryRename drops; a failure keeps
    // from and to with the error so it can be reported.
    if (from.isEmpty() || to.isEmpty() || from == to || !entryExists(from)) return {};
    const QString parent = QFileInfo(to).path();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent)) {
        c.error = QStringLiteral("无法建立文件夹“%1”").arg(shownPath(parent));
        return c;
    }
    if (const FileResult renamed = renameWithoutReplacing(from, to); !renamed) c.error = renamed.error;
    else c.moved = true;
    return c;
}
} // namespace

namespace Outline {
QString planPathOf(const QString& root, const QString& book)
{
    if (!isBookName(book)) return {};
    return cleanRoot(root) + Works::kDataShelf + QLatin1Char('/') + book + QLatin1Char('/') + kOutlineFile;
}

QString outlineFolderOf(const QString& root, const QString& book)
{
    if (!isBookName(book)) return {};
    return cleanRoot(root) + Works::kDataShelf + QLatin1Char('/') + book + QLatin1Char('/') + Works::kOutlineFolder;
}

QString outlinePathOf(const QString& root, const QString& chapterFile)
{
    const QStringList names = namesOnShelf(root, Works::kBookShelf, chapterFile);
    // Only a .txt file is a chapter; a folder gives empty here, as outlinePathOfFolder handles
    // folders.
    if (!names.isEmpty() && !names.last().endsWith(QLatin1String(".txt"))) return {};
    return outlineOfNames(root, names);
}

QString outlinePathOf(const QString& root, const Works::ChapterRef& chapter)
{
    return chapter.leftOut.isEmpty() ? outlinePathOf(root, chapter.path) : QString();
}

QString outlinePathOfFolder(const QString& root, const QString& folder)
{
    const QStringList names = namesOnShelf(root, Works::kBookShelf, folder);
    // A book's folder maps to its whole 细纲 folder, a volume to the folder mirroring it.
    if (names.size() == 1) return outlineFolderOf(root, names.first());
    return outlineOfNames(root, names);
}

QString chapterPathOf(const QString& root, const QString& outlineFile)
{
    const QStringList names = namesOnShelf(root, Works::kDataShelf, outlineFile);
    // The second name must be the outline folder with a file below it, so the outline folder
    // itself or a card gives empty.
    if (names.size() < 3 || names.at(1) != Works::kOutlineFolder || !isBookName(names.first())) return {};
    return cleanRoot(root) + Works::kBookShelf + QLatin1Char('/') + names.first() + QLatin1Char('/')
           + names.mid(2).join(QLatin1Char('/'));
}

bool existsMisencoded(const QString& root, const QString& path)
{
    const QString base = cleanRoot(root);
    const QString clean = QDir::cleanPath(path);
    if (root.isEmpty() || !clean.startsWith(base)) return false;
    QByteArray at = QFile::encodeName(base.chopped(1));
    bool misencoded = false;
    // Each name is tried in UTF-8 first and in code page 936 only where that does not resolve, the
    // walk going on from whichever exists. A name both encode alike, or one neither finds, ends it
    // as false; true needs at least one name found only in code page 936.
    for (const QString& name : clean.mid(base.size()).split(QLatin1Char('/'))) {
        const QByteArray utf8 = at + '/' + name.toUtf8();
        if (!resolvedPath(utf8).isEmpty()) {
            at = utf8;
            continue;
        }
        const QByteArray gbk = at + '/' + Codec::encodeGbk(name);
        if (gbk == utf8 || resolvedPath(gbk).isEmpty()) return false;
        at = gbk;
        misencoded = true;
    }
    return misencoded;
}

FileResult createOutline(const QString& path)
{
    const QString parent = QFileInfo(path).path();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return {false, QStringLiteral("无法建立文件夹“%1”").arg(shownPath(parent))};
    bool existed = false;
    // The name is taken empty first, so a file that appeared meanwhile is never written over.
    if (const FileResult made = createNewFile(path, &existed); !made)
        return {false, existed ? QStringLiteral("“%1”已经存在").arg(shownPath(path)) : made.error};
    // A break after the header: the summary's line is there to write on.
    const QString text = kNewOutlineText;
    if (const FileResult written =
            writeFileAtomically(path, ChapterFile::encode(text, TextEncoding::Gbk, LineEnd::CrLf));
        !written) {
        // The empty file taken above is removed, so a later try is not refused as already
        // existing.
        QFile::remove(path);
        return written;
    }
    return {};
}

QList<Carried> carryRename(const QString& root, const QString& oldPath, const QString& newPath, bool isChapter)
{
    QList<Carried> out;
    auto add = [&out](const Carried& c) {
        if (!c.from.isEmpty()) out.append(c);
    };
    if (isChapter) {
        // A chapter carries its one file; folders are handled below.
        add(move(outlinePathOf(root, oldPath), outlinePathOf(root, newPath)));
        return out;
    }
    const QStringList oldNames = namesOnShelf(root, Works::kBookShelf, oldPath);
    const QStringList newNames = namesOnShelf(root, Works::kBookShelf, newPath);
    if (oldNames.size() == 1 && newNames.size() == 1) {
        // A book's outline is on the Data shelf under the book's name; its cards are their own affair.
        add(move(outlineFolderOf(root, oldNames.first()), outlineFolderOf(root, newNames.first())));
        add(move(planPathOf(root, oldNames.first()), planPathOf(root, newNames.first())));
        return out;
    }
    // Any other folder, a volume for one, carries the 细纲 folder outlinePathOfFolder gives for its
    // old and new paths.
    add(move(outlinePathOfFolder(root, oldPath), outlinePathOfFolder(root, newPath)));
    return out;
}

Carried trashWith(const QString& root, const QString& path, bool isChapter)
{
    const QString outline = isChapter ? outlinePathOf(root, path) : outlinePathOfFolder(root, path);
    // No 细纲, or none on disk, gives an empty Carried.
    if (outline.isEmpty() || !entryExists(outline)) return {};
    Carried c{outline, QString()};
    if (!isChapter) {
        // Only an empty folder goes, as in the tree.
        if (!QFileInfo(outline).isDir()
            || !QDir(outline).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            return {};
    }
    // to stays empty: the 细纲 goes to the trash, not to a path.
    if (const FileResult removed = removeToTrash(outline); !removed) c.error = removed.error;
    else c.moved = true;
    return c;
}
} // namespace Outline
