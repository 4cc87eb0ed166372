#pragma once
// What each chapter file held when it was last counted (its size, time and counts), kept folder by
// folder: a scan looks a folder's chapters up by their file names without making a path for each,
// and a folder renamed or deleted moves or drops its chapters at once.
#include "stats/statsdb.h"

#include <QFuture>
#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class CountCache {
public:
    // One folder's chapters by file name. A scan looks up every chapter of a folder, mostly in the
    // order their rows were written, so the names lie one after another in one string and a look-up
    // tries the entry after the last one found first; only when that misses are the names hashed
    // (a short FNV-1a of their UTF-16 units rather than Qt's seeded string hash). Look-ups move that
    // guess along: a folder is used from one thread at a time.
    class Folder {
    public:
        const CachedCount* find(QStringView name) const
        {
            const qsizetype i = indexOf(name);
            return i < 0 ? nullptr : &m_entries[size_t(i)].count;
        }
        void insert(QStringView name, const CachedCount& count);
        void remove(QStringView name);
        // Everything of other, taking its values where both have a name.
        void merge(Folder&& other);
        qsizetype size() const { return m_live; }
        bool isEmpty() const { return m_live == 0; }

    private:
        friend class CountCache;
        // A name known not to be there yet, from its UTF-8 bytes.
        void appendUtf8(const char* name, qsizetype size, const CachedCount& count);
        struct Entry {
            qsizetype at = 0;
            qsizetype length = -1; // -1: removed
            CachedCount count;
        };
        QStringView nameOf(const Entry& e) const { return QStringView(m_names).mid(e.at, e.length); }
        qsizetype indexOf(QStringView name) const;
        struct Hash {
            using is_transparent = void;
            size_t operator()(QStringView name) const noexcept
            {
                quint64 h = 14695981039346656037ull;
                for (const QChar c : name) h = (h ^ c.unicode()) * 1099511628211ull;
                return size_t(h);
            }
        };
        QString m_names;
        std::vector<Entry> m_entries;
        qsizetype m_live = 0;
        mutable size_t m_next = 0;
        // Views into m_names, made at the first look-up the order does not answer.
        mutable std::unordered_map<QStringView, size_t, Hash> m_index;
    };

    // The cache table of the database file, read through a read-only connection of its own (from
    // any thread), with paths made absolute again; empty when it cannot be. The whole file is checked first: damaged,
    // nothing is read and damaged says so.
    static CountCache read(const QString& filePath, bool* damaged = nullptr);

    bool isEmpty() const { return m_folders.isEmpty(); }
    void forEach(const std::function<void(const QString& path, const CachedCount&)>& visit) const;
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
    // A run of rows of one folder, added to what the folder already holds.
    void take(const QString& folderPath, Folder&& folder);

    QHash<QString, Folder> m_folders;
};

// The cache read from the database file as a QtConcurrent job. The program starts one as soon as
// its folder is known, so the rows are in before the scan lists the shelf.
class CacheRead {
public:
    explicit CacheRead(const QString& filePath);
    ~CacheRead();
    CacheRead(const CacheRead&) = delete;
    CacheRead& operator=(const CacheRead&) = delete;

    bool isDone() const { return m_read.isFinished(); }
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
    QFuture<void> m_read;
};
