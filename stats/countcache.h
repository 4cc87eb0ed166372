#pragma once
// What each chapter file held when it was last counted (its size, time and counts), kept folder by
// folder: a scan looks a folder's chapters up by their file names without making a path for each,
// and a folder renamed or deleted moves or drops its chapters at once.
#include "stats/statsdb.h"

#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class CountCache {
public:
    using Folder = QHash<QString, CachedCount>; // by file name

    // Rows of one folder that come one after another are put in together.
    static CountCache fromRows(std::vector<std::pair<QString, CachedCount>> rows);
    static CountCache fromHash(const QHash<QString, CachedCount>& counts);

    bool isEmpty() const { return m_folders.isEmpty(); }
    qsizetype size() const;
    // Null when nothing of the folder (the path before the file name) is known.
    const Folder* folder(const QString& folderPath) const;
    std::optional<CachedCount> value(const QString& path) const;
    void insert(const QString& path, const CachedCount& count);
    void removeChapter(const QString& path);
    // Everything below the folder.
    void removeFolder(const QString& folderPath);
    void renameChapter(const QString& oldPath, const QString& newPath);
    void renameFolder(const QString& oldPath, const QString& newPath);

private:
    QHash<QString, Folder> m_folders;
};
