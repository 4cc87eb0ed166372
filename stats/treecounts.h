#pragma once
// The 字数 of every entry of the works the tree shows: chapters from the cache when their file's size
// and time match it, the rest counted on a worker thread; volumes and books as the sum of what they
// hold; the open chapter from the live count. The figures are kept here, by the entry's identity (a
// chapter's file, a folder), and the entries are read as Works::Entry: the tree is lent to hear of
// its changes and to show the figures beside the names (as their FigureWriter), never read. Nothing
// here holds input back. A counting pass is one job on the global pool (a StoppableJob) whose
// results come back as queued calls, in batches.
#include "stats/countcache.h"
#include "stats/livecount.h"
#include "stats/statsdb.h"
#include "toolkit/stoppablejob.h"
#include "works/treeview.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

class QTreeWidget;
class QModelIndex;
class QTreeWidgetItem;
class QTimer;

class TreeCounts : public QObject, public FigureWriter {
    Q_OBJECT
public:
    // db may be null or paused: every chapter is then counted from its file.
    TreeCounts(QTreeWidget* tree, StatsDb* db, QObject* parent = nullptr);
    ~TreeCounts() override;

    void setHanziOnly(bool on);
    bool hanziOnly() const { return m_hanziOnly; }

    // When files may have changed elsewhere: every chapter's figure again, a file whose size or
    // time differs from what was counted being counted again. After a scan the new nodes get theirs
    // without being asked.
    void rescan();
    // The worker is counting.
    bool isCounting() const { return m_pass.isRunning(); }

    // The open chapter's count as typed.
    void setOpenChapter(const QString& path, ZiCounts counts);
    // A chapter's file was written with this count: the cache learns its new size and time.
    void chapterWritten(const QString& path, ZiCounts counts);
    void chapterMoved(const QString& oldPath, const QString& newPath);
    void entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter);
    void entryDeleted(const QString& path, bool isChapter);

    // An entry's counts (the sum below it for a book or volume); nullopt until known.
    std::optional<ZiCounts> countsOf(const Works::Entry& entry) const;
    // The counts of the chapter whose file is path; nullopt until known.
    std::optional<ZiCounts> countsOfChapter(const QString& path) const;

    // The figure beside an entry: its count in short (1.2万), and exactly in its tooltip.
    QString figureText(const Works::Entry& entry) const override;
    QString figureTip(const Works::Entry& entry) const override;

signals:
    // The worker finished a pass.
    void filled();
    // Figures changed (books' totals with them).
    void totalsChanged();

private:
    struct Job;
    struct Result {
        QString path;
        CachedCount count;
        bool fresh = false; // counted now, not taken from the cache
    };
    using Entry = Works::Entry;
    // Where an entry's figure is kept.
    static QString keyOf(const Entry* entry);
    std::optional<ZiCounts> figureOf(const Entry* entry) const;
    void setFigure(const Entry* entry, ZiCounts counts);
    void clearFigure(const Entry* entry);
    void stopWorker();
    // Counts the chapters at these paths on the worker.
    void startPass(QStringList paths);
    void apply(const QList<Result>& results);
    const Entry* entryFor(const QString& path);
    void rebuildMap();
    // The cache read at start, once it is in (waiting for it when wait).
    bool takeCache(bool wait);
    // A scan's nodes of one folder, before they join the tree.
    void listed(const QString& folder, const QList<QTreeWidgetItem*>& items,
                const QList<TreeView::ListedChapter>& chapters);
    // A folder a scan listed and has not finished: its first entry, to match the folder when it is
    // done, and whether its chapters were listed before the cache was in.
    struct ScanFrame {
        const Entry* first = nullptr;
        bool pending = false;
    };
    // The chapters' figures from the cache where their files are as they were counted; false when
    // a chapter was left without one.
    bool figuresFromCache(const QString& folder, const QList<TreeView::ListedChapter>& chapters);
    void folderScanned(QTreeWidgetItem* node);
    // The cache is in: the figures of chapters listed before it, then the sums of the folders done
    // meanwhile.
    void flushPending();
    // A folder's sum from its children's figures (null: the top level, which has no sum; its
    // empty books get 0).
    void sumOfChildren(const Entry* folder);
    void rowsInserted(const QModelIndex& parent, int first, int last);
    void sumAll();
    // Sums the item's subtree; writes figures where they changed. Chapters with no figure yet are
    // added to unknown.
    ZiCounts sumBelow(const Entry* entry, bool* known, QList<const Entry*>* unknown);
    // Gives a chapter its counts, sums the books and volumes above it again and draws the rows
    // whose figure changed.
    void setAndSumUp(const Entry* chapter, ZiCounts counts);
    void scheduleSum();
    // Drops the figures of entries the tree no longer holds.
    void pruneFigures();
    // The figures of the entry at oldPath (and of what lies below a folder) are kept under newPath.
    void figuresRenamed(const QString& oldPath, const QString& newPath, bool isChapter);
    void redrawAll();

    QPointer<QTreeWidget> m_tree;
    // The works the tree shows.
    Node::ShelfEntry m_shelf;
    // Every figure known, by keyOf.
    QHash<QString, ZiCounts> m_figures;
    QElapsedTimer m_sinceSum;
    StatsDb* m_db;
    bool m_hanziOnly = false;
    QHash<QString, const Entry*> m_items;
    // What each file held when last counted; read from the database once.
    CountCache m_cache;
    bool m_cacheRead = false;
    // At start the cache is read while the shelf is being scanned.
    std::unique_ptr<CacheRead> m_read;
    // Chapters a scan listed before the cache was in, with what the listing saw of their files.
    // (Kept folder by folder: the scan's lists are shared, not copied.)
    QList<std::pair<QString, QList<TreeView::ListedChapter>>> m_pending;
    // Chapters scans listed that are not in m_items yet.
    QList<QList<TreeView::ListedChapter>> m_listed;
    // The entries a scan is adding: the map learns of them from the scan.
    const Entry* m_announced = nullptr;
    // Sums made folder by folder as a scan of the whole tree goes: while every chapter had its
    // figure at listing, the scan's end needs no walk over the tree.
    std::vector<ScanFrame> m_frames;
    // Folders done before the cache was in, children first.
    QList<const Entry*> m_deferred;
    bool m_scanComplete = true;
    bool m_scanSummed = false;
    int m_announcedCount = 0;
    bool m_mapDirty = true;
    bool m_pruneFigures = false;
    QString m_openPath;
    ZiCounts m_openCounts;
    bool m_openKnown = false;
    QTimer* m_sumTimer = nullptr;
    // Last, so it goes first: the counting pass is stopped before the rest of this goes.
    StoppableJob m_pass{this};
};
