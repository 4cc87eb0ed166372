#pragma once
// The sync planner: what to do with every file, from what both sides last agreed on, what this
// computer holds now and what the target lists. A pure function of its input, so each rule is
// tested with tables before any transfer exists. It never compares the clocks of two computers:
// a change is a difference from the agreed bytes, told by the content hash (size and time, or the
// listing's ETag and size, only as a first look that says "unchanged").
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace Sync {

// One file both sides agreed on at the last sync. Paths are relative to the application folder,
// "/"-separated, as the target names them.
struct Agreed {
    QString path;
    QByteArray hash; // of the bytes both sides held
    // The first look recorded with it: the local file's size and modification time, and the
    // target's ETag (or what the target has in its place) and size.
    qint64 localSize = -1;
    qint64 localMtimeNs = 0;
    qint64 remoteSize = -1;
    QString remoteTag;
};

// A file of this computer's shelves; hash empty when it was not read (the first look said it is
// unchanged, or it could not be read).
struct LocalFile {
    QString path;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    QByteArray hash;
};

// A file the target lists; hash empty when not known (only fetched bytes tell it).
struct RemoteFile {
    QString path;
    qint64 size = 0;
    QString tag;
    QByteArray hash;
    QString computer; // the computer that wrote it, when the target says; only for names
};

// What the target's library identity says against the one this computer synced with.
enum class Identity {
    Same,      // the library synced with before (or a new target this computer may claim)
    Missing,   // the target holds no identity
    Different, // another library
    Unreadable // the identity could not be read
};

struct PlanInput {
    std::vector<Agreed> agreed;
    std::vector<LocalFile> local;
    std::vector<RemoteFile> remote;
    Identity identity = Identity::Same;
    bool remoteComplete = true; // false for a failed, cut short or shallow listing
    bool localComplete = true;  // false when a folder of the shelves could not be read
    bool deletesConfirmed = false;
    QDateTime now; // this computer's clock, only for the names of kept copies
};

enum class Step {
    Upload,       // local bytes to the target; expectTag: the target's file as listed (empty: none)
    Download,     // the target's bytes here; expectHash: the local file as planned (empty: none)
    KeepBoth,     // local stays, the target's version is written beside (aside) on both sides
    DeleteLocal,  // the local file still holds the agreed bytes and the target's is gone
    DeleteRemote, // the target's file still holds the agreed bytes (expectTag) and the local is gone
    MoveLocal,    // the target moved a file (path to aside): the same move here
    MoveRemote,   // this computer moved a file (path to aside): one move on the target
    Agree,        // both hold the same bytes: record them (and the first look)
    Forget,       // gone on both sides
    Skip,         // nothing done; reason says why
};

struct Action {
    Step step = Step::Skip;
    QString path;
    QString aside;         // KeepBoth: the copy's path; MoveLocal, MoveRemote: the new path
    QByteArray hash;       // the bytes the action moves or agrees on, when known
    QByteArray expectHash; // the local file the action replaces or deletes (empty: none may be there)
    QString expectTag;     // the target's file the action replaces or deletes (empty: none may be there)
    QByteArray remoteHash; // KeepBoth: the target's version written beside
    QString reason;        // for the sync log, in Chinese
    bool operator==(const Action&) const = default;
};

enum class Refusal {
    None,
    OtherLibrary,    // the target holds another library
    TargetEmptied,   // the target lost its identity or its files since the last sync
    LocalEmptied,    // this computer's shelves are gone since the last sync
    ListingFailed,   // the target's listing (or identity) could not be read whole
    LocalScanFailed, // a folder here could not be read
};

struct Plan {
    Refusal refusal = Refusal::None;
    QString refusalReason;
    std::vector<Action> actions;
    // Deletes held until the author confirms them: more than kMassDeleteFiles chapters, or more
    // than kMassDeleteShare of a book's.
    std::vector<Action> heldDeletes;
};

inline constexpr int kMassDeleteFiles = 10;
inline constexpr int kMassDeletePercent = 20;

Plan plan(const PlanInput& input);

// The label of the other computer's version kept beside a chapter: "另一台电脑的版本 书房
// 2026-12-14 15时30分" (without a name when the target does not say which computer wrote it).
QString otherComputerLabel(const QString& computer, const QDateTime& at);

// The book a path belongs to for the mass-delete rule: shelf and book ("Book/长夜"), or the top
// folder for files outside the shelves.
QString bookOf(const QString& path);
// Whether a path is a chapter for the mass-delete rule.
bool isChapter(const QString& path);

QString describe(Refusal refusal);

} // namespace Sync
