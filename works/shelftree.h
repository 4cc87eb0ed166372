#pragma once
// LoadShelfTree: fills the works tree from a shelf folder, a folder's own entries before the
// contents of its sub-folders, selecting the chapter last opened (Config::lastOpened).
#include "settings/config.h"
#include "works/entry.h"
#include "works/treeorder.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class Prompts;
class QWidget;
class QTreeWidget;
class QTreeWidgetItem;

// An entry whose name is code page 936 bytes, as archives made on Windows unpack.
struct MisencodedName {
    QByteArray folder; // the folder holding it, as bytes
    QByteArray raw;    // its name on disk
    QString name;      // the name decoded
};

struct ShelfScan {
    // False when a scan started meanwhile took over the tree.
    bool complete = true;
    // Names that can be written in UTF-8, parents before their contents.
    QList<MisencodedName> misencoded;
};

// Without parent the tree is cleared first. Pending timer and paint events run once per folder;
// user input waits until the scan is done, and a scan started meanwhile supersedes this one.
// No folder is entered twice. A link that leads out of the application folder is not listed; one
// to a folder elsewhere in it (another shelf) shows but is not entered.
ShelfScan LoadShelfTree(QTreeWidget* tree, const Config& config, const QString& path,
                        QTreeWidgetItem* parent = nullptr);

// Brings the tree in line with folders changed on disk since they were listed (another program
// moved a chapter from one book to another): in each book and volume whose folder's time differs
// from the one its listing saw, nodes of entries gone are removed and new entries get nodes where a
// scan would put them (new folders scanned); nodes still there are left as they are. Only those
// folders are listed again; the rest costs one look at each folder. The node of the chapter at
// openPath, and the folders holding it, stay. Does nothing while a scan or a label edit is under
// way. True when nodes were added or removed.
bool RelistChangedFolders(QTreeWidget* tree, const Config& config, const QString& openPath);

struct Utf8Renaming {
    QStringList renamed;
    QStringList leftAlone; // the UTF-8 name exists already
    QStringList failed;    // with the reason
};
// Gives each entry its name in UTF-8, never over an existing entry.
Utf8Renaming renameToUtf8(const QList<MisencodedName>& names);

// The code page 936 names the author chose to keep, remembered in config.ini by their place in the
// application folder, so that the start of the program does not ask about them again.
class KeptMisencodedNames {
public:
    explicit KeptMisencodedNames(const Config& config);
    bool contains(const MisencodedName& name) const;
    void keep(const MisencodedName& name) const;
    void forget(const MisencodedName& name) const;

private:
    QString keyOf(const MisencodedName& name) const;
    Config m_config;
    QByteArray m_root; // the application folder, as bytes, with a trailing slash
};

// A whole shelf's scan as the author starts it: when names in code page 936 turn up that the author
// has not chosen to keep, asks whether to write them in UTF-8 (keeping them is the default, so stray
// typing as the program appears renames nothing), renames on the author's word, tells what was
// left alone, and scans again. Kept names are remembered.
void LoadShelfOfferingUtf8(QTreeWidget* tree, const Config& config, const QString& path, Prompts& prompts,
                           QWidget* dialogParent);
// The tree's command: every code page 936 name on the shelf written in UTF-8 at the author's word,
// kept or not, then the shelf scanned again. The author is told what was done.
void RenameMisencodedOnShelf(QTreeWidget* tree, const Config& config, const QString& path, Prompts& prompts,
                             QWidget* dialogParent);
// Whether a node of the tree stands for a name in code page 936.
bool HasMisencodedNode(const QTreeWidget* tree);

using Works::chapterText;
// How the tree sorts a folder's entries (works/treeorder.h).
using Works::sortName;
