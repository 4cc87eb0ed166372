#pragma once
// What a folder of a shelf shows as entries of the works tree, and in what order: every entry but
// what a save left behind, names in code page 936 decoded, links that lead out of the application
// folder left out and those that lead elsewhere in it not entered. The shelf scan fills the tree
// from these listings, and Works::readBook reads a book the same way without a window.
#include "toolkit/files.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace Works {
// Where a listing may lead: the shelf and the application folder, as the file system resolves them.
struct ListingScope {
    QByteArray shelfReal;
    QByteArray appReal;
};

// One entry of a folder as the tree takes it.
struct Listed {
    QByteArray raw; // its name on disk
    QString name;   // the name as the author wrote it
    FileStamp stamp;
    bool isDir = false;
    bool enter = false; // a folder whose entries are listed in turn
    bool link = false;
    bool misencoded = false; // the name is not UTF-8 on disk
    bool renamable = false;  // ... and reads as code page 936, so it can be written in UTF-8
};

// The name as the author wrote it: names from Windows archives are code page 936 bytes.
QString nameText(const QByteArray& raw, bool* misencoded);
// The folder's entries, in no order.
std::vector<Listed> listEntries(const QByteArray& dirBytes, const ListingScope& scope);
// The entries that become nodes: not what a save left behind.
std::vector<const Listed*> withoutLeftovers(const std::vector<Listed>& listed);
// The entries in the order the tree shows them.
std::vector<const Listed*> inTreeOrder(std::vector<const Listed*> entries);
// The text of the entry's node: a folder's name, a chapter's name (Works::chapterText).
QString nodeText(const Listed& entry);
} // namespace Works
