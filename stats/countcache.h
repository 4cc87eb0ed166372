#pragma once
// What each chapter file held when it was last counted (its size, time and counts), kept folder by
// folder: a scan looks a folder's chapters up by their file names without making a path for each,
// and a folder renamed or deleted moves or drops its chapters at once.
#include "stats/statsdb.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class CountCache {
public:
    // One folder's chapters by file name. A scan looks up every chapter here, so names are hashed
    // with a short FNV-1a of their UTF-16 units rather than Qt's seeded string hash, and looked up
    // by view without a copy.
    class Folder {
    public:
        const CachedCount* find(QStringView name) const
        {
            const auto it = m_names.find(name);
            return it == m_names.end() ? nullptr : &it->second;
        }
        void insert(const QString& name, const CachedCount& count) { m_names.insert_or_assign(name, count); }
        void remove(QStringView name)
        {
            if (const auto it = m_names.find(name); it != m_names.end()) m_names.erase(it);
        }
        // Everything of other, taking its values where both have a name.
        void merge(Folder&& other);
        qsizetype size() const { return qsizetype(m_names.size()); }
        bool isEmpty() const { return m_names.empty(); }

    private:
        struct Hash {
            using is_transparent = void;
            size_t operator()(QStringView name) const noexcept
            {
                quint64 h = 14695981039346656037ull;
                for (const QChar c : name) h = (h ^ c.unicode()) * 1099511628211ull;
                return size_t(h);
            }
        };
        struct Same {
            using is_transparent = void;
            bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
        };
        std::unordered_map<QString, CachedCount, Hash, Same> m_names;
    };

    // The cache table of the database file, read through a read-only connection of its own (from
    // any thread); empty when it cannot be. The whole file is checked first: damaged, nothing is
    // read and damaged says so.
    static CountCache read(const QString& filePath, bool* damaged = nullptr);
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

// The cache read from the database file on a thread of its own. The program starts one as soon as
// its folder is known, so the rows are in before the scan lists the shelf.
class CacheRead {
public:
    explicit CacheRead(const QString& filePath);
    ~CacheRead();
    CacheRead(const CacheRead&) = delete;
    CacheRead& operator=(const CacheRead&) = delete;

    bool isDone() const { return m_done; }
    // What was read, waiting for it; damaged when the file was found damaged (nothing read).
    CountCache take(bool* damaged);

    // One read started early for the file, kept until the first taker asks for it.
    static void startEarly(const QString& filePath);
    // That read when it was of this file (null otherwise; one of another file is dropped).
    static std::unique_ptr<CacheRead> takeEarly(const QString& filePath);

private:
    QString m_file;
    CountCache m_cache;
    bool m_damaged = false;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
