#include "works/treecommands.h"

#include "toolkit/files.h"
#include "toolkit/prompts.h"
#include "toolkit/renamedpath.h"
#include "works/node.h"
#include "works/shelftree.h"
#include "works/treeview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTreeWidgetItemIterator>

namespace {
const QString kDraftName = QStringLiteral("稿件");

QString alreadyExists(const QString& path) { return QStringLiteral("“%1”已经存在").arg(shownPath(path)); }

// A folder that new entries go into: made when missing; a file in its place is refused.
std::optional<QString> ensureFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) return std::nullopt;
    if (entryExists(path)) return QStringLiteral("无法在“%1”里新建条目：它是一个文件，不是文件夹").arg(shownPath(path));
    if (const FileResult made = makeFolder(path); !made) return made.error;
    return std::nullopt;
}

std::optional<QString> renameEntry(const QString& from, const QString& to)
{
    if (entryExists(to)) return alreadyExists(to);
    if (const FileResult renamed = renameWithoutReplacing(from, to); !renamed) return renamed.error;
    return std::nullopt;
}

// The nodes beside item: its parent's children, or the top-level nodes.
QList<QTreeWidgetItem*> siblingsOf(const QTreeWidget* tree, const QTreeWidgetItem* parent)
{
    QList<QTreeWidgetItem*> out;
    const int n = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i) out.append(parent ? parent->child(i) : tree->topLevelItem(i));
    return out;
}

// A name is taken in a folder when a node beside shows it or an entry of it (folder or chapter
// file) is on disk.
bool nameTaken(const QTreeWidget* tree, const QTreeWidgetItem* parent, const QString& folder, const QString& name,
               const QTreeWidgetItem* except = nullptr)
{
    for (const QTreeWidgetItem* sibling : siblingsOf(tree, parent))
        if (sibling != except && sibling->text(0) == name) return true;
    const QString path = folder + QLatin1Char('/') + name;
    return entryExists(path) || entryExists(Node::chapterFile(path));
}

// Another node that stands for the same file or folder as item, or null.
QTreeWidgetItem* otherOwner(QTreeWidget* tree, QTreeWidgetItem* item)
{
    const QString tag = Node::tag(item);
    const bool chapter = Node::isChapter(item);
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (*it != item && Node::tag(*it) == tag && Node::isChapter(*it) == chapter) return *it;
    return nullptr;
}

// The node the popup commands act on: the current node while it is selected.
QTreeWidgetItem* selectedNode(const QTreeWidget* tree)
{
    QTreeWidgetItem* item = tree->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

void retagBelow(QTreeWidgetItem* item, const QString& oldTag, const QString& newTag)
{
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        const QString tag = Node::tag(child);
        if (isAtOrBelow(tag, oldTag)) Node::setTag(child, pathAfterRename(tag, oldTag, newTag));
        retagBelow(child, oldTag, newTag);
    }
}
} // namespace

TreeCommands::TreeCommands(TreeView* tree, AppFolder folder, Prompts& prompts, std::function<QString()> shelfKey,
                           QWidget* dialogParent, QObject* parent)
    : QObject(parent), m_tree(tree), m_folder(folder), m_config(folder), m_prompts(prompts),
      m_shelfKey(std::move(shelfKey)), m_dialogParent(dialogParent)
{}

QString TreeCommands::shelfPath() const { return m_folder.path(m_shelfKey()); }

bool TreeCommands::onShownShelf(const QString& path) const { return isAtOrBelow(path, shelfPath()); }

void TreeCommands::showOpen(const QString& filePath)
{
    // A label edit keeps its node until it ends.
    if (m_tree->isEditingLabel()) return;
    if (QTreeWidgetItem* item = filePath.isEmpty() ? nullptr : Node::findChapter(m_tree, filePath)) {
        if (m_tree->currentItem() != item || !item->isSelected()) m_tree->setCurrentItem(item);
        return;
    }
    // A book or volume the author selected is no mark of the open file; a chapter is.
    const QTreeWidgetItem* selected = selectedNode(m_tree);
    if (!selected || !Node::isChapter(selected)) return;
    m_tree->setCurrentItem(nullptr);
    m_tree->clearSelection();
}

QString TreeCommands::copyIn(QTreeWidgetItem* target, const QStringList& files, const QString& openPath)
{
    QTreeWidgetItem* node = target && Node::isChapter(target) ? target->parent() : target;
    if (!node) {
        m_prompts.message(m_dialogParent, QStringLiteral("文件只能复制到书籍或卷里。"));
        return {};
    }
    if (refuseMisencoded(node)) return {};
    QStringList taken, refused;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (info.isFile() && info.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) taken << file;
        else refused << QStringLiteral("“%1”").arg(shownPath(file));
    }
    if (!refused.isEmpty())
        m_prompts.message(m_dialogParent,
                          QStringLiteral("只有 .txt 文本文件能作为一章复制进来，下面这些没有复制：\n%1")
                              .arg(refused.join(QLatin1Char('\n'))),
                          MsgIcon::Information);
    if (taken.isEmpty()) return {};
    const QString folder = Node::tag(node);
    const QString where = Node::fullPath(node).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString question =
        taken.size() == 1
            ? QStringLiteral("把“%1”复制到“%2”，作为一章？").arg(QFileInfo(taken.first()).fileName(), where)
            : QStringLiteral("把“%1”等 %2 个文件复制到“%3”，各作为一章？")
                  .arg(QFileInfo(taken.first()).fileName())
                  .arg(taken.size())
                  .arg(where);
    if (!m_prompts.ask(m_dialogParent, question)) return {};
    // The question let other steps run: the folder's node is looked up again.
    node = nullptr;
    for (QTreeWidgetItemIterator it(m_tree); *it && !node; ++it)
        if (!Node::isChapter(*it) && Node::tag(*it) == folder) node = *it;
    if (!node) return {};
    if (const auto error = ensureFolder(folder)) {
        fail(*error);
        return {};
    }
    QStringList copied;
    for (const QString& file : std::as_const(taken)) {
        const QString base = QFileInfo(file).completeBaseName();
        if (const auto refusal = checkEntryName(base)) {
            fail(QStringLiteral("“%1”没有复制：%2").arg(shownPath(file), *refusal));
            continue;
        }
        QString error;
        const std::optional<QByteArray> bytes = readWholeFile(file, &error, kChapterLimit);
        if (!bytes) {
            fail(QStringLiteral("无法读取“%1”：%2").arg(shownPath(file), error));
            continue;
        }
        // The name is taken by making the file empty first, so nothing that appears meanwhile is
        // written over; the bytes then replace it in one step.
        QString chapter;
        for (int n = 1; chapter.isEmpty(); ++n) {
            const QString name = freeName(
                node, folder, [&base](int k) { return k == 1 ? base : base + QString::number(k); }, n);
            const QString path = Node::chapterFile(folder + QLatin1Char('/') + name);
            bool existed = false;
            const FileResult made = createNewFile(path, &existed);
            if (made) chapter = path;
            else if (!existed) {
                error = made.error;
                break;
            } else n = name == base ? 1 : name.mid(base.size()).toInt();
        }
        if (chapter.isEmpty()) {
            fail(QStringLiteral("无法在“%1”里建立“%2”：%3").arg(shownPath(folder), QFileInfo(file).fileName(), error));
            continue;
        }
        if (const FileResult written = writeFileAtomically(chapter, *bytes); !written) {
            QFile::remove(chapter);
            fail(QStringLiteral("无法写入“%1”：%2").arg(shownPath(chapter), written.error));
            continue;
        }
        copied << chapter;
    }
    if (copied.isEmpty()) return {};
    RelistChangedFolders(m_tree, m_config, openPath);
    QTreeWidgetItem* item = nullptr;
    for (const QString& chapter : std::as_const(copied)) {
        item = Node::findChapter(m_tree, chapter);
        if (item) continue;
        // The folder's time was too coarse to tell the listing of the change (or it did not run):
        // the node is added at the end.
        QTreeWidgetItem* parent = nullptr;
        for (QTreeWidgetItemIterator it(m_tree); *it && !parent; ++it)
            if (!Node::isChapter(*it) && Node::tag(*it) == folder) parent = *it;
        if (!parent) return chapter;
        const QString name = QFileInfo(chapter).completeBaseName();
        item = addChild(parent, name, Node::Chapter);
        Node::setTag(item, folder + QLatin1Char('/') + name);
    }
    if (QTreeWidgetItem* parent = item->parent()) parent->setExpanded(true);
    if (!m_tree->isEditingLabel()) m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
    return copied.last();
}

void TreeCommands::fail(const QString& text) const
{
    m_prompts.message(m_dialogParent, text, MsgIcon::Critical, kErrorTitle);
}

bool TreeCommands::refuseMisencoded(const QTreeWidgetItem* item) const
{
    // Its Tag names no entry on disk: working on it would make a second folder or file instead.
    if (!Node::isMisencoded(item)) return false;
    m_prompts.message(
        m_dialogParent,
        QStringLiteral(
            "“%1”的名称（或它所在文件夹的名称）是 GBK 编码的，改成 UTF-8 之前不能在这里新建、改名或删除。\r\n"
            "在树中右键选“改成 UTF-8 名称”即可改名。")
            .arg(Node::fullPath(item)),
        MsgIcon::Information);
    return true;
}

QTreeWidgetItem* TreeCommands::addChild(QTreeWidgetItem* parent, const QString& text, int image)
{
    QTreeWidgetItem* item = Node::add(m_tree, parent, QString(), text, image);
    if (image == Node::Chapter) Node::setSelectedImage(item, Node::ChapterSelected);
    else Node::setExpandedImage(item, image + 1);
    return item;
}

QString TreeCommands::freeName(const QTreeWidgetItem* parent, const QString& folder,
                               const std::function<QString(int)>& nameFor, int first) const
{
    for (int n = first;; ++n) {
        const QString name = nameFor(n);
        if (!nameTaken(m_tree, parent, folder, name)) return name;
    }
}

void TreeCommands::newBook()
{
    const QString shelf = shelfPath();
    // Nothing is added when the shelf cannot hold the book.
    if (const auto error = ensureFolder(shelf)) {
        fail(*error);
        return;
    }
    const QString base = QStringLiteral("新的作品");
    const QString text = freeName(
        nullptr, shelf, [&base](int n) { return n == 1 ? base : base + QString::number(n); }, 1);
    QTreeWidgetItem* item = addChild(nullptr, text, Node::Book);
    // The book's own folder is made when its label edit ends.
    Node::setTag(item, shelf + QLatin1Char('/') + text);
    m_tree->setCurrentItem(item);
    m_tree->StartLabelEdit();
}

void TreeCommands::newVolume()
{
    QTreeWidgetItem* parent = selectedNode(m_tree);
    if (!parent) {
        m_prompts.message(m_dialogParent, QStringLiteral("请选择书籍"));
        return;
    }
    if (Node::image(parent) > Node::Book) {
        m_prompts.message(m_dialogParent, QStringLiteral("必须选择书籍进行添加"));
        return;
    }
    if (refuseMisencoded(parent)) return;
    addNumberedChild(parent, QStringLiteral("第%1册"), Node::Volume);
}

void TreeCommands::newChapter()
{
    QTreeWidgetItem* parent = selectedNode(m_tree);
    if (!parent) {
        m_prompts.message(m_dialogParent, QStringLiteral("请选择书目"));
        return;
    }
    if (Node::isChapter(parent)) {
        m_prompts.message(m_dialogParent, QStringLiteral("必须选择书籍或目录进行添加"));
        return;
    }
    if (refuseMisencoded(parent)) return;
    // No file yet: the chapter gets one when it is first opened.
    addNumberedChild(parent, QStringLiteral("第%1章"), Node::Chapter);
}

void TreeCommands::addNumberedChild(QTreeWidgetItem* parent, const QString& pattern, int image)
{
    const QString parentTag = Node::tag(parent);
    if (const auto error = ensureFolder(parentTag)) {
        fail(*error);
        return;
    }
    // Numbered after all children, volumes and chapters alike, and on past names already taken.
    const QString text = freeName(
        parent, parentTag, [&pattern](int n) { return pattern.arg(n); }, Node::children(parent) + 1);
    QTreeWidgetItem* item = addChild(parent, text, image);
    Node::setTag(item, parentTag + QLatin1Char('/') + text);
    parent->setExpanded(true);
    m_tree->setCurrentItem(item);
    m_tree->StartLabelEdit();
}

QString TreeCommands::afterLabelEdit(QTreeWidgetItem* item, const QString& newText, bool cancelled)
{
    const QString current = item->text(0);
    if (cancelled) return current;
    if (refuseMisencoded(item)) return current;
    if (const auto refusal = checkEntryName(newText)) {
        fail(*refusal);
        return current;
    }
    const QString oldTag = Node::tag(item);
    const QString folder = oldTag.left(oldTag.lastIndexOf(QLatin1Char('/')));
    const QString newTag = folder + QLatin1Char('/') + newText;
    const bool chapter = Node::isChapter(item);
    const QString oldPath = Node::entryPath(item);
    const QString newPath = chapter ? Node::chapterFile(newTag) : newTag;
    if (newTag != oldTag) {
        // Taken on disk or beside in the tree, whether or not this node has its file yet.
        QString taken;
        for (const QString& path : {newPath, newTag, Node::chapterFile(newTag)})
            if (taken.isEmpty() && entryExists(path)) taken = path;
        if (taken.isEmpty() && nameTaken(m_tree, item->parent(), folder, newText, item)) taken = newTag;
        if (!taken.isEmpty()) {
            fail(alreadyExists(taken));
            return current;
        }
        if (QTreeWidgetItem* other = otherOwner(m_tree, item); other && entryExists(oldPath)) {
            fail(QStringLiteral("“%1”也属于条目“%2”，不能改名").arg(shownPath(oldPath), Node::fullPath(other)));
            return current;
        }
    }
    if (chapter) {
        if (newTag != oldTag && entryExists(oldPath)) {
            if (const auto error = renameEntry(oldPath, newPath)) {
                fail(*error);
                return current;
            }
        }
    } else if (entryExists(oldTag)) {
        if (newTag != oldTag) {
            if (const auto error = renameEntry(oldTag, newTag)) {
                fail(*error);
                return current;
            }
        }
    } else if (const FileResult made = makeFolder(newTag); !made) {
        fail(made.error);
        return current;
    }

    if (newTag != oldTag) {
        Node::setTag(item, newTag);
        // Paths below the entry follow it, so nothing is saved to or made under the old name.
        retagBelow(item, oldTag, newTag);
        const QTreeWidgetItem* parent = item->parent();
        updateLastOpened(Node::fullPath(item), parent ? Node::fullPath(parent) + QLatin1Char('\\') + newText : newText);
        emit entryRenamed(oldPath, newPath, chapter);
    }
    return newText;
}

void TreeCommands::updateLastOpened(const QString& oldFullPath, const QString& newFullPath) const
{
    const QString last = m_config.lastOpened();
    if (last.isEmpty() || oldFullPath == newFullPath) return;
    if (isAtOrBelow(last, oldFullPath, QLatin1Char('\\')))
        m_config.setLastOpened(pathAfterRename(last, oldFullPath, newFullPath, QLatin1Char('\\')));
}

void TreeCommands::deleteSelected()
{
    QTreeWidgetItem* item = selectedNode(m_tree);
    if (!item) {
        m_prompts.message(m_dialogParent, QStringLiteral("请选择条目"));
        return;
    }
    if (Node::children(item) > 0) {
        m_prompts.message(m_dialogParent, QStringLiteral("请先删除目录里的章节"));
        return;
    }
    if (refuseMisencoded(item)) return;
    const bool chapter = Node::isChapter(item);
    const QString target = Node::entryPath(item);
    if (QTreeWidgetItem* other = otherOwner(m_tree, item); other && entryExists(target)) {
        // Never take away what another node stands for.
        m_prompts.message(m_dialogParent,
                          QStringLiteral("“%1”也属于条目“%2”，没有删除").arg(shownPath(target), Node::fullPath(other)));
        return;
    }
    if (!chapter && QFileInfo(target).isDir()
        && !QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Only an empty folder goes; what the tree does not show stays where it is.
        m_prompts.message(m_dialogParent, QStringLiteral("文件夹“%1”不是空的").arg(shownPath(target)));
        return;
    }
    emit entryDeleting(target, chapter);
    if (const FileResult removed = removeToTrash(target); !removed) {
        m_prompts.message(m_dialogParent, removed.error);
        return;
    }
    // No neighbour takes the selection: it would look like the open chapter, and a second delete
    // would take it away.
    m_tree->setCurrentItem(nullptr);
    delete item;
    m_tree->setCurrentItem(nullptr);
    m_tree->clearSelection();
    emit entryDeleted(target, chapter);
}

void TreeCommands::loadShelf(const QString& shelfFolder)
{
    LoadShelfOfferingUtf8(m_tree, m_config, shelfFolder, m_prompts, m_dialogParent);
}

void TreeCommands::renameMisencoded()
{
    RenameMisencodedOnShelf(m_tree, m_config, shelfPath(), m_prompts, m_dialogParent);
}

std::optional<QString> TreeCommands::newDraft(QString* error)
{
    auto failed = [error](const QString& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    const QString shelf = shelfPath();
    const QString box = shelf + QLatin1Char('/') + Node::kDraftBox;
    if (!entryExists(shelf)) {
        if (const FileResult made = makeFolder(shelf); !made) return failed(made.error);
    }
    const QFileInfo boxInfo(box);
    if (!boxInfo.exists()) {
        if (const FileResult made = makeFolder(box); !made) return failed(made.error);
    } else if (!boxInfo.isDir()) {
        return failed(QStringLiteral("“%1”不是文件夹").arg(shownPath(box)));
    }

    // The box's node: the one keyed "Draft" when it stands for this folder, else any top-level
    // node for it (the key may have gone to another entry of that name), else a new one.
    QTreeWidgetItem* node = Node::findByKey(m_tree, Node::kDraftKey);
    if (node && Node::tag(node) != box) node = nullptr;
    for (int i = 0; !node && i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = m_tree->topLevelItem(i);
        if (Node::tag(top) == box && !Node::isChapter(top)) node = top;
    }
    if (!node) {
        node = Node::add(m_tree, nullptr, Node::kDraftKey, Node::kDraftBox, Node::Book);
        Node::setExpandedImage(node, Node::BookExpanded);
        Node::setTag(node, box);
    }

    // Never reuse a name that is taken on disk or in the box.
    auto taken = [&](const QString& name) {
        if (entryExists(Node::chapterFile(box + QLatin1Char('/') + name))) return true;
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->text(0) == name) return true;
        return false;
    };
    int n = Node::children(node) + 1;
    while (taken(kDraftName + QString::number(n))) ++n;
    const QString name = kDraftName + QString::number(n);
    QTreeWidgetItem* draft = addChild(node, name, Node::Chapter);
    Node::setTag(draft, box + QLatin1Char('/') + name);
    // Selecting it would end the author's label edit in the middle of a word.
    if (!m_tree->isEditingLabel()) m_tree->setCurrentItem(draft);
    return Node::chapterFile(Node::tag(draft));
}
