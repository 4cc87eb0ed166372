#pragma once
// LoadShelfTree: fills the works tree from a shelf folder, a folder's own entries before the
// contents of its sub-folders, selecting the chapter last opened (Config::lastOpened).
#include <QString>

class Config;
class QTreeWidget;
class QTreeWidgetItem;

// Without parent the tree is cleared first. Pending timer and paint events run once per folder;
// user input waits until the scan is done, and a scan started meanwhile supersedes this one.
void LoadShelfTree(QTreeWidget* tree, const Config& config, const QString& path,
                   QTreeWidgetItem* parent = nullptr);

// The chapter text for a file name: the name less its last four characters.
QString chapterText(const QString& fileName);
