#pragma once
// A plain folder as the sync target: a USB disk, a NAS mount, a folder another client syncs. It
// holds the library as the application folder does (Book/..., late/, checks/). Files are written
// through a temporary file and a rename, so a pulled cable never leaves half a chapter; deletes go
// to the desktop's trash, as the program's own do. The tag of a file is its size and modification
// time: only a first look, since the planner decides by the bytes.
#include "sync/target.h"

namespace Sync {

class FolderTarget : public Target {
public:
    explicit FolderTarget(QString root);

    QString address() const override { return m_root; }
    std::optional<QString> identity(Outcome* outcome) override;
    Outcome setIdentity(const QString& identity) override;
    Listing list() override;
    std::optional<QByteArray> get(const QString& path, QString* tag, Outcome* outcome) override;
    Outcome put(const QString& path, const QByteArray& bytes, const QString& expectTag, QString* tag) override;
    Outcome remove(const QString& path, const QString& expectTag) override;
    Outcome move(const QString& from, const QString& to, const QString& expectTag, QString* tag) override;
    Outcome moveEntry(const QString& from, const QString& to, bool folder) override;
    std::optional<std::vector<RemoteFile>> listBookkeeping(const QString& folder, Outcome* outcome) override;

private:
    QString full(const QString& path) const { return m_root + QLatin1Char('/') + path; }
    // The tag the file at path has now: empty when nothing is there, "?" for something not a file.
    QString tagNow(const QString& path) const;
    Outcome expect(const QString& path, const QString& expectTag) const;

    QString m_root;
};

// Makes the folders on the way to root/relative's file, refusing a link or a file on the way (a
// name that would lead out of root). The reason in *error.
bool makeParents(const QString& root, const QString& relative, QString* error);

} // namespace Sync
