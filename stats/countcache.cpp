/*
 * Keeps cached chapter counts grouped by folder and loads them from the chapter_count table. A
 * Folder packs its names into one string with entries pointing into it. It answers a look-up by
 * first trying the entry after the last hit, then a lazily built hash of views into that string,
 * and it marks removed entries instead of erasing them. read decodes each run of rows sharing a
 * folder into one Folder and hands it to take. CacheRead runs read as a background job, one of
 * which can wait in a static slot for its first taker.
 */
#include "stats/countcache.h"

#include "toolkit/renamedpath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include "db/sqlite.h"

#include <cstring>

#include <optional>

namespace {
// The folder and the file name of a path.
std::pair<QString, QString> split(const QString& path)
{
    // a/b/c.txt gives a/b and c.txt; with no slash the folder is empty and the whole path is the
    // name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return {path.left(qMax<qsizetype>(0, slash)), path.mid(slash + 1)};
}
} // namespace

qsizetype CountCache::Folder::indexOf(QStringView name) const
{
    // A removed entry has length -1, so it never matches here.
    if (m_next < m_entries.size()) {
        const Entry& e = m_entries[m_next];
        if (e.length == name.size() && nameOf(e) == name) return qsizetype(m_next++);
    }
    // The hash is rebuilt whenever it is empty; insert and appendUtf8 empty it when the names
    // string may have moved.
    if (m_index.empty() && m_live > 0) {
        m_index.reserve(size_t(m_live));
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].length >= 0) m_index.emplace(nameOf(m_entries[i]), i);
    }
    const auto it = m_index.find(name);
    if (it == m_index.end()) return -1;
    // A hash hit moves the guess too, so a scan that jumped once goes on in order from there.
    m_next = it->second + 1;
    return qsizetype(it->second);
}

void CountCache::Folder::insert(QStringView name, const CachedCount& count)
{
    if (const qsizetype i = indexOf(name); i >= 0) {
        m_entries[size_t(i)].count = count;
        return;
    }
    const QChar* before = m_names.constData();
    const qsizetype at = m_names.size();
    m_names.append(name);
    m_entries.push_back({at, name.size(), count});
    ++m_live;
    // The views of the index lead into the old string once it has moved.
    if (m_names.constData() != before) m_index.clear();
    else if (!m_index.empty()) m_index.emplace(nameOf(m_entries.back()), m_entries.size() - 1);
}

void CountCache::Folder::appendUtf8(const char* name, qsizetype size, const CachedCount& count)
{
    // The decoder is thread_local because read may run on any thread; being stateless, it keeps
    // nothing from one name to the next.
    thread_local QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const qsizetype at = m_names.size();
    // The string is grown to the decoder's upper bound, filled in place and shrunk to what was
    // written, so no separate UTF-16 copy is made. The resize may move the string, hence the index
    // is always cleared. No duplicate check is made.
    m_names.resize(at + utf8.requiredSpace(size));
    const QChar* end = utf8.appendToBuffer(m_names.data() + at, QByteArrayView(name, size));
    m_names.resize(end - m_names.constData());
    m_entries.push_back({at, m_names.size() - at, count});
    ++m_live;
    m_index.clear();
}

void CountCache::Folder::remove(QStringView name)
{
    const qsizetype i = indexOf(name);
    if (i < 0) return;
    // The hash entry goes before the length becomes -1, since nameOf needs the length to form the
    // key. The name's characters stay in m_names.
    if (!m_index.empty()) m_index.erase(nameOf(m_entries[size_t(i)]));
    m_entries[size_t(i)].length = -1;
    --m_live;
}

void CountCache::Folder::merge(Folder&& other)
{
    for (const Entry& e : other.m_entries)
        if (e.length >= 0) insert(other.nameOf(e), e.count);
    other = Folder();
}

void CountCache::take(const QString& folderPath, Folder&& folder)
{
    if (folder.isEmpty()) return;
    Folder& kept = m_folders[folderPath];
    // A kept folder with no live entries is replaced outright, which drops its dead names.
    if (kept.isEmpty()) kept = std::move(folder);
    else kept.merge(std::move(folder));
    // The reset lets read reuse the same variable for its next run.
    folder = Folder();
}

CountCache CountCache::read(const QString& filePath, bool* damaged)
{
    if (damaged) *damaged = false;
    CountCache cache;
    if (!QFileInfo::exists(filePath)) return cache;
    // SQLite's own interface, not Qt SQL's: at start every row counts, and Qt would make a QVariant
    // of each value and a UTF-16 copy of each path. The connection is this thread's alone: no locks.
    const db::Handle handle = db::openReadOnly(filePath, StatsDb::kBusyTimeoutMs);
    if (!handle) return cache;
    const db::Fault check = db::quickCheck(handle.get());
    if (check != db::Fault::None) {
        // Busy or unreadable is no reason to set the file aside; only damage is.
        if (damaged) *damaged = check == db::Fault::Corrupt;
        return cache;
    }
    const db::Statement q = db::prepare(handle.get(), "SELECT path, size, mtime, zi, hanzi FROM chapter_count");
    if (!q) return cache;
    // Paths inside the application folder (where the file lies) are stored relative to it.
    const QString root = QFileInfo(filePath).absolutePath();
    // Rows of one folder mostly come one after another: the folder's path is made once for them.
    QByteArray folderBytes;
    // -2 matches no real cut, which is at least -1, so the first row always starts a folder.
    qsizetype folderCut = -2;
    QString folderPath;
    Folder folder;
    auto flush = [&] { cache.take(folderPath, std::move(folder)); };
    while (sqlite3_step(q.get()) == SQLITE_ROW) {
        const auto* path = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
        // The length is asked after the text, so it is the byte length of that UTF-8 text. The
        // text lasts only until the next step, hence the name is decoded at once and the folder
        // bytes copied.
        const int size = sqlite3_column_bytes(q.get(), 0);
        if (!path || size == 0) continue;
        const auto* slash = static_cast<const char*>(memrchr(path, '/', size_t(size)));
        // -1: a chapter right in the application folder.
        const qsizetype cut = slash ? slash - path : -1;
        // Rows Book/a.txt and Book/b.txt share cut 4 and bytes, so b joins a's Folder;
        // /home/u/x.txt has cut 7 and flushes Book. A folder met again later is merged by take.
        if (cut != folderCut || (cut > 0 && std::memcmp(path, folderBytes.constData(), size_t(cut)) != 0)) {
            flush();
            folderCut = cut;
            folderBytes = QByteArray(path, qMax<qsizetype>(0, cut));
            if (cut < 0) folderPath = root;
            else if (path[0] == '/') folderPath = QString::fromUtf8(folderBytes);
            else folderPath = root + QLatin1Char('/') + QString::fromUtf8(folderBytes);
        }
        // The table holds each path once.
        const qsizetype nameAt = cut + 1;
        folder.appendUtf8(path + nameAt, size - nameAt,
                          CachedCount{sqlite3_column_int64(q.get(), 1), sqlite3_column_int64(q.get(), 2),
                                      sqlite3_column_int64(q.get(), 3), sqlite3_column_int64(q.get(), 4)});
    }
    flush();
    return cache;
}

void CountCache::forEach(const std::function<void(const QString&, const CachedCount&)>& visit) const
{
    for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it)
        for (const Folder::Entry& e : it->m_entries)
            if (e.length >= 0) visit(it.key() + QLatin1Char('/') + it->nameOf(e).toString(), e.count);
}

qsizetype CountCache::size() const
{
    qsizetype n = 0;
    for (const Folder& f : m_folders) n += f.size();
    return n;
}

const CountCache::Folder* CountCache::folder(const QString& folderPath) const
{
    const auto it = m_folders.constFind(folderPath);
    return it == m_folders.cend() ? nullptr : &*it;
}

std::optional<CachedCount> CountCache::value(const QString& path) const
{
    const auto [folderPath, name] = split(path);
    const Folder* f = folder(folderPath);
    if (!f) return std::nullopt;
    const CachedCount* count = f->find(name);
    return count ? std::optional<CachedCount>(*count) : std::nullopt;
}

void CountCache::insert(const QString& path, const CachedCount& count)
{
    const auto [folderPath, name] = split(path);
    m_folders[folderPath].insert(name, count);
}

void CountCache::removeChapter(const QString& path)
{
    const auto [folderPath, name] = split(path);
    const auto it = m_folders.find(folderPath);
    if (it == m_folders.end()) return;
    it->remove(name);
    // An emptied folder is dropped so folder() gives null for it.
    if (it->isEmpty()) m_folders.erase(it);
}

void CountCache::removeFolder(const QString& folderPath)
{
    m_folders.removeIf([&](const auto& it) { return isAtOrBelow(it.key(), folderPath); });
}

void CountCache::renameChapter(const QString& oldPath, const QString& newPath)
{
    // The count is copied before removal. insert recreates the folder if removeChapter just
    // dropped it, and a chapter already at newPath is overwritten.
    const std::optional<CachedCount> count = value(oldPath);
    if (!count) return;
    removeChapter(oldPath);
    insert(newPath, *count);
}

void CountCache::renameFolder(const QString& oldPath, const QString& newPath)
{
    // Moved folders are gathered first and merged after the loop, because inserting while walking
    // the map would disturb its iteration. A new key may already exist; merge then lets the moved
    // chapters win on shared names.
    QHash<QString, Folder> moved;
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (isAtOrBelow(it.key(), oldPath)) {
            moved.insert(pathAfterRename(it.key(), oldPath, newPath), std::move(*it));
            it = m_folders.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = moved.begin(); it != moved.end(); ++it) m_folders[it.key()].merge(std::move(*it));
}

namespace {
std::unique_ptr<CacheRead>& early()
{
    static std::unique_ptr<CacheRead> read;
    return read;
}

QString samePath(const QString& filePath) { return QDir::cleanPath(QFileInfo(filePath).absoluteFilePath()); }
} // namespace

CacheRead::CacheRead(const QString& filePath) : m_file(samePath(filePath))
{
    // The job writes into this object, so it must stay put until the job ends: copying is deleted
    // and the destructor waits.
    m_read = QtConcurrent::run([this] { m_cache = CountCache::read(m_file, &m_damaged); });
}

CacheRead::~CacheRead() { m_read.waitForFinished(); }

CountCache CacheRead::take(bool* damaged)
{
    m_read.waitForFinished();
    if (damaged) *damaged = m_damaged;
    return std::move(m_cache);
}

// Replacing a pending read destroys it, which waits for its job.
void CacheRead::startEarly(const QString& filePath) { early() = std::make_unique<CacheRead>(filePath); }

std::unique_ptr<CacheRead> CacheRead::takeEarly(const QString& filePath)
{
    std::unique_ptr<CacheRead> read = std::move(early());
    // A read of another file is dropped here, waiting for its job, and null is returned.
    if (read && read->m_file != samePath(filePath)) read.reset();
    return read;
}
