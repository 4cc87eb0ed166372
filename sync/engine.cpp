#include "sync/engine.h"

#include "sync/foldertarget.h"
#include "sync/syncstate.h"

#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <unistd.h>

#include <map>

namespace Sync {

struct Engine::Context {
    qint64 target = 0;
    std::map<QString, LocalFile> local;
    std::map<QString, RemoteFile> remote;
    // Bytes fetched for the first look, kept for the download that follows; with their tag.
    std::map<QString, std::pair<QByteArray, QString>> fetched;
    // What ended the run early: a password refused, the server's limit or budget, a full account.
    Outcome stop;
    // The change stamp read at the start (nullopt: unreadable; empty: none) with its tag, and
    // whether this run changed the target.
    std::optional<QString> stamp;
    QString stampTag;
    bool changedTarget = false;
    bool firstStamp = false; // the stamp written before the first change went through
    bool stampEnded = false; // writing it ended the run before any change
};

namespace {
// A failure that every later step would meet too.
bool endsTheRun(const Outcome& o)
{
    return o.code == Outcome::Denied || o.code == Outcome::Throttled || o.code == Outcome::Full
           || o.code == Outcome::Unreachable;
}

// Local files whose first look differs from what was agreed, and agreed ones gone.
int waitingFiles(const std::vector<LocalFile>& local, const std::vector<Agreed>& agreed)
{
    std::map<QString, const Agreed*> byPath;
    for (const Agreed& a : agreed) byPath[a.path] = &a;
    int n = 0;
    for (const LocalFile& f : local) {
        const auto a = byPath.find(f.path);
        if (a == byPath.end() || a->second->localSize != f.size || a->second->localMtimeNs != f.mtimeNs) ++n;
        if (a != byPath.end()) byPath.erase(a);
    }
    return n + int(byPath.size());
}

// A days file is a few lines a day; one far larger is not one.
constexpr qint64 kDaysFileLimit = 4 * 1024 * 1024;

bool changesTarget(Step step)
{
    return step == Step::Upload || step == Step::KeepBoth || step == Step::DeleteRemote || step == Step::MoveRemote;
}

// The stamp as stored: its first line.
QString stampIn(const QByteArray& bytes) { return QString::fromUtf8(bytes).section(QLatin1Char('\n'), 0, 0).trimmed(); }
} // namespace

bool Engine::failed(Context& c, const Outcome& o, QString* why)
{
    *why = o.reason;
    if (endsTheRun(o)) c.stop = o;
    return false;
}

int Report::failed() const
{
    int n = 0;
    for (const Done& d : steps)
        if (!d.ok && d.action.step != Step::Skip) ++n;
    return n;
}

Engine::Engine(QString root, SyncState& state, Target& target, LocalGuard* guard)
    : m_root(std::move(root)), m_state(state), m_target(target), m_guard(guard)
{}

Report Engine::run(bool deletesConfirmed, const QDateTime& now)
{
    Report report;
    Context c;
    const std::optional<qint64> target = m_state.target(m_target.address(), true);
    const std::optional<QString> library = target ? m_state.library(*target) : std::nullopt;
    const std::optional<std::vector<Agreed>> agreed = library ? m_state.agreed(*target) : std::nullopt;
    if (!agreed) {
        report.error = m_state.error();
        return report;
    }
    c.target = *target;

    PlanInput in;
    in.now = now;
    in.deletesConfirmed = deletesConfirmed;
    in.agreed = *agreed;
    Outcome io;
    const std::optional<QString> identity = m_target.identity(&io);
    if (!identity) in.identity = Identity::Unreadable;
    else if (identity->isEmpty()) in.identity = Identity::Missing;
    else if (library->isEmpty() || *library == *identity) in.identity = Identity::Same;
    else in.identity = Identity::Different;

    // The change stamp before anything else is read, so a change made after this moment shows in
    // the next run.
    if (in.identity == Identity::Same && identity && !identity->isEmpty()) {
        Outcome so;
        if (const std::optional<QByteArray> bytes = m_target.get(kStampFile, &c.stampTag, &so))
            c.stamp = stampIn(*bytes);
        else if (so.code == Outcome::Missing) c.stamp = QString();
    } else if (in.identity == Identity::Missing) {
        c.stamp = QString(); // a library begun here: no stamp yet
    }

    // Nothing changed on the target since this run of the program last knew it whole (listed
    // then, and only its own changes since, each followed by a new stamp): what was agreed is
    // what it holds. Every change still carries its precondition, so a change another program
    // made meanwhile is refused, never overwritten, and found by the next whole listing.
    const std::optional<StampSeen> seen = m_state.stampSeen(c.target);
    const qint64 sinceListed = seen ? seen->listed.secsTo(now) : -1;
    const bool quiet = !m_target.listsCheaply() && in.identity == Identity::Same && !library->isEmpty()
                       && !in.agreed.empty() && seen && c.stamp && !c.stamp->isEmpty() && *c.stamp == seen->stamp
                       && sinceListed >= 0 && sinceListed < kFullListingSeconds;
    m_state.setStampSeen(c.target, std::nullopt);

    Scan scan = scanLocal(m_root);
    report.leftOut = scan.leftOut;
    in.localComplete = scan.complete;
    report.waiting = waitingFiles(scan.files, in.agreed);
    // The program's own renames and moves first, each one move there, so the listing after them
    // shows the files at their new names and nothing looks deleted.
    if (in.identity == Identity::Same && !in.agreed.empty()) {
        const std::optional<std::vector<PendingMove>> moves = m_state.pendingMoves(c.target);
        if (!moves) {
            report.error = m_state.error();
            return report;
        }
        for (const PendingMove& m : *moves) {
            Action a;
            a.step = Step::MoveRemote;
            a.path = m.from;
            a.aside = m.to;
            a.reason = QStringLiteral("在本程序里改名或移动");
            beforeChange(c);
            if (c.stop.code != Outcome::Done) {
                report.stop = c.stop.code;
                report.error = c.stop.reason;
                return report;
            }
            const Outcome o = m_target.moveEntry(m.from, m.to, m.folder);
            if (o) {
                if (!m_state.moveDone(c.target, m)) {
                    report.error = m_state.error();
                    return report;
                }
                report.steps.push_back({a, true, a.reason});
            } else if (o.code == Outcome::Missing || o.code == Outcome::Changed) {
                // Gone there, or its new name taken: the plan treats the files one by one.
                m_state.dropMove(m.id);
                report.steps.push_back({a, false, o.reason});
            } else {
                report.steps.push_back({a, false, o.reason});
                report.error = o.reason;
                if (endsTheRun(o)) report.stop = o.code;
                return report;
            }
        }
        if (!moves->empty()) {
            const std::optional<std::vector<Agreed>> afterMoves = m_state.agreed(c.target);
            if (!afterMoves) {
                report.error = m_state.error();
                return report;
            }
            in.agreed = *afterMoves;
        }
    }

    Listing listing;
    if (quiet) {
        for (const Agreed& a : in.agreed) listing.files.push_back({a.path, a.remoteSize, a.remoteTag, {}, {}});
        listing.complete = true;
    } else if (identity) {
        listing = m_target.list();
        report.listedWhole = true;
    }
    in.remoteComplete = identity && listing.complete;
    if (!in.remoteComplete && !listing.error.isEmpty()) report.error = listing.error;
    else if (!identity) {
        report.error = io.reason;
        report.stop = io.code;
        report.retryAfterS = io.retryAfterS;
    }

    // The first look: bytes are read only where size and time (or tag and size) moved since the
    // agreement; what differs is decided by their hash.
    const bool worthLooking = in.localComplete && in.remoteComplete && in.identity != Identity::Different;
    std::map<QString, const Agreed*> byPath;
    for (const Agreed& a : in.agreed) byPath[a.path] = &a;
    for (LocalFile& f : scan.files) {
        const auto a = byPath.find(f.path);
        if (worthLooking
            && (a == byPath.end() || a->second->localSize != f.size || a->second->localMtimeNs != f.mtimeNs)) {
            f.hash = hashFile(abs(f.path)).value_or(QByteArray());
            ++report.localRead;
        }
        c.local[f.path] = f;
    }
    in.local = std::move(scan.files);
    for (RemoteFile& f : listing.files) {
        if (!syncs(f.path)) continue;
        const auto a = byPath.find(f.path);
        if (worthLooking && (a == byPath.end() || a->second->remoteTag != f.tag || a->second->remoteSize != f.size)) {
            if (stopAsked()) {
                report.stopped = true;
                return report;
            }
            QString tag;
            Outcome got;
            ++report.remoteRead;
            if (std::optional<QByteArray> bytes = m_target.get(f.path, &tag, &got); bytes && tag == f.tag) {
                f.hash = hashOf(*bytes);
                c.fetched[f.path] = {std::move(*bytes), tag};
            } else if (endsTheRun(got)) {
                report.stop = got.code;
                report.error = got.reason;
                report.retryAfterS = got.retryAfterS;
                return report;
            }
        }
        c.remote[f.path] = f;
        in.remote.push_back(f);
    }

    const Plan p = plan(in);
    report.refusal = p.refusal;
    report.refusalReason = p.refusalReason;
    report.heldDeletes = p.heldDeletes;
    if (p.refusal != Refusal::None) return report;

    // A target without identity becomes this library's; one this computer meets first is joined.
    if (in.identity == Identity::Missing) {
        beforeChange(c);
        if (c.stop.code != Outcome::Done) {
            report.stop = c.stop.code;
            report.error = c.stop.reason;
            return report;
        }
        const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (const Outcome o = m_target.setIdentity(made); !o) {
            report.error = o.reason;
            return report;
        }
        if (!m_state.setLibrary(c.target, made)) {
            report.error = m_state.error();
            return report;
        }
    } else if (library->isEmpty() && !m_state.setLibrary(c.target, *identity)) {
        report.error = m_state.error();
        return report;
    }

    const int total = int(p.actions.size());
    int done = 0;
    if (m_progress && total > 0) m_progress(0, total);
    for (const Action& a : p.actions) {
        // What is left waits for the next sync, which plans it again from what both sides hold.
        if (c.stop.code != Outcome::Done) break;
        if (stopAsked()) {
            report.stopped = true;
            break;
        }
        Done d{a, false, a.reason};
        if (a.step != Step::Skip) {
            if (changesTarget(a.step)) {
                beforeChange(c);
                if (c.stop.code != Outcome::Done) break;
            }
            QString why;
            d.ok = step(c, a, &why);
            if (!d.ok) d.reason = why;
        }
        report.steps.push_back(d);
        if (m_progress) m_progress(++done, total);
    }
    if (c.stop.code != Outcome::Done) {
        report.stop = c.stop.code;
        report.error = c.stop.reason;
        report.retryAfterS = c.stop.retryAfterS;
    }
    if (stopAsked()) report.stopped = true;

    if (!m_daysId.isEmpty() && c.stop.code == Outcome::Done) syncDays(c, report);

    // The change stamp again after the last change, so a computer that read it meanwhile lists
    // again; a target that holds none yet gets one, so the next run need not list it.
    bool stamped = c.stamp && !c.stamp->isEmpty();
    if (c.changedTarget && !c.stampEnded) stamped = touchStamp(c) && c.firstStamp;
    else if (c.stamp && c.stamp->isEmpty() && c.stop.code == Outcome::Done) stamped = touchStamp(c);
    // What was agreed stands for the target next time only after a run that left nothing open.
    bool clean = stamped && !report.stopped && report.error.isEmpty() && report.stop == Outcome::Done
                 && report.heldDeletes.empty() && report.steps.size() == p.actions.size();
    for (const Done& d : report.steps) clean = clean && d.ok;
    if (clean) m_state.setStampSeen(c.target, StampSeen{*c.stamp, quiet ? seen->listed : now});
    return report;
}

void Engine::setDays(const QString& id, const QByteArray& bytes)
{
    static const QRegularExpression safe(QStringLiteral("^[0-9A-Za-z-]{1,64}$"));
    m_daysId = safe.match(id).hasMatch() ? id : QString();
    m_days = bytes;
}

void Engine::syncDays(Context& c, Report& report)
{
    static const QRegularExpression named(QStringLiteral("^([0-9A-Za-z-]{1,64})\\.txt$"));
    const QString folder = kBookkeepingFolder + QLatin1Char('/') + kDaysFolder + QLatin1Char('/');
    const QString own = folder + m_daysId + QStringLiteral(".txt");
    std::optional<std::pair<QByteArray, QString>> written = m_state.daysWritten(c.target);
    // Nothing of the others changes without a new stamp: they are read when the target is listed.
    if (report.listedWhole) {
        Outcome o;
        const std::optional<std::vector<RemoteFile>> files = m_target.listBookkeeping(kDaysFolder, &o);
        if (!files) return;
        QList<QPair<QString, QByteArray>> others;
        std::optional<QString> ownTag;
        for (const RemoteFile& f : *files) {
            const QRegularExpressionMatch m = named.match(f.path.mid(folder.size()));
            if (!m.hasMatch()) continue;
            if (f.path == own) {
                ownTag = f.tag;
                continue;
            }
            QString tag;
            Outcome got;
            const std::optional<QByteArray> bytes =
                f.size <= kDaysFileLimit ? m_target.get(f.path, &tag, &got) : std::nullopt;
            others.append({m.captured(1), bytes.value_or(QByteArray())});
        }
        report.otherDays = others;
        if (!ownTag) written.reset();
        else if (written && written->second != *ownTag) written = std::pair<QByteArray, QString>{{}, *ownTag};
        else if (!written) written = std::pair<QByteArray, QString>{QByteArray(), *ownTag};
    }
    if (m_days.isEmpty() || (written && written->first == m_days)) return;
    beforeChange(c);
    QString tag;
    Outcome o = m_target.put(own, m_days, written ? written->second : QString(), &tag);
    if (o.code == Outcome::Changed) {
        // Only this computer writes it: what is there now is replaced.
        QString now;
        Outcome read;
        if (m_target.get(own, &now, &read) || read.code == Outcome::Missing) o = m_target.put(own, m_days, now, &tag);
    }
    m_state.setDaysWritten(c.target, o ? std::optional(std::pair<QByteArray, QString>{m_days, tag}) : std::nullopt);
}

void Engine::beforeChange(Context& c)
{
    // A computer that reads the stamp from now on lists the target whole, also when this run ends
    // half way (a crash, a server gone).
    if (c.changedTarget) return;
    c.changedTarget = true;
    const bool running = c.stop.code == Outcome::Done;
    c.firstStamp = touchStamp(c);
    // Ended by the stamp itself: nothing was changed.
    c.stampEnded = running && c.stop.code != Outcome::Done;
}

bool Engine::touchStamp(Context& c)
{
    const QString stamp = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray bytes = (stamp + QLatin1Char('\n')).toUtf8();
    QString tag;
    if (c.stamp) {
        const Outcome o = m_target.put(kStampFile, bytes, c.stampTag, &tag);
        if (o) {
            c.stamp = stamp;
            c.stampTag = tag;
            return true;
        }
        if (o.code != Outcome::Changed) {
            // A password refused, a full account, the server's limit: no change would go through.
            if (endsTheRun(o) && c.stop.code == Outcome::Done) c.stop = o;
            c.stamp.reset();
            return false;
        }
    }
    // Another computer wrote one meanwhile (or it could not be read): what this one knows is not
    // the whole target, but the others must still hear of its changes.
    c.stamp.reset();
    QString now;
    Outcome read;
    if (m_target.get(kStampFile, &now, &read) || read.code == Outcome::Missing)
        m_target.put(kStampFile, bytes, now, &tag);
    return false;
}

void Engine::removeEmptiedFolders(const QString& path) const
{
    // The folders the file leaves empty go with it (a volume moved or deleted on the other
    // computer), never a shelf; rmdir takes only an empty folder.
    QStringList parts = path.split(QLatin1Char('/'));
    parts.removeLast();
    while (parts.size() > 1) {
        if (::rmdir(QFile::encodeName(abs(parts.join(QLatin1Char('/')))).constData()) != 0) break;
        parts.removeLast();
    }
}

bool Engine::record(Context& c, const QString& path, const QByteArray& hash, const FileStamp& local,
                    const RemoteFile& remote, QString* why)
{
    if (m_state.record(c.target, {path, hash, local.size, local.mtimeNs, remote.size, remote.tag})) return true;
    *why = m_state.error();
    return false;
}

std::optional<QByteArray> Engine::remoteBytes(Context& c, const QString& path, QString* why)
{
    if (const auto f = c.fetched.find(path); f != c.fetched.end()) return f->second.first;
    QString tag;
    Outcome o;
    std::optional<QByteArray> bytes = m_target.get(path, &tag, &o);
    if (!bytes) {
        failed(c, o, why);
        return std::nullopt;
    }
    const auto listed = c.remote.find(path);
    if (listed == c.remote.end() || listed->second.tag != tag) {
        *why = QStringLiteral("同步目标里的文件刚被改过，下次再同步");
        return std::nullopt;
    }
    c.fetched[path] = {*bytes, tag};
    return bytes;
}

bool Engine::upload(Context& c, const QString& path, const QByteArray& hash, const QString& expectTag, QString* why)
{
    const QString file = abs(path);
    const FileStamp before = stampOf(file);
    const std::optional<QByteArray> bytes = readWholeFile(file, why);
    if (!bytes) return false;
    if (stampOf(file) != before) {
        *why = QStringLiteral("本机的文件正在改动，下次再同步");
        return false;
    }
    const QByteArray h = hashOf(*bytes);
    if (!hash.isEmpty() && h != hash) {
        *why = QStringLiteral("本机的文件刚改过，下次再同步");
        return false;
    }
    QString tag;
    if (const Outcome o = m_target.put(path, *bytes, expectTag, &tag); !o) return failed(c, o, why);
    const RemoteFile now{path, qint64(bytes->size()), tag, h, {}};
    c.remote[path] = now;
    return record(c, path, h, before, now, why);
}

bool Engine::writeLocal(Context&, const QString& path, const QByteArray& bytes, const QByteArray& expectHash,
                        QString* why, FileStamp* stamp)
{
    const QString file = abs(path);
    std::optional<QByteArray> current;
    if (expectHash.isEmpty()) {
        // Whatever is there (a link, a folder, a file named in another encoding) was not planned for.
        if (entryExists(file)) {
            *why = QStringLiteral("本机已经有同名的文件");
            return false;
        }
    } else {
        current = readWholeFile(file, why);
        if (!current) return false;
        if (hashOf(*current) != expectHash) {
            *why = QStringLiteral("本机的文件刚改过，下次再同步");
            return false;
        }
    }
    if (m_guard && !m_guard->mayReplace(file)) {
        *why = QStringLiteral("这一章正在输入，保存后下次再同步");
        return false;
    }
    if (current && m_guard && !m_guard->aboutToReplace(file, *current)) {
        *why = QStringLiteral("没能先把本机的版本存进历史，下次再同步");
        return false;
    }
    if (!makeParents(m_root, path, why)) return false;
    if (const FileResult w = writeFileAtomically(file, bytes, stamp); !w) {
        *why = w.error;
        return false;
    }
    if (m_guard) m_guard->written(file);
    return true;
}

bool Engine::step(Context& c, const Action& a, QString* why)
{
    switch (a.step) {
    case Step::Upload: return upload(c, a.path, a.hash, a.expectTag, why);
    case Step::Download: {
        const std::optional<QByteArray> bytes = remoteBytes(c, a.path, why);
        if (!bytes) return false;
        const QByteArray h = hashOf(*bytes);
        if (!a.hash.isEmpty() && h != a.hash) {
            *why = QStringLiteral("同步目标里的文件刚被改过，下次再同步");
            return false;
        }
        FileStamp stamp;
        if (!writeLocal(c, a.path, *bytes, a.expectHash, why, &stamp)) return false;
        RemoteFile remote = c.remote[a.path];
        remote.tag = c.fetched[a.path].second;
        return record(c, a.path, h, stamp, remote, why);
    }
    case Step::KeepBoth: {
        // The other version is safe here first, then on the target beside the chapter; only then
        // does this computer's version take the chapter's name there.
        const std::optional<QByteArray> theirs = remoteBytes(c, a.path, why);
        if (!theirs) return false;
        if (hashOf(*theirs) != a.remoteHash) {
            *why = QStringLiteral("同步目标里的文件刚被改过，下次再同步");
            return false;
        }
        FileStamp stamp;
        if (!writeLocal(c, a.aside, *theirs, {}, why, &stamp)) return false;
        QString tag;
        if (const Outcome o = m_target.put(a.aside, *theirs, {}, &tag); !o) return failed(c, o, why);
        if (!record(c, a.aside, a.remoteHash, stamp, {a.aside, qint64(theirs->size()), tag, a.remoteHash, {}}, why))
            return false;
        return upload(c, a.path, a.hash, a.expectTag, why);
    }
    case Step::DeleteLocal: {
        const QString file = abs(a.path);
        const std::optional<QByteArray> current = readWholeFile(file, why);
        if (!current) return false;
        if (hashOf(*current) != a.expectHash) {
            *why = QStringLiteral("本机的文件刚改过，保留");
            return false;
        }
        if (m_guard && !m_guard->mayReplace(file)) {
            *why = QStringLiteral("这一章正在输入，保留");
            return false;
        }
        if (m_guard && !m_guard->aboutToReplace(file, *current)) {
            *why = QStringLiteral("没能先把本机的版本存进历史，保留");
            return false;
        }
        if (const FileResult r = removeToTrash(file); !r) {
            *why = r.error;
            return false;
        }
        if (m_guard) m_guard->deleted(file);
        removeEmptiedFolders(a.path);
        if (m_state.forget(c.target, a.path)) return true;
        *why = m_state.error();
        return false;
    }
    case Step::DeleteRemote: {
        if (const Outcome o = m_target.remove(a.path, a.expectTag); !o) return failed(c, o, why);
        if (m_state.forget(c.target, a.path)) return true;
        *why = m_state.error();
        return false;
    }
    case Step::MoveLocal: {
        const QString from = abs(a.path);
        const QString to = abs(a.aside);
        const std::optional<QByteArray> current = readWholeFile(from, why);
        if (!current) return false;
        if (hashOf(*current) != a.expectHash) {
            *why = QStringLiteral("本机的文件刚改过，下次再同步");
            return false;
        }
        if (m_guard && !m_guard->mayReplace(from)) {
            *why = QStringLiteral("这一章正在输入，保存后下次再同步");
            return false;
        }
        if (!makeParents(m_root, a.aside, why)) return false;
        if (const FileResult r = renameWithoutReplacing(from, to); !r) {
            *why = r.error;
            return false;
        }
        if (m_guard) m_guard->moved(from, to);
        removeEmptiedFolders(a.path);
        if (!record(c, a.aside, a.expectHash, stampOf(to), c.remote[a.aside], why)) return false;
        if (m_state.forget(c.target, a.path)) return true;
        *why = m_state.error();
        return false;
    }
    case Step::MoveRemote: {
        QString tag;
        if (const Outcome o = m_target.move(a.path, a.aside, a.expectTag, &tag); !o) return failed(c, o, why);
        const LocalFile& l = c.local[a.aside];
        FileStamp stamp;
        stamp.size = l.size;
        stamp.mtimeNs = l.mtimeNs;
        if (!record(c, a.aside, a.hash, stamp, {a.aside, l.size, tag, a.hash, {}}, why)) return false;
        if (m_state.forget(c.target, a.path)) return true;
        *why = m_state.error();
        return false;
    }
    case Step::Agree: {
        const LocalFile& l = c.local[a.path];
        FileStamp stamp;
        stamp.size = l.size;
        stamp.mtimeNs = l.mtimeNs;
        return record(c, a.path, a.hash, stamp, c.remote[a.path], why);
    }
    case Step::Forget:
        if (m_state.forget(c.target, a.path)) return true;
        *why = m_state.error();
        return false;
    case Step::Skip: return false;
    }
    return false;
}

} // namespace Sync
