#include "works/shelftree.h"

#include "settings/config.h"
#include "toolkit/files.h"
#include "works/listing.h"
#include "works/node.h"
#include "works/treeview.h"

#include "toolkit/prompts.h"
#include "toolkit/renamedpath.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>
#include <vector>

namespace {
const char* kScanGeneration = "qh_scanGeneration";
// A folder node keeps its folder's modification time as the listing that made it saw it: an entry
// added, removed or renamed in the folder since changes that time.
constexpr int kListedTimeRole = Qt::UserRole + 41;
// A folder node the scan did not enter (a link elsewhere, a folder shown already): listing it
// again would show what the scan chose not to.
constexpr int kNotEnteredRole = Qt::UserRole + 42;
// Scans under way: what they hold on to must not be taken out of the tree meanwhile.
const char* kScanning = "qh_scanning";

int generation(const QTreeWidget* tree) { return tree->property(kScanGeneration).toInt(); }

// The shelf folder a node belongs to: the folder holding its top-level node.
QString shelfOf(const QTreeWidget*, const QTreeWidgetItem* node, const QString& fallback)
{
    while (node && node->parent()) node = node->parent();
    const QString tag = Node::tag(node);
    const qsizetype slash = tag.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? tag.left(slash) : fallback;
}

using Works::Listed;

// What a scan carries from folder to folder; the scope is the shelf and the application folder as
// the file system resolves them (what a link leads to outside the one is not followed, outside the
// other not listed).
struct ScanState : Works::ListingScope {
    int gen = 0;
    bool draftKeyTaken = false;
    // Folders already entered, by device and inode: a link back up (书/a -> .) is not a new folder.
    std::set<std::pair<quint64, quint64>> entered;
    QList<MisencodedName> misencoded;
    // The setting "最后打开", read once for the whole scan (the settings file may be large).
    QString last;
};

// The node of a listed entry of the folder at path, not yet in the tree.
QTreeWidgetItem* makeNode(const Listed& entry, const QString& path, const QTreeWidgetItem* parent, bool misencodedAbove,
                          ScanState& state)
{
    const QString text = Works::nodeText(entry);
    const int image = Node::imageOf(Works::kindOf(entry.isDir, !parent));
    QString key;
    // Only one node may carry the draft box's key.
    if (!state.draftKeyTaken && text == Node::kDraftBox) {
        key = Node::kDraftKey;
        state.draftKeyTaken = true;
    }
    QTreeWidgetItem* item = Node::make(key, text, image, path + QLatin1Char('/') + text, entry.isDir ? image + 1 : 0,
                                       entry.isDir ? 0 : Node::ChapterSelected);
    // Its Tag is not where its file is until the name is written in UTF-8.
    if (misencodedAbove || entry.misencoded) Node::setMisencoded(item, true);
    if (entry.isDir) item->setData(0, kListedTimeRole, entry.stamp.mtimeNs);
    return item;
}

bool scanFolder(QTreeWidget* tree, const Config& config, const QString& path, const QByteArray& dirBytes,
                QTreeWidgetItem* parent, bool misencodedAbove, ScanState& state)
{
    const auto self = folderIdentity(dirBytes);
    if (!self || !state.entered.insert(*self).second) {
        if (parent) parent->setData(0, kNotEnteredRole, true);
        return true;
    }

    std::vector<Listed> listed = Works::listEntries(dirBytes, state);
    const std::vector<const Listed*> sorted = Works::inTreeOrder(Works::withoutLeftovers(listed));

    const QString& last = state.last;
    const QString prefix = parent ? Node::fullPath(parent) + QLatin1Char('\\') : QString();
    QList<QTreeWidgetItem*> items;
    struct Folder {
        QTreeWidgetItem* item;
        QByteArray bytes;
        bool misencoded;
    };
    QList<Folder> folders;
    QTreeWidgetItem* selected = nullptr;
    items.reserve(qsizetype(sorted.size()));
    auto* view = qobject_cast<TreeView*>(tree);
    const bool listing = view && view->listingHeard();
    QList<TreeView::ListedChapter> chapters;
    for (const Listed* sortedEntry : sorted) {
        const Listed& entry = *sortedEntry;
        const QString text = entry.isDir ? entry.name : chapterText(entry.name);
        QTreeWidgetItem* item = makeNode(entry, path, parent, misencodedAbove, state);
        const bool misencoded = Node::isMisencoded(item);
        if (entry.renamable) state.misencoded.append({dirBytes, entry.raw, entry.name});
        if (listing && !entry.isDir && !misencoded) {
            // The listing saw the chapter's own file only when the name is the chapter's file name.
            static const QString suffix = Node::chapterFile(QString());
            const bool same = entry.name.size() == text.size() + suffix.size() && entry.name.startsWith(text)
                              && entry.name.endsWith(suffix);
            chapters.append({item, entry.name, same ? entry.stamp : FileStamp{}});
        }
        items.append(item);
        if (entry.enter) folders.append({item, dirBytes + '/' + entry.raw, misencoded});
        else if (entry.isDir) item->setData(0, kNotEnteredRole, true);
        // When several nodes match, the last one added stays selected.
        if (!last.isEmpty() && prefix + text == last) selected = item;
    }
    if (listing && !items.isEmpty()) emit view->aboutToAddListed(path, items, chapters);
    if (parent) parent->addChildren(items);
    else tree->addTopLevelItems(items);
    if (selected) tree->setCurrentItem(selected);

    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (generation(tree) != state.gen) return false;

    for (const Folder& folder : folders) {
        if (!scanFolder(tree, config, Node::tag(folder.item), folder.bytes, folder.item, folder.misencoded, state))
            return false;
    }
    if (listing && !items.isEmpty()) emit view->folderScanned(parent);
    return true;
}
} // namespace

ShelfScan LoadShelfTree(QTreeWidget* tree, const Config& config, const QString& path, QTreeWidgetItem* parent)
{
    tree->setProperty(kScanning, tree->property(kScanning).toInt() + 1);
    const auto scanned = qScopeGuard([tree] { tree->setProperty(kScanning, tree->property(kScanning).toInt() - 1); });
    ScanState state;
    state.gen = generation(tree);
    if (!parent) {
        state.gen += 1;
        tree->setProperty(kScanGeneration, state.gen);
        tree->clear();
    }
    state.draftKeyTaken = parent && Node::findByKey(tree, Node::kDraftKey);
    const QByteArray bytes = QFile::encodeName(path);
    // A scan of one folder below the shelf (parent given) still stays inside that folder's shelf.
    state.shelfReal = resolvedPath(parent ? QFile::encodeName(shelfOf(tree, parent, path)) : bytes);
    ShelfScan result;
    state.appReal = resolvedPath(QFile::encodeName(config.folder().root()));
    if (state.shelfReal.isEmpty()) return result;
    state.last = config.lastOpened();
    result.complete = scanFolder(tree, config, path, bytes, parent, parent && Node::isMisencoded(parent), state);
    result.misencoded = std::move(state.misencoded);
    if (auto* view = qobject_cast<TreeView*>(tree)) emit view->scanEnded();
    return result;
}

namespace {
struct Relisting {
    QTreeWidget* tree;
    QString openPath;
    ScanState state;
    // Folders new since the scan, to be scanned once the listings are brought in line.
    QList<QTreeWidgetItem*> newFolders;
    bool changed = false;
};

// The open chapter's node, or a folder that holds it.
bool holdsOpen(const QTreeWidgetItem* item, const QString& openPath)
{
    return isAtOrBelow(openPath, Node::entryPath(item));
}

// What tells a node and a listed entry to be the same.
QString nodeKey(bool isDir, const QString& text, bool misencoded)
{
    return QString(QLatin1Char(isDir ? 'd' : 'c')) + QLatin1Char(misencoded ? 'm' : 'u') + text;
}

void bringInLine(Relisting& r, QTreeWidgetItem* folder, const QString& path)
{
    const std::vector<Listed> listed = Works::listEntries(QFile::encodeName(path), r.state);
    const std::vector<const Listed*> entries = Works::withoutLeftovers(listed);
    QHash<QString, QList<QTreeWidgetItem*>> children;
    for (int i = 0; i < folder->childCount(); ++i) {
        QTreeWidgetItem* child = folder->child(i);
        children[nodeKey(!Node::isChapter(child), child->text(0), Node::isMisencoded(child))].append(child);
    }
    QHash<const Listed*, QTreeWidgetItem*> kept;
    bool anyNew = false;
    for (const Listed* e : entries) {
        const auto it = children.find(nodeKey(e->isDir, Works::nodeText(*e), e->misencoded));
        if (it != children.end() && !it->isEmpty()) {
            QTreeWidgetItem* node = it->takeFirst();
            Node::setListed(node);
            kept.insert(e, node);
        } else {
            anyNew = true;
        }
    }
    for (const QList<QTreeWidgetItem*>& gone : std::as_const(children))
        for (QTreeWidgetItem* child : gone) {
            // The open chapter stays in view while it is open: its text is still saved there. A
            // node made here may have no file yet.
            if (holdsOpen(child, r.openPath) || Node::isUnlisted(child)) continue;
            delete child;
            r.changed = true;
        }
    if (!anyNew) return;
    // New entries go where a scan would put them, after the node listed before them.
    QTreeWidgetItem* previous = nullptr;
    for (const Listed* e : Works::inTreeOrder(entries)) {
        if (QTreeWidgetItem* node = kept.value(e)) {
            previous = node;
            continue;
        }
        QTreeWidgetItem* item = makeNode(*e, path, folder, false, r.state);
        folder->insertChild(previous ? folder->indexOfChild(previous) + 1 : 0, item);
        previous = item;
        r.changed = true;
        if (!e->isDir) continue;
        // A link might lead to a folder shown already; it waits for the next scan of the shelf.
        if (e->enter && !e->link) r.newFolders.append(item);
        else item->setData(0, kNotEnteredRole, true);
    }
}

void relistFolder(Relisting& r, QTreeWidgetItem* folder)
{
    // A name in code page 936 (its Tag does not reach it) or a folder the scan did not enter.
    if (Node::isMisencoded(folder) || folder->data(0, kNotEnteredRole).toBool()) return;
    const QString path = Node::tag(folder);
    // Taken before the listing: a change in between shows at the next look.
    const FileStamp now = stampOf(path);
    if (!now.exists) return;
    const QVariant seen = folder->data(0, kListedTimeRole);
    if (!seen.isValid() || seen.toLongLong() != now.mtimeNs) {
        bringInLine(r, folder, path);
        folder->setData(0, kListedTimeRole, now.mtimeNs);
    }
    for (int i = 0; i < folder->childCount(); ++i) {
        QTreeWidgetItem* child = folder->child(i);
        if (!Node::isChapter(child) && !r.newFolders.contains(child)) relistFolder(r, child);
    }
}
} // namespace

bool RelistChangedFolders(QTreeWidget* tree, const Config& config, const QString& openPath)
{
    // A scan holds on to nodes it has yet to enter; a label edit to its node.
    if (tree->property(kScanning).toInt() > 0) return false;
    if (auto* view = qobject_cast<TreeView*>(tree); view && view->isEditingLabel()) return false;
    Relisting r{tree, openPath, {}, {}, false};
    r.state.gen = generation(tree);
    r.state.draftKeyTaken = Node::findByKey(tree, Node::kDraftKey);
    r.state.appReal = resolvedPath(QFile::encodeName(config.folder().root()));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* book = tree->topLevelItem(i);
        if (Node::isChapter(book)) continue;
        r.state.shelfReal = resolvedPath(QFile::encodeName(shelfOf(tree, book, QString())));
        if (!r.state.shelfReal.isEmpty()) relistFolder(r, book);
    }
    for (QTreeWidgetItem* folder : std::as_const(r.newFolders)) {
        // A scan of the whole shelf (let in by the one before) took the tree over.
        if (generation(tree) != r.state.gen) break;
        LoadShelfTree(tree, config, Node::tag(folder), folder);
    }
    return r.changed;
}

namespace {
// A path of bytes as the author reads it: each name as UTF-8 or else as code page 936.
QString decodedPath(const QByteArray& path)
{
    QStringList parts;
    for (const QByteArray& part : path.split('/')) {
        bool misencoded = false;
        parts << Works::nameText(part, &misencoded);
    }
    return parts.join(QLatin1Char('/'));
}
} // namespace

Utf8Renaming renameToUtf8(const QList<MisencodedName>& names)
{
    Utf8Renaming done;
    // Contents before their folders: a folder's new name would change the paths below it.
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        const QByteArray from = it->folder + '/' + it->raw;
        const QByteArray to = it->folder + '/' + it->name.toUtf8();
        const QString shown = shownPath(decodedPath(from));
        // Never over an entry that has the name already: both stay, the author decides.
        const int err = renameBytesWithoutReplacing(from, to);
        if (err == 0) done.renamed << shown;
        else if (err == EEXIST) done.leftAlone << shown;
        else done.failed << QStringLiteral("%1：%2").arg(shown, errorReason(err));
    }
    return done;
}

namespace {
// Section of config.ini that remembers the code page 936 names the author kept.
const QString kKeptNamesSection = QStringLiteral("GBK名称");

// Renames names and tells the author what could not be renamed (and, asked for, what was).
Utf8Renaming renameAndReport(const QList<MisencodedName>& names, Prompts& prompts, QWidget* dialogParent,
                             bool reportSuccess)
{
    const Utf8Renaming done = renameToUtf8(names);
    QStringList report;
    if (!done.leftAlone.isEmpty())
        report << QStringLiteral("以下名称的 UTF-8 写法已经存在，没有改名（两个都保留着，请自己决定留哪个）：\r\n%1")
                      .arg(done.leftAlone.join(QStringLiteral("\r\n")));
    if (!done.failed.isEmpty())
        report << QStringLiteral("以下名称无法改名：\r\n%1").arg(done.failed.join(QStringLiteral("\r\n")));
    if (!report.isEmpty() || reportSuccess)
        prompts.message(
            dialogParent,
            QStringLiteral("已改名 %1 个。").arg(done.renamed.size())
                + (report.isEmpty() ? QString() : QStringLiteral("\r\n") + report.join(QStringLiteral("\r\n\r\n"))),
            MsgIcon::Information);
    return done;
}
} // namespace

KeptMisencodedNames::KeptMisencodedNames(const Config& config)
    : m_config(config), m_root(QFile::encodeName(config.folder().root()))
{
    if (!m_root.endsWith('/')) m_root += '/';
}

QString KeptMisencodedNames::keyOf(const MisencodedName& name) const
{
    // The place in the application folder, so a copy of the folder elsewhere keeps the choice; a
    // digest, because the name's bytes are no text the settings file could hold.
    QByteArray place = name.folder + '/' + name.raw;
    if (place.startsWith(m_root)) place = place.mid(m_root.size());
    return QString::fromLatin1(QCryptographicHash::hash(place, QCryptographicHash::Sha1).toHex());
}

bool KeptMisencodedNames::contains(const MisencodedName& name) const
{
    return !m_config.readIn(kKeptNamesSection, keyOf(name)).isEmpty();
}

void KeptMisencodedNames::keep(const MisencodedName& name) const
{
    // The value only tells a reader of the file which name it is.
    m_config.writeIn(kKeptNamesSection, keyOf(name), name.name);
}

void KeptMisencodedNames::forget(const MisencodedName& name) const
{
    if (contains(name)) m_config.writeIn(kKeptNamesSection, keyOf(name), QString());
}

void LoadShelfOfferingUtf8(QTreeWidget* tree, const Config& config, const QString& path, Prompts& prompts,
                           QWidget* dialogParent)
{
    const ShelfScan scan = LoadShelfTree(tree, config, path);
    if (!scan.complete || scan.misencoded.isEmpty()) return;
    const KeptMisencodedNames kept(config);
    const auto offered = std::find_if(scan.misencoded.cbegin(), scan.misencoded.cend(),
                                      [&kept](const MisencodedName& n) { return !kept.contains(n); });
    if (offered == scan.misencoded.cend()) return;
    const QString question =
        QStringLiteral("书架里有 %1 个名称是 GBK（代码页 936）编码的，例如“%2”，多半来自 Windows 上打包的压缩文件。\r\n"
                       "树中按 GBK 显示了它们，但在改名之前不能打开。\r\n\r\n"
                       "要把这些名称改成同样文字的 UTF-8 名称吗？\r\n"
                       "保留原名时不再询问；以后可以在树中右键选“改成 UTF-8 名称”。")
            .arg(scan.misencoded.size())
            .arg(offered->name);
    // No access letters and keeping as the default: keys typed as the program appears answer nothing
    // that renames folders other programs may rely on.
    const QStringList buttons = {QStringLiteral("改成 UTF-8 名称"), QStringLiteral("保留原名")};
    if (prompts.choose(dialogParent, question, buttons, 1, 1, MsgIcon::Question) != 0) {
        for (const MisencodedName& n : scan.misencoded) kept.keep(n);
        return;
    }
    const Utf8Renaming done = renameAndReport(scan.misencoded, prompts, dialogParent, false);
    // Once per scan: the new scan shows the new names and asks nothing.
    if (!done.renamed.isEmpty()) LoadShelfTree(tree, config, path);
}

void RenameMisencodedOnShelf(QTreeWidget* tree, const Config& config, const QString& path, Prompts& prompts,
                             QWidget* dialogParent)
{
    // Scanned afresh: the tree may be older than the folders.
    const ShelfScan scan = LoadShelfTree(tree, config, path);
    if (!scan.complete) return;
    if (scan.misencoded.isEmpty()) {
        prompts.message(dialogParent, QStringLiteral("这个书架里没有 GBK 编码的名称。"), MsgIcon::Information);
        return;
    }
    const Utf8Renaming done = renameAndReport(scan.misencoded, prompts, dialogParent, true);
    const KeptMisencodedNames kept(config);
    for (const MisencodedName& n : scan.misencoded) kept.forget(n);
    if (!done.renamed.isEmpty()) LoadShelfTree(tree, config, path);
}

bool HasMisencodedNode(const QTreeWidget* tree)
{
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        if (Node::isMisencoded(*it)) return true;
    return false;
}
