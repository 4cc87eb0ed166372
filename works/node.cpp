/*
 * Makes works tree nodes a NodeItem, a QTreeWidgetItem that is also a Works::Entry, and gives the
 * Node helpers over them. A node keeps its image, Tag, key, flags and icons as data roles in
 * column 0. setData copies the image, Tag and misencoded flag into members, so frequent reads need
 * no QVariant. The helpers know a node by its item type and give nothing for other items.
 * ShelfEntry shows a whole tree as a shelf through its top-level items, and findNode walks depth
 * first in display order.
 */
#include "works/node.h"

#include "toolkit/imagelist.h"
#include "works/treeview.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <functional>

namespace {
// The custom roles start one past Qt::UserRole and are used in column 0 only.
enum Role : int {
    TagRole = Qt::UserRole + 1,
    ImageRole,
    ExpandedImageRole,
    SelectedImageRole,
    KeyRole,
    MisencodedRole,
    UnlistedRole,
};

// Told apart from other items by its type, which costs no cast.
constexpr int kNodeType = QTreeWidgetItem::UserType + 7;

// A node keeps the roles every walk over the works reads (its picture, Tag, whether its name was
// misread) as members too, so those walks make no QVariant.
class NodeItem final : public QTreeWidgetItem, public Works::Entry {
public:
    NodeItem() : QTreeWidgetItem(kNodeType) {}

    int image() const { return m_image; }
    const QString& tagText() const { return m_tag; }
    bool misencoded() const { return m_misencoded; }

    // Any other image, including the expanded or selected ones and 0, reads as a book; a node
    // never reports a shelf.
    Works::Kind kind() const override
    {
        switch (m_image) {
        case Node::Chapter: return Works::Kind::Chapter;
        case Node::Volume: return Works::Kind::Volume;
        default: return Works::Kind::Book;
        }
    }
    QString name() const override { return text(0); }
    QString tag() const override { return m_tag; }
    bool isMisencoded() const override { return m_misencoded; }
    // A top-level node has no parent, so it reports null above it, as the Entry contract asks of a
    // book.
    const Works::Entry* above() const override { return Node::entry(parent()); }
    int entryCount() const override { return childCount(); }
    // child gives null for an index out of range, and entry passes that null on.
    const Works::Entry* entryAt(int index) const override { return Node::entry(child(index)); }

    QVariant data(int column, int role) const override
    {
        // A screen reader hears the figure the row paints, in the words of its tooltip.
        if ((role == Qt::AccessibleTextRole || role == Qt::AccessibleDescriptionRole) && column == 0) {
            const auto* tree = qobject_cast<const TreeView*>(treeWidget());
            // The figure comes from the owning TreeView; in any other tree widget, or when the
            // figure is empty, the stored role data is returned.
            const QString figure = tree ? tree->figureTipOf(this) : QString();
            if (figure.isEmpty()) return QTreeWidgetItem::data(column, role);
            if (role == Qt::AccessibleDescriptionRole) return figure;
            // The text role gets the name and the figure joined by a fullwidth comma; the
            // description role gets the figure alone.
            return QStringLiteral("%1，%2").arg(text(0), figure);
        }
        return QTreeWidgetItem::data(column, role);
    }

    void setData(int column, int role, const QVariant& value) override
    {
        if (column == 0) {
            // The member copies are updated before the base stores the value, so a member and its
            // role never disagree; other columns leave the members alone.
            if (role == ImageRole) m_image = value.toInt();
            else if (role == TagRole) m_tag = value.toString();
            else if (role == MisencodedRole) m_misencoded = value.toBool();
        }
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    int m_image = 0;
    QString m_tag;
    bool m_misencoded = false;
};

// Items made with kNodeType are taken as NodeItem without a runtime cast.
const NodeItem* nodeOf(const QTreeWidgetItem* item)
{
    return item && item->type() == kNodeType ? static_cast<const NodeItem*>(item) : nullptr;
}
} // namespace

namespace Node {
int imageOf(Works::Kind kind)
{
    switch (kind) {
    case Works::Kind::Book: return Book;
    case Works::Kind::Volume: return Volume;
    case Works::Kind::Chapter: return Chapter;
    case Works::Kind::Shelf: break;
    }
    // A shelf has no image, so it gives 0.
    return 0;
}

// Only nodes carry these roles.
int image(const QTreeWidgetItem* item)
{
    const NodeItem* node = nodeOf(item);
    return node ? node->image() : 0;
}
// Unlike image and tag, these read the role directly, so they work on any item and give 0 or empty
// when the role is unset.
int expandedImage(const QTreeWidgetItem* item) { return item ? item->data(0, ExpandedImageRole).toInt() : 0; }
int selectedImage(const QTreeWidgetItem* item) { return item ? item->data(0, SelectedImageRole).toInt() : 0; }
QString tag(const QTreeWidgetItem* item)
{
    const NodeItem* node = nodeOf(item);
    return node ? node->tagText() : QString();
}
QString key(const QTreeWidgetItem* item) { return item ? item->data(0, KeyRole).toString() : QString(); }
void setTag(QTreeWidgetItem* item, const QString& t) { item->setData(0, TagRole, t); }
bool isChapter(const QTreeWidgetItem* item) { return image(item) == Chapter; }
bool isMisencoded(const QTreeWidgetItem* item)
{
    const NodeItem* node = nodeOf(item);
    return node && node->misencoded();
}
void setMisencoded(QTreeWidgetItem* item, bool on)
{
    // Clearing stores an empty QVariant; its toBool is false, so the member copy still reads
    // false.
    item->setData(0, MisencodedRole, on ? QVariant(true) : QVariant());
}

bool isUnlisted(const QTreeWidgetItem* item) { return item && item->data(0, UnlistedRole).toBool(); }
void setListed(QTreeWidgetItem* item)
{
    // A node already listed is left untouched, with no data written.
    if (isUnlisted(item)) item->setData(0, UnlistedRole, QVariant());
}

QString entryPath(const QTreeWidgetItem* item)
{
    const Works::Entry* e = entry(item);
    // An item that is not a node has no entry and no Tag, so it gives an empty string.
    return e ? e->filePath() : tag(item);
}

QString fullPath(const QTreeWidgetItem* item)
{
    QString path;
    for (const QTreeWidgetItem* n = item; n; n = n->parent())
        path = n == item ? n->text(0) : n->text(0) + QLatin1Char('\\') + path;
    return path;
}

int children(const QTreeWidgetItem* item) { return item ? item->childCount() : 0; }

QTreeWidgetItem* add(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& k, const QString& text, int img)
{
    auto* item = new NodeItem;
    item->setText(0, text);
    item->setData(0, ImageRole, img);
    // A label edit needs the flag; the tree starts edits only through the commands.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // A key already held by another node is dropped rather than doubled, which keeps findByKey at
    // one node per key; the check searches the whole tree.
    if (!k.isEmpty() && !findByKey(tree, k)) item->setData(0, KeyRole, k);
    // The node stays unlisted until setListed; make sets no such mark.
    item->setData(0, UnlistedRole, true);
    if (parent) parent->addChild(item);
    else tree->addTopLevelItem(item);
    // The icon is set once the item is in the tree, because refreshIcon reads its expanded state.
    refreshIcon(item);
    return item;
}

QTreeWidgetItem* make(const QString& k, const QString& text, int img, const QString& t, int expanded, int selected)
{
    auto* item = new NodeItem;
    item->setText(0, text);
    item->setData(0, ImageRole, img);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // make has no tree to check keys against, so the caller must keep them unique.
    if (!k.isEmpty()) item->setData(0, KeyRole, k);
    item->setData(0, TagRole, t);
    // Zero means there is no such image: the role stays unset and refreshIcon falls back to the
    // plain image.
    if (expanded) item->setData(0, ExpandedImageRole, expanded);
    if (selected) item->setData(0, SelectedImageRole, selected);
    refreshIcon(item);
    return item;
}

void setExpandedImage(QTreeWidgetItem* item, int img)
{
    item->setData(0, ExpandedImageRole, img);
    refreshIcon(item);
}

void setSelectedImage(QTreeWidgetItem* item, int img)
{
    item->setData(0, SelectedImageRole, img);
    refreshIcon(item);
}

void refreshIcon(QTreeWidgetItem* item)
{
    int img = image(item);
    // The expanded image replaces the base one only while the node is open and only when it is
    // set: a book with image 13 and expanded image 14 shows 14 when open.
    if (item->isExpanded() && expandedImage(item)) img = expandedImage(item);
    const int sel = selectedImage(item);
    const QIcon icon = sel ? ImageList::iconWithSelected(img, sel) : ImageList::icon(img);
    item->setIcon(0, icon);
}

const Works::Entry* entry(const QTreeWidgetItem* item) { return nodeOf(item); }

// A dynamic_cast is needed here because an Entry may also be a PlainEntry or ShelfEntry, and they
// have no item type to test.
const QTreeWidgetItem* item(const Works::Entry* entry) { return dynamic_cast<const NodeItem*>(entry); }

QString ShelfEntry::tag() const
{
    if (!m_tree || m_tree->topLevelItemCount() == 0) return {};
    const QString book = Node::tag(m_tree->topLevelItem(0));
    // The shelf folder is the first book's Tag up to its last '/'; a Tag without '/' gives an
    // empty folder.
    return book.left(qMax(0, book.lastIndexOf(QLatin1Char('/'))));
}

int ShelfEntry::entryCount() const { return m_tree ? m_tree->topLevelItemCount() : 0; }

const Works::Entry* ShelfEntry::entryAt(int index) const
{
    // topLevelItem gives null for an index out of range, so a bad index gives null.
    return m_tree ? entry(m_tree->topLevelItem(index)) : nullptr;
}

QTreeWidgetItem* findNode(QTreeWidget* tree, const std::function<bool(const QTreeWidgetItem*)>& matches)
{
    // Depth first from the top, as the tree reads.
    QList<QTreeWidgetItem*> todo;
    // Items go on the stack in reverse, so the first pops first; children likewise, which yields
    // preorder in display order.
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) todo.append(tree->topLevelItem(i));
    while (!todo.isEmpty()) {
        QTreeWidgetItem* n = todo.takeLast();
        if (matches(n)) return n;
        for (int i = n->childCount() - 1; i >= 0; --i) todo.append(n->child(i));
    }
    return nullptr;
}

QTreeWidgetItem* findByKey(QTreeWidget* tree, const QString& k)
{
    // An empty key marks a node without one and never matches.
    if (k.isEmpty()) return nullptr;
    return findNode(tree, [&k](const QTreeWidgetItem* n) { return key(n) == k; });
}

QTreeWidgetItem* findChapter(QTreeWidget* tree, const QString& filePath)
{
    if (filePath.isEmpty()) return nullptr;
    // The match is on chapterFile(Tag) exactly, so case and separators must agree.
    return findNode(tree,
                    [&filePath](const QTreeWidgetItem* n) { return isChapter(n) && chapterFile(tag(n)) == filePath; });
}
} // namespace Node
