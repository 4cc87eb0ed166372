#pragma once
// What an export holds: the volumes and chapters below an entry of the works (a book, a volume or a
// whole shelf), in the order the tree shows them. The works already have their order; nothing is
// sorted here.
#include <QList>
#include <QString>

namespace Works {
class Entry;
}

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
// Everything below root, root itself left out (its name is the export's title); a chapter alone
// is itself. A book's 大纲 and 细纲 on the Data shelf stay out unless root is one of them.
QList<ExportEntry> below(const Works::Entry* root);
int chapterCount(const QList<ExportEntry>& entries);
} // namespace ExportOutline
