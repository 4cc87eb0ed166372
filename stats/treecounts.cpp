#include "stats/treecounts.h"

#include "editor/wordcount.h"
#include "stats/zifigure.h"
#include "toolkit/chapterfile.h"
#include "toolkit/files.h"
#include "toolkit/renamedpath.h"
#include "works/node.h"
#include "works/treeview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <utility>

namespace {
// Results go to the window in batches this big or this often, so the figures fill in as they come.
constexpr int kBatch = 2000;
constexpr int kBatchMs = 100;
constexpr int kSettleMs = 30;
// While a pass runs, books and volumes are summed again at most this often.
constexpr int kInterimSumMs = 300;

void add(ZiCounts& sum, ZiCounts c)
{
    sum.zi += c.zi;
    sum.hanzi += c.hanzi;
}
} // namespace

TreeCounts::TreeCounts(QTreeWidget* tree, StatsDb* db, QObject* parent)
    : QObject(parent), m_tree(tree), m_shelf(tree), m_db(db)
{
    QAbstractItemModel* model = tree->model();
    auto dirty = [this] {
        m_mapDirty = true;
        m_pruneFigures = true;
        // The nodes the listed chapters were on may be gone.
        m_pending.clear();
        m_deferred.clear();
        m_scanComplete = false;
        scheduleSum();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, &TreeCounts::rowsInserted);
    connect(model, &QAbstractItemModel::rowsRemoved, this, dirty);
    // Asked of the model, not the tree: the model resets itself while the tree is being destroyed.
    connect(model, &QAbstractItemModel::modelReset, this, [this, dirty, model] {
        dirty();
        // A tree emptied for a scan: the scan's nodes fill the map as they come.
        if (model->rowCount() == 0) {
            m_items.clear();
            // As many figures as before are on their way: room for them at once.
            const qsizetype figures = m_figures.size();
            m_figures.clear();
            m_figures.reserve(figures);
            m_listed.clear();
            m_mapDirty = false;
            m_frames.clear();
            m_deferred.clear();
            m_scanComplete = true;
            m_scanSummed = false;
        }
    });
    m_sumTimer = new QTimer(this);
    m_sumTimer->setSingleShot(true);
    // Waits out bursts of new rows (a scan lets events run once per folder) before summing.
    m_sumTimer->setInterval(kSettleMs);
    connect(m_sumTimer, &QTimer::timeout, this, &TreeCounts::sumAll);
    if (m_db) {
        // Started with the program, if it was.
        m_read = CacheRead::takeEarly(m_db->filePath());
        if (m_db->isPaused()) m_read.reset();
        else if (!m_read) m_read = std::make_unique<CacheRead>(m_db->filePath());
    }
    if (auto* view = qobject_cast<TreeView*>(tree)) {
        view->setFigureWriter(this);
        connect(view, &TreeView::aboutToAddListed, this, &TreeCounts::listed);
        // Every figure is in the moment a scan ends, unless files changed since they were counted.
        connect(view, &TreeView::folderScanned, this, &TreeCounts::folderScanned);
        connect(view, &TreeView::scanEnded, this, [this] {
            if (std::exchange(m_scanSummed, false) && m_scanComplete && m_pending.isEmpty()) {
                // Every node's sum was made as its folder was done.
                m_sumTimer->stop();
                m_sinceSum.start();
                redrawAll();
                emit totalsChanged();
            } else {
                sumAll();
            }
            // Told from the event loop, as after a pass: the scan's caller is still on its way.
            if (!isCounting()) QMetaObject::invokeMethod(this, &TreeCounts::filled, Qt::QueuedConnection);
        });
    }
}

QString TreeCounts::figureText(const Works::Entry& entry) const
{
    const std::optional<ZiCounts> c = figureOf(&entry);
    return c ? shortFigure(c->of(m_hanziOnly)) : QString();
}

QString TreeCounts::figureTip(const Works::Entry& entry) const
{
    const std::optional<ZiCounts> c = figureOf(&entry);
    return c ? QStringLiteral("%1 字").arg(exactFigure(c->of(m_hanziOnly))) : QString();
}

TreeCounts::~TreeCounts()
{
    m_read.reset();
    stopWorker();
    if (auto* view = qobject_cast<TreeView*>(m_tree.data()); view && view->figureWriter() == this)
        view->setFigureWriter(nullptr);
}

void TreeCounts::setHanziOnly(bool on)
{
    if (m_hanziOnly == on) return;
    m_hanziOnly = on;
    // Only the way figures are written changes.
    redrawAll();
    emit totalsChanged();
}

std::optional<ZiCounts> TreeCounts::countsOf(const Works::Entry& entry) const { return figureOf(&entry); }

QString TreeCounts::keyOf(const Entry* entry)
{
    // A chapter by its Tag, which names its file (Works::chapterFile) and is read without making a
    // string, for the sums read every chapter's figure; a book or volume by its folder with a "/"
    // after it, which no chapter's Tag ends in. A name in code page 936 reads as the UTF-8 name
    // beside it may: its figures are kept apart.
    QString key = entry->tag();
    if (!entry->isChapter()) key += QLatin1Char('/');
    return entry->isMisencoded() ? QChar(u'\0') + key : key;
}

std::optional<ZiCounts> TreeCounts::countsOfChapter(const QString& path) const
{
    const qsizetype suffix = Works::chapterFile(QString()).size();
    const auto it = m_figures.constFind(path.left(path.size() - suffix));
    return it == m_figures.cend() ? std::nullopt : std::optional<ZiCounts>(*it);
}

std::optional<ZiCounts> TreeCounts::figureOf(const Entry* entry) const
{
    const auto it = m_figures.constFind(keyOf(entry));
    return it == m_figures.cend() ? std::nullopt : std::optional<ZiCounts>(*it);
}

void TreeCounts::setFigure(const Entry* entry, ZiCounts counts) { m_figures.insert(keyOf(entry), counts); }

void TreeCounts::clearFigure(const Entry* entry) { m_figures.remove(keyOf(entry)); }

void TreeCounts::redrawAll()
{
    if (m_tree) m_tree->viewport()->update();
}

void TreeCounts::stopWorker() { m_pass.stop(); }

void TreeCounts::rebuildMap()
{
    if (!m_mapDirty) {
        // What scans listed joins the map when it is first needed: most scans need none of it.
        if (m_listed.isEmpty()) return;
        qsizetype n = m_items.size();
        for (const auto& folder : std::as_const(m_listed)) n += folder.size();
        m_items.reserve(n);
        for (const auto& folder : std::as_const(m_listed))
            for (const TreeView::ListedChapter& c : folder)
                if (const Entry* e = Node::entry(c.item)) m_items.insert(e->filePath(), e);
        m_listed.clear();
        return;
    }
    m_listed.clear();
    m_items.clear();
    const std::function<void(const Entry&)> walk = [&](const Entry& entry) {
        for (int i = 0; i < entry.entryCount(); ++i) {
            const Entry* e = entry.entryAt(i);
            if (!e) continue;
            if (!e->isChapter()) walk(*e);
            else if (!e->isMisencoded()) m_items.insert(e->filePath(), e);
        }
    };
    walk(m_shelf);
    m_mapDirty = false;
}

const Works::Entry* TreeCounts::entryFor(const QString& path)
{
    rebuildMap();
    return m_items.value(path);
}

void TreeCounts::rescan()
{
    rebuildMap();
    startPass(m_items.keys());
}

bool TreeCounts::takeCache(bool wait)
{
    if (m_cacheRead) return true;
    if (!wait && m_read && !m_read->isDone()) return false;
    m_cacheRead = true;
    if (m_read) {
        bool damaged = false;
        m_cache = m_read->take(&damaged);
        m_read.reset();
        // A figure for about every chapter the cache knows, and their folders.
        m_figures.reserve(qMax(m_figures.size(), m_cache.size() + m_cache.size() / 8));
        if (damaged && m_db) m_db->damageFound();
    }
    return true;
}

void TreeCounts::listed(const QString& folder, const QList<QTreeWidgetItem*>& items,
                        const QList<TreeView::ListedChapter>& chapters)
{
    m_announced = Node::entry(items.constFirst());
    m_announcedCount = int(items.size());
    ScanFrame& frame = m_frames.emplace_back();
    frame.first = m_announced;
    if (chapters.isEmpty()) return;
    if (!m_mapDirty) m_listed.append(chapters);
    if (!takeCache(false)) {
        m_pending.append({folder, chapters});
        frame.pending = true;
        return;
    }
    if (!m_pending.isEmpty()) flushPending();
    // Not in the tree yet: no model hears of these.
    if (!figuresFromCache(folder, chapters)) m_scanComplete = false;
}

void TreeCounts::flushPending()
{
    for (const auto& [f, c] : std::exchange(m_pending, {}))
        if (!figuresFromCache(f, c)) m_scanComplete = false;
    for (const Entry* folder : std::exchange(m_deferred, {})) sumOfChildren(folder);
}

void TreeCounts::sumOfChildren(const Entry* folder)
{
    ZiCounts sum;
    bool any = false;
    const Entry& holder = folder ? *folder : m_shelf;
    const int count = holder.entryCount();
    for (int i = 0; i < count; ++i) {
        const Entry* child = holder.entryAt(i);
        if (!child) continue;
        if (const std::optional<ZiCounts> c = figureOf(child)) {
            add(sum, *c);
            any = true;
        } else if (child->isChapter()) {
            if (!child->isMisencoded()) m_scanComplete = false;
        } else if (child->entryCount() == 0) {
            setFigure(child, {});
            any = true;
        }
    }
    if (!folder) return;
    if (any) setFigure(folder, sum);
    else clearFigure(folder);
}

void TreeCounts::folderScanned(QTreeWidgetItem* node)
{
    if (m_frames.empty()) {
        m_scanComplete = false;
        return;
    }
    ScanFrame frame = std::move(m_frames.back());
    m_frames.pop_back();
    const Entry* folder = Node::entry(node);
    if ((node && !folder) || frame.first != (folder ? folder : &m_shelf)->entryAt(0)) {
        m_scanComplete = false;
        return;
    }
    if (!m_scanComplete) return;
    if (!m_pending.isEmpty() && takeCache(false)) flushPending();
    if (!m_pending.isEmpty()) {
        // Summed once the cache is in; the whole tree is walked if it comes after the scan.
        if (folder) m_deferred.append(folder);
        return;
    }
    sumOfChildren(folder);
    // The top level is summed when the scan ends, unless its chapters waited for the cache.
    if (!folder) {
        if (frame.pending) m_scanComplete = false;
        else m_scanSummed = true;
    }
}

bool TreeCounts::figuresFromCache(const QString& folder, const QList<TreeView::ListedChapter>& chapters)
{
    const CountCache::Folder* cached = m_cache.folder(folder);
    // The open chapter's live count knows better than its file.
    const bool openHere = m_openKnown && m_openPath != folder && isAtOrBelow(m_openPath, folder);
    bool all = true;
    for (const TreeView::ListedChapter& c : chapters) {
        ZiCounts counts;
        if (openHere && m_openPath.size() == folder.size() + 1 + c.name.size() && m_openPath.endsWith(c.name)) {
            counts = m_openCounts;
        } else {
            const CachedCount* hit = cached && c.stamp.exists ? cached->find(c.name) : nullptr;
            if (!hit || hit->size != c.stamp.size || hit->mtimeNs != c.stamp.mtimeNs) {
                all = false;
                continue;
            }
            counts = {hit->zi, hit->hanzi};
        }
        m_figures.insert(Node::tag(c.item), counts);
    }
    return all;
}

void TreeCounts::rowsInserted(const QModelIndex& parent, int first, int last)
{
    const bool announced =
        m_announcedCount == last - first + 1
        && Node::entry(m_tree->itemFromIndex(m_tree->model()->index(first, 0, parent))) == m_announced;
    m_announced = nullptr;
    m_announcedCount = 0;
    if (!announced) {
        m_mapDirty = true;
        m_scanComplete = false;
    }
    scheduleSum();
}

void TreeCounts::startPass(QStringList paths)
{
    stopWorker();
    takeCache(true);
    std::vector<std::pair<QString, std::optional<CachedCount>>> work;
    work.reserve(size_t(paths.size()));
    for (QString& p : paths) {
        std::optional<CachedCount> cached = m_cache.value(p);
        work.emplace_back(std::move(p), cached);
    }
    m_pass.start(
        QThreadPool::globalInstance(), 1,
        [owner = this, work = std::move(work)](JobRun& run) {
            QList<Result> batch;
            QElapsedTimer since;
            since.start();
            auto post = [&] {
                run.deliver([owner, batch] { owner->apply(batch); });
                batch.clear();
                since.restart();
            };
            for (const auto& [path, cached] : work) {
                if (run.stopped()) return;
                Result r;
                r.path = path;
                // Taken before the read: a write in between shows as a change at the next look.
                const FileStamp stamp = stampOf(path);
                if (!stamp.exists) {
                    r.count = CachedCount{}; // a chapter with no file yet holds nothing
                } else if (cached && cached->size == stamp.size && cached->mtimeNs == stamp.mtimeNs) {
                    r.count = *cached;
                } else if (const std::optional<DecodedText> chapter = ChapterFile::read(path)) {
                    const QString& text = chapter->text;
                    r.count = CachedCount{stamp.size, stamp.mtimeNs, countZi(text, false), countZi(text, true)};
                    r.fresh = true;
                } else {
                    r.count = CachedCount{}; // unreadable: shown as nothing, tried again at the next pass
                }
                batch.append(std::move(r));
                if (batch.size() >= kBatch || since.elapsed() >= kBatchMs) post();
            }
            if (!batch.isEmpty()) post();
        },
        [this] {
            sumAll();
            emit filled();
        });
}

void TreeCounts::apply(const QList<Result>& results)
{
    QList<QPair<QString, CachedCount>> learned;
    bool changed = false;
    for (const Result& r : results) {
        if (r.fresh) learned.append({r.path, r.count});
        if (r.count.size >= 0) m_cache.insert(r.path, r.count);
        // The open chapter's live count knows better than its file.
        if (m_openKnown && r.path == m_openPath) continue;
        const Entry* chapter = entryFor(r.path);
        if (!chapter) continue;
        const ZiCounts counts{r.count.zi, r.count.hanzi};
        if (figureOf(chapter) == counts) continue;
        setFigure(chapter, counts);
        changed = true;
    }
    if (m_db) m_db->storeCounts(learned);
    // A pass that finds what the tree already shows (the cache was right) sums once, at its end.
    if (!changed) return;
    if (!m_sinceSum.isValid() || m_sinceSum.elapsed() >= kInterimSumMs) {
        sumAll();
    } else {
        redrawAll();
    }
}

ZiCounts TreeCounts::sumBelow(const Entry* entry, bool* known, QList<const Entry*>* unknown)
{
    if (entry->isChapter()) {
        const std::optional<ZiCounts> c = figureOf(entry);
        if (!c) {
            if (!entry->isMisencoded()) unknown->append(entry);
            return {};
        }
        *known = true;
        return *c;
    }
    ZiCounts sum;
    bool any = false;
    const int count = entry->entryCount();
    for (int i = 0; i < count; ++i)
        if (const Entry* below = entry->entryAt(i)) add(sum, sumBelow(below, &any, unknown));
    // An empty book or volume holds nothing yet: 0.
    if (any || count == 0) {
        setFigure(entry, sum);
        *known = true;
    } else {
        clearFigure(entry);
    }
    return sum;
}

void TreeCounts::sumAll()
{
    m_sumTimer->stop();
    m_sinceSum.start();
    if (!m_tree) return;
    if (std::exchange(m_pruneFigures, false)) pruneFigures();
    QList<const Entry*> unknown;
    if (!m_pending.isEmpty()) {
        takeCache(true);
        flushPending();
    }
    if (const Entry* open = m_openKnown ? entryFor(m_openPath) : nullptr) setFigure(open, m_openCounts);
    for (int i = 0; i < m_shelf.entryCount(); ++i) {
        bool known = false;
        if (const Entry* top = m_shelf.entryAt(i)) sumBelow(top, &known, &unknown);
    }
    redrawAll();
    emit totalsChanged();
    // Chapters added since the last pass (a scan's, a new one) get theirs.
    if (!unknown.isEmpty() && !isCounting()) {
        QStringList paths;
        paths.reserve(unknown.size());
        for (const Entry* chapter : std::as_const(unknown)) paths.append(chapter->filePath());
        startPass(paths);
    }
}

void TreeCounts::scheduleSum() { m_sumTimer->start(); }

void TreeCounts::pruneFigures()
{
    QHash<QString, ZiCounts> kept;
    kept.reserve(m_figures.size());
    const std::function<void(const Entry&)> walk = [&](const Entry& entry) {
        for (int i = 0; i < entry.entryCount(); ++i) {
            const Entry* e = entry.entryAt(i);
            if (!e) continue;
            const QString key = keyOf(e);
            if (const auto it = m_figures.constFind(key); it != m_figures.cend()) kept.insert(key, *it);
            if (!e->isChapter()) walk(*e);
        }
    };
    walk(m_shelf);
    m_figures.swap(kept);
}

void TreeCounts::figuresRenamed(const QString& oldPath, const QString& newPath, bool isChapter)
{
    if (isChapter) {
        // From the chapter's file to its Tag; a folder of the same name beside it stays as it is.
        const qsizetype suffix = Works::chapterFile(QString()).size();
        const auto it = m_figures.constFind(oldPath.left(oldPath.size() - suffix));
        if (it == m_figures.cend()) return;
        const ZiCounts counts = *it;
        m_figures.erase(it);
        m_figures.insert(newPath.left(newPath.size() - suffix), counts);
        return;
    }
    // The folder's own key and every key below it; a chapter of the folder's name beside it stays.
    const QString from = QDir::cleanPath(oldPath) + QLatin1Char('/');
    const QString to = QDir::cleanPath(newPath) + QLatin1Char('/');
    QHash<QString, ZiCounts> renamed;
    renamed.reserve(m_figures.size());
    for (auto it = m_figures.cbegin(); it != m_figures.cend(); ++it)
        renamed.insert(it.key().startsWith(from) ? to + it.key().mid(from.size()) : it.key(), it.value());
    m_figures.swap(renamed);
}

void TreeCounts::setAndSumUp(const Entry* chapter, ZiCounts counts)
{
    // Only the rows whose written figure changes are drawn again: most keystrokes in a long
    // chapter change no figure the tree shows ("1.7万" stays), and none repaints the whole tree.
    QList<std::pair<const Entry*, QString>> rows;
    for (const Entry* e = chapter; e; e = e->above()) rows.append({e, figureText(*e)});
    setFigure(chapter, counts);
    for (const Entry* folder = chapter->above(); folder; folder = folder->above()) {
        ZiCounts sum;
        for (int i = 0; i < folder->entryCount(); ++i)
            if (const Entry* e = folder->entryAt(i))
                if (const auto c = figureOf(e)) add(sum, *c);
        setFigure(folder, sum);
    }
    auto* view = qobject_cast<TreeView*>(m_tree.data());
    for (const auto& [row, before] : std::as_const(rows))
        if (view && figureText(*row) != before) view->redrawFigure(*row);
    emit totalsChanged();
}

void TreeCounts::setOpenChapter(const QString& path, ZiCounts counts)
{
    m_openPath = path;
    m_openCounts = counts;
    m_openKnown = !path.isEmpty();
    if (!m_openKnown) return;
    const Entry* chapter = entryFor(path);
    if (!chapter) return;
    const std::optional<ZiCounts> shown = figureOf(chapter);
    if (shown && *shown == counts) return;
    setAndSumUp(chapter, counts);
}

void TreeCounts::chapterWritten(const QString& path, ZiCounts counts)
{
    const FileStamp stamp = stampOf(path);
    if (stamp.exists) {
        const CachedCount c{stamp.size, stamp.mtimeNs, counts.zi, counts.hanzi};
        m_cache.insert(path, c);
        if (m_db) m_db->storeCounts({{path, c}});
    }
    if (path == m_openPath) m_openCounts = counts;
    if (const Entry* chapter = entryFor(path)) setAndSumUp(chapter, counts);
}

void TreeCounts::chapterMoved(const QString& oldPath, const QString& newPath)
{
    if (m_openPath == oldPath) m_openPath = newPath;
}

void TreeCounts::entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter)
{
    if (m_db) m_db->renameEntry(oldPath, newPath, isChapter);
    if (isChapter) m_cache.renameChapter(oldPath, newPath);
    else m_cache.renameFolder(oldPath, newPath);
    // The entries keep their figures under their new names.
    figuresRenamed(oldPath, newPath, isChapter);
    m_mapDirty = true;
    scheduleSum();
}

void TreeCounts::entryDeleted(const QString& path, bool isChapter)
{
    if (m_db) m_db->deleteEntry(path, isChapter);
    if (isChapter) m_cache.removeChapter(path);
    else m_cache.removeFolder(path);
    if (isAtOrBelow(m_openPath, path)) m_openKnown = false;
    m_mapDirty = true;
    m_pruneFigures = true;
    scheduleSum();
}
