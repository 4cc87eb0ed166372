/*
 * Decides, for every path, what a sync does by comparing each side against the bytes both sides
 * agreed on last time. plan first refuses the whole sync when a listing is incomplete, the
 * identity is unreadable or different, or a side is empty after an earlier sync. It then joins the
 * agreed, local and remote lists by path, classifies each side with localSide and remoteSide, and
 * picks one action per row, skipping any side whose bytes are unknown. pairMoves then turns a
 * unique delete and new-file pair with the same hash into a move, and a mass-delete check sets all
 * deletes aside into heldDeletes until they are confirmed.
 */
#include "sync/plan.h"

#include "toolkit/besidename.h"

#include <map>
#include <set>

namespace Sync {

namespace {

// How one side stands against the agreed bytes.
enum class Look {
    Absent,    // not there, and nothing was agreed
    Gone,      // agreed, and not there now
    New,       // there, and nothing was agreed
    Unchanged, // holds the agreed bytes
    Changed,   // holds other bytes
    Unknown,   // agreed, there, and the first look cannot tell: its bytes were not read
};

// hash is the side's bytes when known; it stays empty when nothing was read.
struct Side {
    Look look = Look::Absent;
    QByteArray hash;
};

Side localSide(const Agreed* a, const LocalFile* l)
{
    // A missing file is Gone only when an agreement existed; otherwise it is Absent.
    if (!l) return {a ? Look::Gone : Look::Absent, {}};
    if (!a) return {Look::New, l->hash};
    // When the bytes were read, content alone decides; size and time are not consulted.
    if (!l->hash.isEmpty()) return {l->hash == a->hash ? Look::Unchanged : Look::Changed, l->hash};
    // Without a hash, a first look equal to the recorded one counts as unchanged and borrows the
    // agreed hash. For example, agreed localSize 1200 with the same mtime gives Unchanged; a size
    // of 1201 gives Unknown, which becomes a Skip.
    if (l->size == a->localSize && l->mtimeNs == a->localMtimeNs) return {Look::Unchanged, a->hash};
    return {Look::Unknown, {}};
}

Side remoteSide(const Agreed* a, const RemoteFile* r)
{
    if (!r) return {a ? Look::Gone : Look::Absent, {}};
    if (!a) return {Look::New, r->hash};
    if (!r->hash.isEmpty()) return {r->hash == a->hash ? Look::Unchanged : Look::Changed, r->hash};
    // Some servers give a file a new ETag without a change; an unchanged one is trusted.
    if (!r->tag.isEmpty() && r->tag == a->remoteTag && r->size == a->remoteSize) return {Look::Unchanged, a->hash};
    return {Look::Unknown, {}};
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // The folder keeps its trailing slash ("Book/长夜/一.txt" gives "Book/长夜/"), and a path without a
    // slash gives an empty folder, so folder + name always forms a path.
    return slash < 0 ? QString() : path.left(slash + 1);
}

// With no slash, lastIndexOf returns -1 and mid(0) returns the whole path.
QString fileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

Action make(Step step, const QString& path, const QString& reason = {})
{
    Action a;
    a.step = step;
    a.path = path;
    a.reason = reason;
    return a;
}

Plan refuse(Refusal why)
{
    Plan p;
    p.refusal = why;
    p.refusalReason = describe(why);
    return p;
}

// Deletes on one side paired with new files of the same bytes on that side: a rename or move by
// another program. Only a pairing that is the one possible is made (empty chapters share a hash).
void pairMoves(std::vector<Action>& actions, Step del, Step add, Step move, const std::set<QString>& agreed)
{
    std::map<QByteArray, std::vector<size_t>> dels, adds;
    // Actions without a hash cannot be matched and stay as they are. Adds count only for paths
    // nothing agreed on, so the new name is really new.
    for (size_t i = 0; i < actions.size(); ++i) {
        const Action& a = actions[i];
        if (a.hash.isEmpty()) continue;
        if (a.step == del) dels[a.hash].push_back(i);
        else if (a.step == add && !agreed.count(a.path)) adds[a.hash].push_back(i);
    }
    std::set<size_t> drop;
    for (const auto& [hash, from] : dels) {
        const auto to = adds.find(hash);
        // Pairs only when exactly one delete and exactly one add share the hash; two deleted empty
        // chapters with one hash stay as separate deletes and uploads.
        if (from.size() != 1 || to == adds.end() || to->second.size() != 1) continue;
        Action& d = actions[from.front()];
        const Action& n = actions[to->second.front()];
        // The delete action keeps its path, hash and expected tag or hash, so the move still
        // checks that the old file holds the agreed bytes; the add is dropped.
        d.step = move;
        d.aside = n.path;
        d.reason = QStringLiteral("改名或移动到“%1”").arg(n.path);
        drop.insert(to->second.front());
    }
    std::vector<Action> kept;
    kept.reserve(actions.size());
    // Dropping happens after all pairing, so the indices stored in dels and adds stay valid while
    // actions are edited.
    for (size_t i = 0; i < actions.size(); ++i)
        if (!drop.count(i)) kept.push_back(std::move(actions[i]));
    actions = std::move(kept);
}

} // namespace

QString otherComputerLabel(const QString& computer, const QDateTime& at)
{
    const QString when = at.toString(QStringLiteral("yyyy-MM-dd HH时mm分"));
    return computer.trimmed().isEmpty() ? QStringLiteral("另一台电脑的版本 %1").arg(when)
                                        : QStringLiteral("另一台电脑的版本 %1 %2").arg(computer.trimmed(), when);
}

QString bookOf(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    static const QStringList shelves{QStringLiteral("Book"), QStringLiteral("Data"), QStringLiteral("Story")};
    // A shelf path with at least one folder below it gives shelf and book: "Book/长夜/一.txt" gives
    // "Book/长夜", while "Book/x.txt" gives "Book" and "late/a.txt" gives "late".
    if (parts.size() > 2 && shelves.contains(parts.front())) return parts[0] + QLatin1Char('/') + parts[1];
    return parts.front();
}

bool isChapter(const QString& path) { return path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive); }

QString describe(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None: return {};
    case Refusal::OtherLibrary:
        return QStringLiteral("同步目标里是另一个作品库，不是上次同步的那个。为免覆盖，没有同步。");
    case Refusal::TargetEmptied:
        return QStringLiteral("同步目标里上次同步的文件都不见了（文件夹被清空、换了地址或换了文件夹）。"
                              "为免把本机的作品当作已删除，没有同步。");
    case Refusal::LocalEmptied:
        return QStringLiteral("本机的书架是空的，而上次同步时还有作品。为免删掉同步目标里的作品，没有同步。");
    case Refusal::ListingFailed: return QStringLiteral("同步目标的文件清单没有读全，没有同步；下次再试。");
    case Refusal::LocalScanFailed: return QStringLiteral("本机有文件夹读不出来，没有同步；下次再试。");
    }
    // Reached only for a value outside the enum.
    return {};
}

Plan plan(const PlanInput& input)
{
    // A listing that is not whole cannot tell a deleted file from one it left out.
    if (!input.localComplete) return refuse(Refusal::LocalScanFailed);
    // An unreadable identity is treated like an incomplete listing: try again later.
    if (!input.remoteComplete || input.identity == Identity::Unreadable) return refuse(Refusal::ListingFailed);
    if (input.identity == Identity::Different) return refuse(Refusal::OtherLibrary);
    // The emptiness guards apply only after an earlier sync, so a first sync into an empty target
    // or from empty shelves goes ahead.
    if (!input.agreed.empty()) {
        if (input.identity == Identity::Missing || input.remote.empty()) return refuse(Refusal::TargetEmptied);
        if (input.local.empty()) return refuse(Refusal::LocalEmptied);
    }

    struct Row {
        const Agreed* agreed = nullptr;
        const LocalFile* local = nullptr;
        const RemoteFile* remote = nullptr;
    };
    // A sorted map gives one row per path, so actions come out in path order.
    std::map<QString, Row> rows;
    for (const Agreed& a : input.agreed) rows[a.path].agreed = &a;
    for (const LocalFile& l : input.local) rows[l.path].local = &l;
    for (const RemoteFile& r : input.remote) rows[r.path].remote = &r;

    // Bytes the target holds under a name nothing agreed on: a version another computer kept
    // beside a chapter, or a new file.
    std::set<QByteArray> remoteNewHashes;
    // emplace keeps the first path in path order for a hash; that path is the one named in the
    // log.
    std::map<QByteArray, QString> remoteNewPath;
    for (const auto& [path, row] : rows)
        if (!row.agreed && row.remote && !row.remote->hash.isEmpty()) {
            remoteNewHashes.insert(row.remote->hash);
            remoteNewPath.emplace(row.remote->hash, path);
        }

    std::set<QString> taken;
    // Every path any side knows is taken, so a kept copy never lands on an existing or agreed
    // name; keepBoth adds each new name as it is chosen.
    for (const auto& [path, row] : rows) taken.insert(path);

    Plan out;
    std::vector<Action>& actions = out.actions;
    for (const auto& [path, row] : rows) {
        const Side local = localSide(row.agreed, row.local);
        const Side remote = remoteSide(row.agreed, row.remote);
        const QString tag = row.remote ? row.remote->tag : QString();
        // An unknown side cannot be classified, so the row waits for a later sync that reads the
        // bytes.
        if (local.look == Look::Unknown) {
            actions.push_back(make(Step::Skip, path, QStringLiteral("本机的文件没有读出来，下次再同步")));
            continue;
        }
        if (remote.look == Look::Unknown) {
            actions.push_back(make(Step::Skip, path, QStringLiteral("同步目标里的文件内容未知，下次再同步")));
            continue;
        }
        auto upload = [&](const QString& reason) {
            Action a = make(Step::Upload, path, reason);
            a.hash = local.hash;
            // The upload replaces only the target's file as listed; an empty tag means nothing may
            // be there.
            a.expectTag = tag;
            actions.push_back(a);
        };
        auto download = [&](const QString& reason) {
            Action a = make(Step::Download, path, reason);
            a.hash = remote.hash;
            // An empty expectHash means no local file may be there when the download lands.
            a.expectHash = local.hash;
            actions.push_back(a);
        };
        auto agree = [&]() {
            Action a = make(Step::Agree, path);
            a.hash = local.hash;
            a.expectHash = local.hash;
            a.expectTag = tag;
            actions.push_back(a);
        };
        auto keepBoth = [&]() {
            const QString folder = folderOf(path);
            const QString label =
                otherComputerLabel(row.remote ? row.remote->computer : QString(), input.now.toLocalTime());
            const QString name =
                besideName(fileNameOf(path), label, [&](const QString& n) { return taken.count(folder + n) > 0; });
            Action a = make(Step::KeepBoth, path, QStringLiteral("两边都改了：另一台电脑的版本另存在旁边"));
            a.aside = folder + name;
            taken.insert(a.aside);
            a.hash = local.hash;
            a.expectHash = local.hash;
            a.expectTag = tag;
            a.remoteHash = remote.hash;
            actions.push_back(a);
        };

        // Without an agreement, the only possibilities are a file on one side only, or on both
        // sides: equal hashes are agreed, different ones are kept both, and an unread hash is
        // skipped.
        if (!row.agreed) {
            if (local.look == Look::New && remote.look == Look::Absent) upload(QStringLiteral("新文件"));
            else if (local.look == Look::Absent && remote.look == Look::New) download(QStringLiteral("新文件"));
            else if (local.hash.isEmpty() || remote.hash.isEmpty())
                actions.push_back(make(Step::Skip, path, QStringLiteral("两边都有这个文件，内容还没比较")));
            else if (local.hash == remote.hash) agree();
            else keepBoth();
            continue;
        }

        switch (local.look) {
        case Look::Unchanged:
            if (remote.look == Look::Unchanged) {
                // The first look changed (a touched file, a new ETag): record it, so the bytes are
                // not read again.
                const bool stale =
                    row.local->size != row.agreed->localSize || row.local->mtimeNs != row.agreed->localMtimeNs
                    || row.remote->tag != row.agreed->remoteTag || row.remote->size != row.agreed->remoteSize;
                if (stale) agree();
            } else if (remote.look == Look::Changed) {
                download(QStringLiteral("另一边改过"));
            } else {
                Action a = make(Step::DeleteLocal, path, QStringLiteral("另一边删除了，本机的没改过"));
                a.hash = row.agreed->hash;
                a.expectHash = row.agreed->hash;
                actions.push_back(a);
            }
            break;
        case Look::Changed:
            if (remote.look == Look::Unchanged) {
                upload(QStringLiteral("本机改过"));
            } else if (remote.look == Look::Gone) {
                upload(QStringLiteral("另一边删除了，本机改过，保留本机的"));
            } else if (local.hash == remote.hash) {
                agree();
            } else if (remoteNewHashes.count(local.hash)) {
                // The other computer found both changed first and kept this computer's version
                // beside the chapter; that copy comes here too, so taking its version loses nothing.
                download(
                    QStringLiteral("两边都改了：本机的版本已在另一台电脑另存为“%1”").arg(remoteNewPath.at(local.hash)));
            } else {
                keepBoth();
            }
            break;
        case Look::Gone:
            if (remote.look == Look::Unchanged) {
                Action a = make(Step::DeleteRemote, path, QStringLiteral("本机删除了，另一边的没改过"));
                a.hash = row.agreed->hash;
                a.expectTag = tag;
                actions.push_back(a);
            } else if (remote.look == Look::Changed) {
                download(QStringLiteral("本机删除了，另一边改过，保留另一边的"));
            } else {
                actions.push_back(make(Step::Forget, path));
            }
            break;
        // These cannot occur for an agreed row: Absent and New need no agreement, and Unknown was
        // skipped above.
        case Look::Absent:
        case Look::New:
        case Look::Unknown: break;
        }
    }

    std::set<QString> agreedPaths;
    for (const Agreed& a : input.agreed) agreedPaths.insert(a.path);
    // Moves are found after all rows, because a delete and its new name are different rows.
    pairMoves(actions, Step::DeleteRemote, Step::Upload, Step::MoveRemote, agreedPaths);
    pairMoves(actions, Step::DeleteLocal, Step::Download, Step::MoveLocal, agreedPaths);

    // Many deletes at once are more often a mistake (a folder moved away, a disk not mounted) than
    // the author's wish: they wait for a yes.
    std::map<QString, int> deletedInBook, chaptersInBook;
    int deleted = 0;
    for (const Agreed& a : input.agreed)
        if (isChapter(a.path)) ++chaptersInBook[bookOf(a.path)];
    for (const Action& a : actions)
        if ((a.step == Step::DeleteLocal || a.step == Step::DeleteRemote) && isChapter(a.path)) {
            ++deleted;
            ++deletedInBook[bookOf(a.path)];
        }
    bool many = deleted > kMassDeleteFiles;
    for (const auto& [book, n] : deletedInBook)
        if (n * 100 > kMassDeletePercent * chaptersInBook[book]) many = true;
    if (many && !input.deletesConfirmed) {
        std::vector<Action> kept;
        for (Action& a : actions) {
            // Every delete is held, chapters or not, so the author confirms the whole set.
            if (a.step == Step::DeleteLocal || a.step == Step::DeleteRemote) out.heldDeletes.push_back(std::move(a));
            else kept.push_back(std::move(a));
        }
        actions = std::move(kept);
    }
    return out;
}

} // namespace Sync
