#pragma once
// What syncs: the three shelves, "late" and "checks" below the application folder, every plain file
// there as bytes. Links are not followed, and a name that is not UTF-8 (code page 936 bytes from an
// archive made on Windows) is left out with everything below it and reported, since the target
// names files in UTF-8 and a name changed on the way would come back as another file. The
// databases, config.ini, the recovery copy, the lock and the program lie beside these folders, so
// they never sync; temporary files of a save in progress are left out too.
#include "sync/plan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Sync {

// The folders below the application folder that sync.
const QStringList& syncedFolders();

struct LeftOut {
    QString shown; // the relative path as the tree shows it (code page 936 decoded)
    QString reason;
};

struct Scan {
    std::vector<LocalFile> files; // sorted by path; hashes not read
    std::vector<LeftOut> leftOut;
    // False when a folder could not be read: a file missing from the scan may then still exist.
    bool complete = true;
    QStringList unreadable;
};

// Scans the synced folders of the application folder at root (a folder missing is empty).
Scan scanLocal(const QString& root);

// Whether a relative path may sync: UTF-8 names below a synced folder, none a save's temporary
// file or hidden sync bookkeeping. The target's listing is held to the same rule.
bool syncs(const QString& relativePath);

// The hash the planner compares: SHA-256 of the exact bytes.
QByteArray hashOf(const QByteArray& bytes);
// The hash of a file's bytes; nullopt when it cannot be read whole.
std::optional<QByteArray> hashFile(const QString& path, QString* error = nullptr);

} // namespace Sync
