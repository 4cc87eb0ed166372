#pragma once
// Where a book's outline lies and how its files are made and carried: the 大纲 at
// Data/<书名>/大纲.txt, and a chapter's 细纲 at Data/<书名>/细纲/<卷>/<章>.txt for the chapter
// Book/<书名>/<卷>/<章>.txt, the same names below the book. Only chapters of books on the Book shelf
// have a 细纲 (the draft box's drafts none); a chapter whose name is not UTF-8 on disk has none
// until it is written in UTF-8, as it cannot be opened before either.
#include "toolkit/files.h"
#include "works/chapters.h"

#include <QString>

#include <optional>

namespace Outline {
// The outline of a book's chapters, on the Data shelf beside the book's cards.
inline const QString kOutlineFile = QStringLiteral("大纲.txt");
// What a new 细纲 holds: the header lines an author fills in, then the summary's line.
inline const QString kNewOutlineText = QStringLiteral("计划字数：\r\n状态：待写\r\n");

// Data/<书名>/大纲.txt; empty for a name that is no book's.
QString planPathOf(const QString& root, const QString& book);
// Data/<书名>/细纲; empty for a name that is no book's.
QString outlineFolderOf(const QString& root, const QString& book);
// The 细纲 of the chapter whose file is chapterFile; empty when it can have none.
QString outlinePathOf(const QString& root, const QString& chapterFile);
// The same for a chapter as the tools take it; empty when the chapter was left out.
QString outlinePathOf(const QString& root, const Works::ChapterRef& chapter);
// What a folder of the Book shelf (a book or a volume) becomes in the 细纲: Data/<书名>/细纲/<卷>;
// empty for any other path.
QString outlinePathOfFolder(const QString& root, const QString& folder);
// The chapter file a 细纲 belongs to (the mapping read backwards); empty for a file that is no 细纲.
QString chapterPathOf(const QString& root, const QString& outlineFile);

// A file at path is not there under its names in UTF-8 but is under some of them in code page 936
// (as archives made on Windows unpack): it cannot be opened by its path, and one made there would be
// a second 细纲 beside it.
bool existsMisencoded(const QString& root, const QString& path);

// Writes a new 细纲 as a new chapter is written (code page 936, CR LF), holding kNewOutlineText,
// making its folders; an existing file is never replaced. The error is the reason alone.
FileResult createOutline(const QString& path);

// What carrying a 细纲 along did: nothing to carry, moved, or left where it was (with the reason).
struct Carried {
    QString from;
    QString to;
    bool moved = false;
    QString error = {};
};
// The entry at oldPath of the Book shelf (a chapter's file, or a book's or volume's folder) is now
// at newPath: its 细纲 (a file, or the folder of a volume's 细纲; for a book its 细纲 folder and its
// 大纲) goes the same way, never over an entry that is there already.
QList<Carried> carryRename(const QString& root, const QString& oldPath, const QString& newPath, bool isChapter);
// The chapter at chapterFile was deleted: its 细纲 goes to the trash. A folder deleted takes its
// 细纲 folder only when that is empty (a 细纲 left in it is still the author's).
Carried trashWith(const QString& root, const QString& path, bool isChapter);
} // namespace Outline
