#include "works/treecommands.h"

#include "toolkit/files.h"
#include "toolkit/prompts.h"
#include "works/node.h"
#include "works/shelftree.h"
#include "works/treeview.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

const QString TreeCommands::kErrorTitle = QStringLiteral("错误提示");

namespace {
const QString kDraftName = QStringLiteral("稿件");
const QString kTxt = QStringLiteral(".txt");

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The platform's own description of a failed step, as the author would see it from the system.
QString lastError() { return qt_error_string(errno); }

std::optional<QString> makeFolder(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) return std::nullopt;
    return QStringLiteral("无法建立文件夹“%1”：%2").arg(shown(path), lastError());
}

std::optional<QString> renameEntry(const QString& from, const QString& to)
{
    // rename() would silently replace an empty folder or a file of the new name.
    if (entryExists(to)) return QStringLiteral("“%1”已经存在").arg(shown(to));
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return std::nullopt;
    return QStringLiteral("无法把“%1”改名为“%2”：%3").arg(shown(from), shown(to), lastError());
}

// The node the popup commands act on: the current node while it is selected.
QTreeWidgetItem* selectedNode(const QTreeWidget* tree)
{
    QTreeWidgetItem* item = tree->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

void retagBelow(QTreeWidgetItem* item, const QString& oldTag, const QString& newTag)
{
    const QString oldPrefix = oldTag + QLatin1Char('/');
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        const QString tag = Node::tag(child);
        if (tag.startsWith(oldPrefix)) Node::setTag(child, newTag + tag.mid(oldTag.size()));
        retagBelow(child, oldTag, newTag);
    }
}
} // namespace

TreeCommands::TreeCommands(TreeView* tree, AppFolder folder, Prompts& prompts, std::function<QString()> shelfKey,
                           QWidget* dialogParent, QObject* parent)
    : QObject(parent), m_tree(tree), m_folder(folder), m_config(folder), m_prompts(prompts),
      m_shelfKey(std::move(shelfKey)), m_dialogParent(dialogParent)
{
}

QString TreeCommands::shelfPath() const { return m_folder.path(m_shelfKey()); }

void TreeCommands::fail(const QString& text) const
{
    m_prompts.message(m_dialogParent, text, MsgIcon::Critical, kErrorTitle);
}

bool TreeCommands::refuseMisencoded(const QTreeWidgetItem* item) const
{
    // Its Tag names no entry on disk: working on it would make a second folder or file instead.
    if (!Node::isMisencoded(item)) return false;
    m_prompts.message(m_dialogParent,
                      QStringLiteral("“%1”的名称（或它所在文件夹的名称）是 GBK 编码的，改成 UTF-8 之前不能在这里新建、改名或删除。\r\n"
                                     "下次载入这个书架（切换书架或重新启动程序）时，在询问改名时选“是”即可。")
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

void TreeCommands::newBook()
{
    QTreeWidgetItem* item = addChild(nullptr, QStringLiteral("新的作品"), Node::Book);
    const QString shelf = shelfPath();
    // The book's own folder is made when its label edit ends.
    if (!entryExists(shelf)) {
        if (const auto error = makeFolder(shelf)) fail(*error);
    }
    Node::setTag(item, shelf + QStringLiteral("/新的作品"));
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
    if (!entryExists(parentTag)) {
        if (const auto error = makeFolder(parentTag)) {
            fail(*error);
            return;
        }
    }
    // Numbered after all children, volumes and chapters alike.
    const QString text = pattern.arg(Node::children(parent) + 1);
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
    const QString newTag = oldTag.left(oldTag.lastIndexOf(QLatin1Char('/')) + 1) + newText;
    const bool chapter = Node::isChapter(item);
    if (chapter) {
        const QString from = oldTag + kTxt;
        if (newTag != oldTag && entryExists(from)) {
            if (const auto error = renameEntry(from, newTag + kTxt)) {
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
    } else if (const auto error = makeFolder(newTag)) {
        fail(*error);
        return current;
    }

    if (newTag != oldTag) {
        Node::setTag(item, newTag);
        // Paths below the entry follow it, so nothing is saved to or made under the old name.
        retagBelow(item, oldTag, newTag);
        const QTreeWidgetItem* parent = item->parent();
        updateLastOpened(Node::fullPath(item),
                         parent ? Node::fullPath(parent) + QLatin1Char('\\') + newText : newText);
        emit entryRenamed(oldTag, newTag, chapter);
    }
    return newText;
}

void TreeCommands::updateLastOpened(const QString& oldFullPath, const QString& newFullPath) const
{
    const QString key = QStringLiteral("最后打开");
    const QString last = m_config.ReadConfig(key);
    if (last.isEmpty() || oldFullPath == newFullPath) return;
    if (last == oldFullPath) m_config.WriteConfig(key, newFullPath);
    else if (last.startsWith(oldFullPath + QLatin1Char('\\')))
        m_config.WriteConfig(key, newFullPath + last.mid(oldFullPath.size()));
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
    const QString target = chapter ? Node::tag(item) + kTxt : Node::tag(item);
    if (!chapter && QFileInfo(target).isDir()
        && !QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Only an empty folder goes; what the tree does not show stays where it is.
        m_prompts.message(m_dialogParent, QStringLiteral("文件夹“%1”不是空的").arg(shown(target)));
        return;
    }
    if (const FileResult removed = removeToTrash(target); !removed) {
        m_prompts.message(m_dialogParent, removed.error);
        return;
    }
    delete item;
}

void TreeCommands::switchShelf() { LoadShelfOfferingUtf8(m_tree, m_config, shelfPath(), m_prompts, m_dialogParent); }

std::optional<QString> TreeCommands::newDraft(QString* error)
{
    auto failed = [error](const QString& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    const QString shelf = shelfPath();
    const QString box = shelf + QLatin1Char('/') + Node::kDraftBox;
    if (!entryExists(shelf)) {
        if (const auto e = makeFolder(shelf)) return failed(*e);
    }
    const QFileInfo boxInfo(box);
    if (!boxInfo.exists()) {
        if (const auto e = makeFolder(box)) return failed(*e);
    } else if (!boxInfo.isDir()) {
        return failed(QStringLiteral("“%1”不是文件夹").arg(shown(box)));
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
        if (entryExists(box + QLatin1Char('/') + name + kTxt)) return true;
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->text(0) == name) return true;
        return false;
    };
    int n = Node::children(node) + 1;
    while (taken(kDraftName + QString::number(n))) ++n;
    const QString name = kDraftName + QString::number(n);
    QTreeWidgetItem* draft = addChild(node, name, Node::Chapter);
    Node::setTag(draft, box + QLatin1Char('/') + name);
    m_tree->setCurrentItem(draft);
    return Node::tag(draft) + kTxt;
}
