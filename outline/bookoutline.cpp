/*
 * Keeps one Row per chapter under the book's first shelf entry, grouped by the folder part of its
 * title. load builds the rows at once from the shelf and the figure function, then starts a Work
 * on copies in a one-thread pool. The Work delivers its results in stages: 细纲 headers, orphan 细纲
 * files, 伏笔 facts and unmentioned cards. Each stage lands in a member that updates rows and emits
 * rowsChanged. Foreshadow states are recomputed from the last written row whenever that row or the
 * quiet setting changes. disagreements() compares headers, figures and orphans and offers fixes
 * that fix() carries out.
 */
#include "outline/bookoutline.h"

#include "cards/card.h"
#include "cards/mentions.h"
#include "outline/chapterindex.h"
#include "outline/foreshadow.h"
#include "outline/outlinefiles.h"
#include "outline/outlineheader.h"
#include "outline/planedits.h"
#include "settings/config.h"
#include "toolkit/chapterfile.h"
#include "works/chapters.h"
#include "works/shelves.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {
// Results go back in batches of this many chapters, so the first rows fill in at once and a long
// book does not flood the window's thread with calls.
constexpr int kBatch = 64;

// The title before its last backslash: "卷一\第三章" gives "卷一". A title without one gives an empty
// folder, the top-level group.
QString folderOf(const QString& title)
{
    const qsizetype cut = title.lastIndexOf(QLatin1Char('\\'));
    return cut < 0 ? QString() : title.left(cut);
}

// How alike two names are: the characters they share in order from the start and from the end.
int likeness(const QString& a, const QString& b)
{
    // "第十章" against "第十一章" gives front 2. The back is then bounded to what is left of the shorter
    // name and matches "章", so the result is 3.
    int front = 0;
    while (front < a.size() && front < b.size() && a[front] == b[front]) ++front;
    int back = 0;
    while (back < a.size() - front && back < b.size() - front && a[a.size() - 1 - back] == b[b.size() - 1 - back])
        ++back;
    return front + back;
}
} // namespace

// What the background read holds: copies of everything it reads, never the outline itself.
struct BookOutline::Work {
    // Filled in load before the job starts, so run reads none of BookOutline's members.
    AppFolder folder{QString()};
    QString book;
    QList<Works::ChapterRef> chapters;
    QStringList outlinePaths;
    QString outlineFolder;

    // Each stage stops when run.stopped() is true or deliver returns false. The bodies read in the
    // first stage are reused in the last, so the order of the stages matters.
    void run(JobRun& run, BookOutline* owner) const
    {
        // The 细纲 headers first: they fill the rows the author is looking at.
        QList<HeaderResult> batch;
        // One body per row, indexed like outlinePaths and chapters.
        QStringList bodies(outlinePaths.size());
        for (int i = 0; i < outlinePaths.size(); ++i) {
            if (run.stopped()) return;
            batch.append(headerOf(i, outlinePaths[i], &bodies[i]));
            // A batch holds consecutive rows, so applyHeaders can signal its first to last row.
            // The last path flushes a short batch.
            if (batch.size() == kBatch || i + 1 == outlinePaths.size()) {
                if (!run.deliver([owner, batch] { owner->applyHeaders(batch); })) return;
                batch.clear();
            }
        }

        // 细纲 files no chapter of the book has.
        QStringList orphans;
        // Without an outline folder nothing is scanned, but an empty list is still delivered and
        // marked known.
        if (!outlineFolder.isEmpty()) {
            const QSet<QString> known(outlinePaths.cbegin(), outlinePaths.cend());
            QDirIterator it(outlineFolder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                // Hidden files and non-.txt files are skipped. A file counts as known only if its
                // path is spelled exactly as in outlinePaths.
                if (it.fileName().startsWith(QLatin1Char('.')) || !path.endsWith(QLatin1String(".txt"))) continue;
                if (!known.contains(path)) orphans.append(path);
            }
            std::sort(orphans.begin(), orphans.end());
        }
        if (!run.deliver([owner, orphans] {
                owner->m_orphans = orphans;
                owner->m_orphansKnown = true;
            }))
            return;

        // The 伏笔 cards, their chapters found as the cards name them.
        const Outline::ChapterIndex index(chapters);
        QList<Outline::ForeshadowFacts> facts;
        for (const Outline::Foreshadow& card : Outline::foreshadowsOf(folder, book))
            facts.append(Outline::factsOf(card, index));
        if (!run.deliver([owner, facts] { owner->applyForeshadows(facts); })) return;

        // Cards a 细纲 names that its chapter never mentions (as the marks find names: aliases,
        // fillers and traditional forms seen through).
        const QList<Card> cards = Cards::scanCards(folder, book);
        const NameIndex names(cards);
        // With no names there is nothing to check, and no unmentioned lists are delivered.
        if (names.isEmpty()) return;
        QList<std::pair<int, QStringList>> found;
        for (int i = 0; i < bodies.size(); ++i) {
            if (run.stopped()) return;
            if (bodies[i].isEmpty()) continue;
            // Keys are card indices into cards.
            const QHash<int, int> named = names.count(bodies[i]);
            if (named.isEmpty()) continue;
            const auto chapter = ChapterFile::read(chapters[i].path);
            // An unreadable or blank chapter is not flagged: nothing has been written that could
            // mention the card.
            if (!chapter || chapter->text.trimmed().isEmpty()) continue;
            const QHash<int, int> mentioned = names.count(chapter->text);
            QList<int> missing;
            for (auto c = named.cbegin(); c != named.cend(); ++c)
                if (!mentioned.contains(c.key())) missing.append(c.key());
            if (missing.isEmpty()) continue;
            // Ascending card indices keep the names in card order.
            std::sort(missing.begin(), missing.end());
            QStringList missed;
            for (int c : std::as_const(missing)) missed.append(cards[c].name);
            found.append({i, missed});
            if (found.size() == kBatch) {
                if (!run.deliver([owner, found] { owner->applyUnmentioned(found); })) return;
                found.clear();
            }
        }
        // The last partial batch.
        if (!found.isEmpty()) run.deliver([owner, found] { owner->applyUnmentioned(found); });
    }
};

// Without a file, exists stays false. If the file exists but can't be read, only exists is set.
// body is written only when it is given and the read succeeds.
BookOutline::HeaderResult BookOutline::headerOf(int row, const QString& outlinePath, QString* body)
{
    HeaderResult r;
    r.row = row;
    if (outlinePath.isEmpty() || !QFileInfo(outlinePath).isFile()) return r;
    r.exists = true;
    const auto read = ChapterFile::read(outlinePath);
    if (!read) return r;
    const Outline::OutlineHeader h = Outline::parseHeader(read->text);
    r.planned = h.planned.value;
    // plannedError keeps the written text of a planned figure that failed to parse.
    if (h.planned.isError()) r.plannedError = h.planned.written;
    r.status = h.status;
    r.todo = h.statusKind() == Outline::Status::ToWrite;
    r.summary = h.summary;
    if (body) *body = Outline::bodyOf(read->text, h);
    return r;
}

BookOutline::BookOutline(AppFolder folder, QString book, Figure figure, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_book(std::move(book)), m_figure(std::move(figure))
{
    // One thread, so this object's reads never run side by side.
    m_pool.setMaxThreadCount(1);
}

BookOutline::~BookOutline()
{
    // The Work holds a raw pointer to this object, so the read is stopped and waited for, up to
    // kEndWaitMs.
    m_job.stop();
    m_job.waitForEnd(StoppableJob::kEndWaitMs);
}

void BookOutline::load()
{
    // An earlier read is stopped before the rows it would index are cleared.
    m_job.stop();
    m_rows.clear();
    m_groups.clear();
    m_orphans.clear();
    m_orphansKnown = false;
    m_foreshadows.clear();
    if (m_book.isEmpty()) return;

    const auto shelf = Works::readBook(m_folder.root(), m_folder.path(Works::kBookShelf), m_book);
    // An empty shelf leaves no rows and starts no read.
    if (shelf->entryCount() == 0) return;
    const QList<Works::ChapterRef> chapters = Works::chaptersUnder(shelf->entryAt(0), Works::Titles::BelowEntry);
    QHash<QString, int> groupOf;
    auto work = std::make_shared<Work>();
    work->folder = m_folder;
    work->book = m_book;
    work->chapters = chapters;
    work->outlineFolder = Outline::outlineFolderOf(m_folder.root(), m_book);
    m_rows.reserve(chapters.size());
    for (const Works::ChapterRef& c : chapters) {
        Row row;
        row.path = c.path;
        row.title = c.title;
        const qsizetype cut = c.title.lastIndexOf(QLatin1Char('\\'));
        // The name is the last segment of the title.
        row.name = cut < 0 ? c.title : c.title.mid(cut + 1);
        row.leftOut = c.leftOut;
        const QString folder = folderOf(c.title);
        // Groups are numbered in the order their folders first appear. Each row stores its group,
        // and each group lists its rows.
        auto g = groupOf.constFind(folder);
        if (g == groupOf.cend()) {
            g = groupOf.insert(folder, int(m_groups.size()));
            m_groups.append(Group{folder, {}});
        }
        row.group = *g;
        m_groups[row.group].rows.append(int(m_rows.size()));
        row.outlinePath = Outline::outlinePathOf(m_folder.root(), c);
        // Left-out chapters get no figure.
        if (c.leftOut.isEmpty()) row.written = m_figure(c.path);
        work->outlinePaths.append(row.outlinePath);
        m_rows.append(row);
    }
    // After the read ends, foreshadows are re-evaluated against the rows as they now are.
    m_job.start(
        &m_pool, 1, [work, owner = this](JobRun& run) { work->run(run, owner); },
        [this] {
            evaluateForeshadows();
            emit readDone();
        });
}

// Linear search; -1 when no row has the path.
int BookOutline::rowOf(const QString& chapterPath) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].path == chapterPath) return i;
    return -1;
}

// A negative group totals the whole book; a group past the end gives zeros. remaining clamps each
// row at 0 and counts an unknown figure as 0: planned 3000 with 3500 written adds nothing.
BookOutline::Totals BookOutline::totals(int group) const
{
    Totals t;
    auto add = [&t](const Row& r) {
        ++t.chapters;
        if (r.written) t.written += *r.written;
        else if (r.leftOut.isEmpty()) ++t.writtenUnknown;
        if (r.planned) {
            ++t.plannedChapters;
            t.planned += *r.planned;
            t.remaining += qMax<qint64>(0, *r.planned - r.written.value_or(0));
        }
    };
    if (group < 0) {
        for (const Row& r : m_rows) add(r);
    } else if (group < m_groups.size()) {
        for (int i : m_groups[group].rows) add(m_rows[i]);
    }
    return t;
}

// Rounds up: 10000 remaining at a pace of 3000 gives 4 days.
std::optional<qint64> BookOutline::daysLeft() const
{
    const qint64 remaining = totals().remaining;
    if (m_pace <= 0 || remaining <= 0) return std::nullopt;
    return (remaining + m_pace - 1) / m_pace;
}

// Left-out rows are never refreshed. Returns whether the figure changed.
bool BookOutline::updateFigure(int row)
{
    Row& r = m_rows[row];
    if (!r.leftOut.isEmpty()) return false;
    const std::optional<qint64> now = m_figure(r.path);
    if (now == r.written) return false;
    r.written = now;
    return true;
}

void BookOutline::chapterWritten(const QString& path)
{
    const int row = rowOf(path);
    if (row < 0) return;
    const int before = lastWritten();
    if (updateFigure(row)) emit rowsChanged(row, row);
    // Re-evaluates only when the last written row moved. A running read re-evaluates when it ends.
    if (lastWritten() != before && !m_job.isRunning()) evaluateForeshadows();
}

void BookOutline::outlineWritten(const QString& outlinePath)
{
    if (outlinePath.isEmpty()) return;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].outlinePath == outlinePath) {
            // Deliveries of a read under way would bring the header as it was.
            if (!m_job.isRunning()) rereadHeader(i);
            return;
        }
}

void BookOutline::refreshFigures()
{
    const int before = lastWritten();
    int first = -1;
    int last = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!updateFigure(i)) continue;
        if (first < 0) first = i;
        last = i;
    }
    // One signal spans the first to last changed row, unchanged rows between included.
    if (first >= 0) emit rowsChanged(first, last);
    if (lastWritten() != before && !m_job.isRunning()) evaluateForeshadows();
}

// The last row with a positive figure, -1 when none. Rows without a figure count as 0.
int BookOutline::lastWritten() const
{
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        if (m_rows[i].written.value_or(0) > 0) return i;
    return -1;
}

void BookOutline::setQuietChapters(int chapters)
{
    // The same value costs nothing.
    if (chapters == m_quiet) return;
    m_quiet = chapters;
    evaluateForeshadows();
}

// Keyed by card path; only flagged cards are listed.
QHash<QString, QStringList> BookOutline::flaggedCards() const
{
    QHash<QString, QStringList> out;
    for (const Foreshadow& f : m_foreshadows)
        if (f.state.isFlagged()) out.insert(f.facts.path, f.state.flags);
    return out;
}

void BookOutline::applyHeaders(const QList<HeaderResult>& results)
{
    // Rows in results are taken to be in order, so the first and last bound the signal.
    if (results.isEmpty()) return;
    for (const HeaderResult& h : results) {
        Row& r = m_rows[h.row];
        r.headerRead = true;
        r.hasOutline = h.exists;
        r.planned = h.planned;
        r.plannedError = h.plannedError;
        r.status = h.status;
        r.todo = h.todo;
        r.summary = h.summary;
    }
    emit rowsChanged(results.first().row, results.last().row);
}

// Replaces all facts and rebuilds every row's planted, advanced and paid lists. Chapters that
// don't exist are skipped, and a card advanced twice in one chapter is listed once.
void BookOutline::applyForeshadows(const QList<Outline::ForeshadowFacts>& facts)
{
    m_foreshadows.clear();
    for (const Outline::ForeshadowFacts& f : facts) m_foreshadows.append(Foreshadow{f, {}});
    for (Row& r : m_rows) {
        r.planted.clear();
        r.advanced.clear();
        r.paid.clear();
    }
    for (const Outline::ForeshadowFacts& f : facts) {
        if (f.planted && f.planted->exists()) m_rows[f.planted->index].planted.append(f.name);
        for (const Outline::NamedChapter& a : f.advanced)
            if (a.exists() && !m_rows[a.index].advanced.contains(f.name)) m_rows[a.index].advanced.append(f.name);
        if (f.paid && f.paid->exists()) m_rows[f.paid->index].paid.append(f.name);
    }
    evaluateForeshadows();
    if (!m_rows.isEmpty()) emit rowsChanged(0, int(m_rows.size()) - 1);
}

void BookOutline::applyUnmentioned(const QList<std::pair<int, QStringList>>& rows)
{
    for (const auto& [row, names] : rows) {
        m_rows[row].unmentioned = names;
        // One signal per row.
        emit rowsChanged(row, row);
    }
}

void BookOutline::evaluateForeshadows()
{
    const int last = lastWritten();
    const QString lastName = last < 0 ? QString() : m_rows[last].name;
    for (Foreshadow& f : m_foreshadows) f.state = Outline::stateOf(f.facts, last, lastName, m_quiet);
    emit foreshadowsChanged();
}

// The same flags without a BookOutline: cards, shelf and figures are read at the call. Left-out
// chapters are skipped when looking for the last written one, and its name is taken as the title's
// last segment, as for Row::name.
QHash<QString, QStringList> BookOutline::flagsOf(const AppFolder& folder, const QString& book, const Figure& figure,
                                                 int quiet)
{
    QHash<QString, QStringList> out;
    if (book.isEmpty()) return out;
    const QList<Outline::Foreshadow> cards = Outline::foreshadowsOf(folder, book);
    if (cards.isEmpty()) return out;
    const auto shelf = Works::readBook(folder.root(), folder.path(Works::kBookShelf), book);
    if (shelf->entryCount() == 0) return out;
    const QList<Works::ChapterRef> chapters = Works::chaptersUnder(shelf->entryAt(0), Works::Titles::BelowEntry);
    int last = -1;
    // The loop stops at the first hit from the end.
    for (int i = int(chapters.size()) - 1; i >= 0 && last < 0; --i)
        if (chapters[i].leftOut.isEmpty() && figure(chapters[i].path).value_or(0) > 0) last = i;
    const QString lastName = last < 0 ? QString() : chapters[last].title.section(QLatin1Char('\\'), -1);
    const Outline::ChapterIndex index(chapters);
    for (const Outline::Foreshadow& card : cards) {
        const Outline::ForeshadowState state = Outline::stateOf(Outline::factsOf(card, index), last, lastName, quiet);
        if (state.isFlagged()) out.insert(card.path, state.flags);
    }
    return out;
}

namespace {
const QString kOutlineSection = QStringLiteral("大纲");
const QString kQuietKey = QStringLiteral("伏笔提醒章数");
} // namespace

int BookOutline::quietChaptersOf(const AppFolder& folder)
{
    bool ok = false;
    const qint64 n = Config::toWhole(Config(folder).readIn(kOutlineSection, kQuietKey), &ok);
    // Only 1..100000 is accepted; anything else, or a value that can't be read, gives the default.
    return ok && n > 0 && n <= 100000 ? int(n) : Outline::kDefaultQuietChapters;
}

void BookOutline::setQuietChaptersOf(const AppFolder& folder, int chapters)
{
    Config(folder).writeIn(kOutlineSection, kQuietKey, Config::valueText(chapters));
}

QList<BookOutline::Disagreement> BookOutline::disagreements() const
{
    QList<Disagreement> out;
    // A chapter is flagged for lacking a 细纲 only when the book has at least one, orphans included,
    // so a book without any flags nothing.
    bool anyOutline = !m_orphans.isEmpty();
    for (const Row& r : m_rows) anyOutline = anyOutline || r.hasOutline;
    QList<int> without;
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows[i];
        // Rows whose header is not read yet and left-out rows are never judged.
        if (!r.headerRead || !r.leftOut.isEmpty()) continue;
        if (r.hasOutline && r.todo && r.written.value_or(0) > 0) {
            out.append({DisagreementKind::WrittenButTodo,
                        i,
                        r.outlinePath,
                        {},
                        QStringLiteral("“%1”已有正文，细纲状态仍是“%2”").arg(r.title, r.status),
                        QStringLiteral("改为“%1”").arg(Outline::kStatusWritten)});
        } else if (!r.hasOutline && anyOutline) {
            without.append(i);
        }
    }
    // An orphan goes back to the chapter without a 细纲 that most looks like its old place: one in
    // the same folder first, then the name most alike.
    QSet<int> taken;
    for (const QString& orphan : m_orphans) {
        const QString relative = QDir(Outline::outlineFolderOf(m_folder.root(), m_book)).relativeFilePath(orphan);
        // The path under the outline folder without ".txt", with '\' between folders, is the title
        // the file was made for: "卷一/第三章.txt" gives "卷一\第三章".
        const QString oldTitle = relative.chopped(4).replace(QLatin1Char('/'), QLatin1Char('\\'));
        int best = -1;
        int bestScore = -1;
        for (int i : std::as_const(without)) {
            if (taken.contains(i)) continue;
            // The same folder adds 10000, far above any likeness of short names. A strict > keeps
            // the earliest row on a tie, and each chapter is offered to one orphan at most.
            const int score = (folderOf(m_rows[i].title) == folderOf(oldTitle) ? 10000 : 0)
                              + likeness(m_rows[i].name, QFileInfo(oldTitle).fileName());
            if (score > bestScore) {
                best = i;
                bestScore = score;
            }
        }
        Disagreement d{
            DisagreementKind::Orphan, -1, orphan, {}, QStringLiteral("细纲“%1”的章节已不在").arg(oldTitle), QString()};
        if (best >= 0) {
            taken.insert(best);
            d.relinkTo = m_rows[best].path;
            d.fix = QStringLiteral("接到“%1”").arg(m_rows[best].title);
        }
        out.append(d);
    }
    // Every chapter without a 细纲 is listed, also one offered to an orphan.
    for (int i : std::as_const(without))
        out.append({DisagreementKind::NoOutline,
                    i,
                    m_rows[i].outlinePath,
                    {},
                    QStringLiteral("“%1”没有细纲").arg(m_rows[i].title),
                    QStringLiteral("新建细纲")});
    return out;
}

// Reads the header at once on this thread, without its body.
void BookOutline::rereadHeader(int row) { applyHeaders({headerOf(row, m_rows[row].outlinePath, nullptr)}); }

bool BookOutline::fix(const Disagreement& d, QString* error)
{
    switch (d.kind) {
    case DisagreementKind::WrittenButTodo:
        if (!Outline::setStatus(d.outlinePath, Outline::kStatusWritten, error)) return false;
        rereadHeader(d.row);
        return true;
    case DisagreementKind::NoOutline: {
        const FileResult made = Outline::createOutline(d.outlinePath);
        if (!made) {
            if (error) *error = made.error;
            return false;
        }
        // A chapter already written gets a 细纲 that says so, not one that disagrees at once.
        if (m_rows[d.row].written.value_or(0) > 0) Outline::setStatus(d.outlinePath, Outline::kStatusWritten, nullptr);
        rereadHeader(d.row);
        return true;
    }
    case DisagreementKind::Orphan: {
        const int row = rowOf(d.relinkTo);
        // The chapter must still be there and have a 细纲 path to move the file to.
        if (row < 0 || m_rows[row].outlinePath.isEmpty()) {
            if (error) *error = QStringLiteral("没有可以接上的章节");
            return false;
        }
        if (!Outline::moveOutline(d.outlinePath, m_rows[row].outlinePath, error)) return false;
        // The orphan leaves the list, so the next disagreements() no longer offers it.
        m_orphans.removeAll(d.outlinePath);
        rereadHeader(row);
        return true;
    }
    }
    return false;
}
