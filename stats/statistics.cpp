/*
 * Connects the window's text box and tree to the statistics store. It builds StatsDb at
 * root/stats.db, a WritingLog over it, a LiveCount on the document, TreeCounts on the tree, and
 * two timers. Each changeStep takes the live change and, unless it belongs to a program change,
 * logs it against the open file's book; it then arms a one-shot refresh that pushes the live total
 * into the tree. Undo-stack positions are tracked so that undoing or redoing a program step is not
 * logged either. The repeating flush timer and the destructor write book totals and the log to the
 * database.
 */
#include "stats/statistics.h"

#include "stats/daysfile.h"
#include "stats/zifigure.h"
#include "toolkit/renamedpath.h"
#include "works/chapters.h"
#include "works/node.h"
#include "works/shelves.h"

#include <QDir>
#include <QScopeGuard>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <utility>

Statistics::Statistics(const QString& root, QTreeWidget* tree, QTextDocument* document, WritingLog::Clock clock,
                       std::function<void(const QString&)> tell, QObject* parent)
    : QObject(parent), m_root(root), m_tree(tree)
{
    setObjectName(QStringLiteral("stats"));
    m_tell = std::move(tell);
    // Every notice is kept in m_notices for notices(), and it is passed on to m_tell only while
    // that is set.
    m_db = std::make_unique<StatsDb>(QDir(root).filePath(QStringLiteral("stats.db")), [this](const QString& text) {
        m_notices.append(text);
        if (m_tell) m_tell(text);
    });
    m_log = std::make_unique<WritingLog>(m_db.get(), std::move(clock));
    m_live = new LiveCount(document, this);
    m_document = document;
    // This flag is read and reset by the next changeStep, which uses it to tell a new undo step
    // from moving across an existing one.
    connect(document, &QTextDocument::undoCommandAdded, this, [this] { m_stepAdded = true; });
    m_counts = new TreeCounts(tree, m_db.get(), this);
    m_counts->setHanziOnly(m_db->hanziOnly());
    connect(m_counts, &TreeCounts::totalsChanged, this, &Statistics::changed);
    // Book totals are recorded once TreeCounts has filled its counts, since recordBookTotals skips
    // while counting.
    connect(m_counts, &TreeCounts::filled, this, &Statistics::recordBookTotals);

    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &Statistics::refresh);
    m_flush = new QTimer(this);
    m_flush->setInterval(kFlushMs);
    connect(m_flush, &QTimer::timeout, this, &Statistics::flush);
    // This timer is not single-shot, so flush runs every kFlushMs for the object's whole life.
    m_flush->start();
}

Statistics::~Statistics()
{
    // Whoever was told is going too.
    m_tell = nullptr;
    // Book totals go into the log before its last flush, so both are written at the end.
    recordBookTotals();
    m_log->flush();
}

QString Statistics::bookOf(const QString& path) const
{
    // The daily rows name what lies directly on the shelf as its book: a chapter there, or the
    // book's folder itself, under its own name.
    const Works::ShelfPlace place = Works::placeOf(m_root, path);
    return Works::BookRef{place.shelf, place.top}.key(QLatin1Char('/'));
}

void Statistics::changeStep(const QString& openPath, bool programChange)
{
    m_openPath = openPath;
    // take() also clears the live change, so each piece of writing is reported once.
    const ZiCounts delta = m_live->take();
    const int steps = m_document ? m_document->availableUndoSteps() : 0;
    const bool added = std::exchange(m_stepAdded, false);
    // Swaps in the current depth; before keeps the depth seen at the previous step.
    const int before = std::exchange(m_undoSteps, steps);
    // 撤消 of a book-wide change, or the step done again, moves the stack across that step (all
    // its commands) without adding one.
    const bool programStep = !added && m_programStep >= 0
                             && ((before == m_programStep && steps == m_beforeProgram)
                                 || (before == m_beforeProgram && steps == m_programStep));
    // A step added where the program's stood (after taking it back) puts it out of reach.
    if (m_programStep >= 0 && steps < m_programStep + int(added) && m_document && m_document->availableRedoSteps() == 0)
        m_programStep = -1;
    if (!programChange && m_programChanges == 0 && !programStep && delta.zi != 0) {
        // Worked out once per file, not per key.
        if (openPath != m_bookOfPath || m_bookOfPath.isNull()) {
            // Null and empty QStrings compare equal, so storing "" for a null path keeps later
            // null paths cached instead of recomputing the book.
            m_bookOfPath = openPath.isNull() ? QStringLiteral("") : openPath;
            m_book = bookOf(openPath);
        }
        m_log->record(m_book, delta.zi);
        emit written(delta.zi);
    }
    // Figures follow a moment later, once for a burst of keys.
    if (!m_refresh->isActive()) m_refresh->start();
}

void Statistics::asProgramChange(const std::function<void()>& change)
{
    // The undo depth before the change; -1 without a document.
    m_beforeProgram = m_document ? m_document->availableUndoSteps() : -1;
    ++m_programChanges;
    // The guard drops the counter however change() returns, so later steps are logged again.
    const auto done = qScopeGuard([this] { --m_programChanges; });
    change();
    // m_undoSteps is set too, so the next changeStep starts from the depth after the change.
    m_programStep = m_undoSteps = m_document ? m_document->availableUndoSteps() : -1;
    // Nothing changed: no step of the program's on the stack.
    if (m_programStep <= m_beforeProgram) m_programStep = -1;
}

void Statistics::refresh()
{
    m_refresh->stop();
    if (!m_openPath.isEmpty()) m_counts->setOpenChapter(m_openPath, m_live->total());
    emit changed();
}

void Statistics::chapterLoaded(const QString& path)
{
    // The count change from loading the text is taken and discarded, so it never reaches the log.
    m_live->take();
    // A new text: the steps of the old one are gone.
    m_programStep = -1;
    m_undoSteps = m_document ? m_document->availableUndoSteps() : 0;
    m_stepAdded = false;
    m_openPath = path;
    m_counts->setOpenChapter(path, m_live->total());
    emit changed();
}

void Statistics::chapterWritten(const QString& path)
{
    m_openPath = path;
    m_counts->chapterWritten(path, m_live->total());
    m_counts->setOpenChapter(path, m_live->total());
}

void Statistics::chapterMoved(const QString& oldPath, const QString& newPath)
{
    if (m_openPath == oldPath) m_openPath = newPath;
    m_counts->chapterMoved(oldPath, newPath);
}

void Statistics::entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter)
{
    m_counts->entryRenamed(oldPath, newPath, isChapter);
    // A book's days go with its new name.
    const QString relative = QDir(m_root).relativeFilePath(oldPath);
    if (!isChapter && !relative.startsWith(QLatin1String("..")) && relative.count(QLatin1Char('/')) == 1) {
        m_log->flush();
        m_db->renameBook(relative, QDir(m_root).relativeFilePath(newPath));
    }
}

void Statistics::entryDeleted(const QString& path, bool isChapter)
{
    // Once the open path is cleared, refresh stops pushing live counts into the tree.
    if (isAtOrBelow(m_openPath, path)) m_openPath.clear();
    m_counts->entryDeleted(path, isChapter);
}

void Statistics::chaptersRewritten() { m_counts->rescan(); }

int Statistics::goal()
{
    // -1 means not read yet; the value is read from the database once and then cached.
    if (m_goal < 0) m_goal = m_db->goal();
    return m_goal;
}

void Statistics::setGoal(int goal)
{
    // A negative goal is stored as 0.
    m_goal = qMax(0, goal);
    m_db->setGoal(m_goal);
    emit changed();
}

void Statistics::setHanziOnly(bool on)
{
    m_db->setHanziOnly(on);
    m_counts->setHanziOnly(on);
    emit changed();
}

QByteArray Statistics::ownDaysFile(const QString& computerName) { return writeDaysFile(computerName, m_log->days()); }

QString Statistics::computerId() { return m_db->computerId(); }

void Statistics::setOtherComputers(const QList<QPair<QString, QByteArray>>& files)
{
    const QString own = m_db->computerId();
    const QMap<QString, ComputerDays> known = m_db->otherComputers();
    QMap<QString, ComputerDays> now;
    for (const auto& [id, bytes] : files) {
        // This computer's own file on the target is skipped, so its writing is not counted twice.
        if (id == own) continue;
        // now starts empty, so an id missing from files is dropped; an unreadable file keeps its
        // old entry.
        if (const std::optional<ComputerDays> days = readDaysFile(bytes)) now.insert(id, *days);
        else if (known.contains(id)) now.insert(id, known.value(id));
    }
    m_db->setOtherComputers(now);
    emit changed();
}

bool Statistics::allComputers() { return m_db->allComputers(); }

void Statistics::setAllComputers(bool on)
{
    m_db->setAllComputers(on);
    emit changed();
}

QList<QPair<QString, qint64>> Statistics::todayByComputer()
{
    const QDate today = m_log->now().date();
    QList<QPair<QString, qint64>> out{{QStringLiteral("本机"), m_log->todayNet()}};
    const QMap<QString, ComputerDays> others = m_db->otherComputers(today);
    for (const ComputerDays& c : others) {
        qint64 net = 0;
        for (const ComputerDay& d : c.days)
            if (d.day == today) net += d.added - d.removed;
        out.append({c.name.isEmpty() ? QStringLiteral("另一台电脑") : c.name, net});
    }
    // Sorting starts after the first entry, so this computer stays first.
    std::sort(out.begin() + 1, out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

QMap<QDate, qint64> Statistics::othersNet()
{
    QMap<QDate, qint64> out;
    const QMap<QString, ComputerDays> others = m_db->otherComputers();
    for (const ComputerDays& c : others)
        for (const ComputerDay& d : c.days) out[d.day] += d.added - d.removed;
    return out;
}

QString Statistics::todayText()
{
    qint64 net = m_log->todayNet();
    if (allComputers())
        for (const auto& [name, figure] : todayByComputer().mid(1)) net += figure;
    const int target = goal();
    // The goal form is shown only when the goal is above 0; otherwise just the net figure.
    QString text = target > 0 ? QStringLiteral("今日 %1/%2").arg(exactFigure(net), exactFigure(target))
                              : QStringLiteral("今日 %1 字").arg(exactFigure(net));
    const qint64 speed = m_log->speedPerHour();
    // A negative speed is not shown.
    if (speed >= 0) text += QStringLiteral(" · %1 字/小时").arg(exactFigure(speed));
    return text;
}

QString Statistics::todayTip()
{
    QString tip = QStringLiteral(
        "今天写下的净字数（所有章节），速度按实际写作时间计算（停顿超过5分钟不计）。\n单击打开写作统计。");
    const QList<QPair<QString, qint64>> computers = todayByComputer();
    if (computers.size() > 1) {
        QStringList each;
        for (const auto& [name, figure] : computers) each << QStringLiteral("%1 %2 字").arg(name, exactFigure(figure));
        tip += QStringLiteral("\n今日各电脑：%1%2")
                   .arg(each.join(QStringLiteral("，")),
                        allComputers() ? QStringLiteral("（已合计）") : QStringLiteral("（只计本机）"));
    }
    if (m_db->isPaused()) tip += QStringLiteral("\n%1，统计已暂停。").arg(m_db->pauseReason());
    return tip;
}

qint64 Statistics::dailyPace(const QString& book) const
{
    const QDate today = m_log->now().date();
    // today.addDays(1 - 14) starts 13 days back, so the window is 14 days including today.
    return dailyPaceOf(m_log->days(today.addDays(1 - kPaceDays)), book, today, kPaceDays);
}

QList<BookTotal> Statistics::bookTotals() const
{
    QList<BookTotal> out;
    if (!m_tree) return out;
    const Node::ShelfEntry shelf(m_tree);
    for (int i = 0; i < shelf.entryCount(); ++i) {
        const Works::Entry* book = shelf.entryAt(i);
        // Books whose counts are not known yet are left out.
        const std::optional<ZiCounts> c = book ? m_counts->countsOf(*book) : std::nullopt;
        if (!c) continue;
        out.append({bookOf(book->tag()), book->name(), *c});
    }
    return out;
}

QList<ChapterFigure> Statistics::chapterFigures() const
{
    QList<ChapterFigure> out;
    if (!m_tree) return out;
    const bool hanzi = hanziOnly();
    const Node::ShelfEntry shelf(m_tree);
    for (const Works::ChapterRef& chapter : Works::chaptersUnder(&shelf)) {
        // Not counted until its name is written in UTF-8.
        if (!chapter.leftOut.isEmpty()) continue;
        // The open chapter as it stands now: the tree follows typing only a moment later.
        if (!m_openPath.isEmpty() && chapter.path == m_openPath) out.append({chapter.title, m_live->total().of(hanzi)});
        else if (const std::optional<ZiCounts> c = m_counts->countsOfChapter(chapter.path))
            out.append({chapter.title, c->of(hanzi)});
    }
    return out;
}

qint64 Statistics::openCount() const { return m_live->total().of(hanziOnly()); }

qint64 Statistics::chapterLength()
{
    // Read from the database once, the same way as goal().
    if (m_chapterLength < 0) m_chapterLength = m_db->chapterLength();
    return m_chapterLength;
}

void Statistics::setChapterLength(qint64 length)
{
    m_chapterLength = qMax<qint64>(0, length);
    m_db->setChapterLength(m_chapterLength);
    emit changed();
}

// The row id is kept so stayChanged updates that row.
void Statistics::stayBegan(const RoomStay& stay) { m_stay = m_db->addStay(stay); }

void Statistics::stayChanged(RoomStay stay)
{
    stay.id = m_stay;
    m_db->updateStay(stay);
}

void Statistics::recordBookTotals()
{
    // While counting, totals would be partial; the filled signal calls this again once counting
    // ends.
    if (m_counts->isCounting()) return;
    for (const BookTotal& b : bookTotals())
        if (!b.book.isEmpty()) m_log->setBookTotal(b.book, b.counts.zi);
}

void Statistics::flush()
{
    recordBookTotals();
    m_log->flush();
    // Also turns the panel over at midnight.
    emit changed();
}
