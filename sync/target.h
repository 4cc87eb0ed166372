#pragma once
// A place the library syncs with: a plain folder or a WebDAV server, behind one interface. Every
// change takes a precondition on the file it replaces or removes (the tag it had when listed, or
// none at all), so a change made meanwhile by another computer is never overwritten: the step
// answers Changed and the next sync plans again.
#include "sync/plan.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace Sync {

struct Outcome {
    enum Code {
        Done,
        Changed,     // the precondition failed: the file is not as listed (or is there when none was)
        Missing,     // no such file
        Refused,     // the target will not take this name or file
        Locked,      // locked for now; later
        Full,        // no room left
        Denied,      // the password or the rights
        Throttled,   // too many requests; retryAfterS says when to come back
        Unreachable, // the target cannot be reached now (no network, the disk not there)
        Failed,      // anything else; reason says what
    };
    Code code = Done;
    QString reason;
    int retryAfterS = 0;
    explicit operator bool() const { return code == Done; }
};

struct Listing {
    std::vector<RemoteFile> files; // below the synced folders, sorted by path
    bool complete = false;         // false when any part could not be read
    QString error;
};

// The hidden folder on a target that holds its library identity.
inline const QString kBookkeepingFolder = QStringLiteral(".qinghe-sync");
// The change stamp there: every computer of this program writes a new one after it changed the
// target, so another that finds the stamp it last saw need not list the whole target. Other
// programs do not write it: a full listing at each start of the program and every hour still
// finds what they changed.
inline const QString kStampFile = kBookkeepingFolder + QStringLiteral("/stamp");
// Each computer's days of writing, one small file each named by the computer's id.
inline const QString kDaysFolder = QStringLiteral("days");

class Target {
public:
    virtual ~Target() = default;
    // What the state knows the target by: a folder's path, a server's URL with its folder.
    virtual QString address() const = 0;
    // Whether a whole listing costs little (a folder on a disk) or many requests (a server): only
    // then does the change stamp stand in for it.
    virtual bool listsCheaply() const { return true; }

    // The library identity stored at the target: empty when it holds none, nullopt when it could
    // not be read.
    virtual std::optional<QString> identity(Outcome* outcome) = 0;
    virtual Outcome setIdentity(const QString& identity) = 0;

    virtual Listing list() = 0;
    // The file's bytes and its tag as they were read.
    virtual std::optional<QByteArray> get(const QString& path, QString* tag, Outcome* outcome) = 0;
    // Writes the file whole or not at all, if it still has expectTag (empty: if it does not
    // exist); the new tag in *tag.
    virtual Outcome put(const QString& path, const QByteArray& bytes, const QString& expectTag, QString* tag) = 0;
    virtual Outcome remove(const QString& path, const QString& expectTag) = 0;
    // Moves a file that still has expectTag to a name nothing holds; the new tag in *tag.
    virtual Outcome move(const QString& from, const QString& to, const QString& expectTag, QString* tag) = 0;
    // Moves a file or a folder with all it holds to a name nothing holds, whatever it holds now
    // (an edit made elsewhere goes along): the program's own renames and moves.
    virtual Outcome moveEntry(const QString& from, const QString& to, bool folder) = 0;
    // The files of a folder in the hidden folder (folder: relative to it), none when it is not
    // there; nullopt when it could not be read.
    virtual std::optional<std::vector<RemoteFile>> listBookkeeping(const QString& folder, Outcome* outcome)
    {
        Q_UNUSED(folder);
        Q_UNUSED(outcome);
        return std::vector<RemoteFile>{};
    }
};

} // namespace Sync
