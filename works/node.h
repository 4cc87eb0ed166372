#pragma once
// Conventions of works tree nodes: the kind is read from the image number, Tag holds the folder
// path or the chapter's file path without ".txt", FullPath joins texts from the top with "\".
// Every node a tree holds is a Works::Entry, which is how other subsystems read it.
#include "works/entry.h"

#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace Node {
enum Image : int {
    Book = 13,
    BookExpanded = 14,
    Volume = 15,
    VolumeExpanded = 16,
    Chapter = 17,
    ChapterSelected = 18,
};

inline const QString kDraftKey = QStringLiteral("Draft");
inline const QString kDraftBox = QStringLiteral("草稿箱");

// The image a node of this kind shows.
int imageOf(Works::Kind kind);
int image(const QTreeWidgetItem* item);
int expandedImage(const QTreeWidgetItem* item);
int selectedImage(const QTreeWidgetItem* item);
QString tag(const QTreeWidgetItem* item);
QString key(const QTreeWidgetItem* item);
void setTag(QTreeWidgetItem* item, const QString& tag);

bool isChapter(const QTreeWidgetItem* item);
// The node's name, or a folder above it, is not UTF-8 on disk: its Tag does not reach its file.
bool isMisencoded(const QTreeWidgetItem* item);
void setMisencoded(QTreeWidgetItem* item, bool on);
// A node a command made (Node::add) whose entry no listing has seen yet: a new chapter has no file
// until it is first opened.
bool isUnlisted(const QTreeWidgetItem* item);
void setListed(QTreeWidgetItem* item);
// The file of the chapter whose Tag is tag (named in one place, works/entry.h).
using Works::chapterFile;
// What a node stands for on disk: a chapter's file, else the folder its Tag holds.
QString entryPath(const QTreeWidgetItem* item);
// Texts from the top-level node down, joined by "\".
QString fullPath(const QTreeWidgetItem* item);
// Direct children of a node.
int children(const QTreeWidgetItem* item);

// Adds a node as the last top-level node (parent null) or last child. Icons come from the image list.
QTreeWidgetItem* add(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& key, const QString& text, int image);
// A node not yet in a tree, complete with its images and Tag, for adding many at once.
QTreeWidgetItem* make(const QString& key, const QString& text, int image, const QString& tag, int expandedImage,
                      int selectedImage);
void setExpandedImage(QTreeWidgetItem* item, int image);
void setSelectedImage(QTreeWidgetItem* item, int image);
// Shows the icon that fits the node's state (expanded, selected).
void refreshIcon(QTreeWidgetItem* item);
// The entry a node of the works tree is; null for another item.
const Works::Entry* entry(const QTreeWidgetItem* item);
// The node an entry of the works tree is; null for an entry built otherwise.
const QTreeWidgetItem* item(const Works::Entry* entry);

// The shelf a works tree shows, as an entry holding its top-level nodes; its Tag, the shelf's
// folder, is read from theirs (empty while the tree is).
class ShelfEntry final : public Works::Entry {
public:
    explicit ShelfEntry(const QTreeWidget* tree) : m_tree(tree) {}
    Works::Kind kind() const override { return Works::Kind::Shelf; }
    QString name() const override { return {}; }
    QString tag() const override;
    bool isMisencoded() const override { return false; }
    const Works::Entry* above() const override { return nullptr; }
    int entryCount() const override;
    const Works::Entry* entryAt(int index) const override;

private:
    const QTreeWidget* m_tree;
};

// The first node, depth first from the top, that matches; null when none does.
QTreeWidgetItem* findNode(QTreeWidget* tree, const std::function<bool(const QTreeWidgetItem*)>& matches);
// Keys are unique in a tree: the node holding a key, or null.
QTreeWidgetItem* findByKey(QTreeWidget* tree, const QString& key);
// The chapter node whose file is filePath, or null.
QTreeWidgetItem* findChapter(QTreeWidget* tree, const QString& filePath);
} // namespace Node
