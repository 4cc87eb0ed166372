/*
 * Keeps chapter versions in one SQLite database. Each kept text is hashed with BLAKE2b-256 and
 * stored once in texts, zstd-compressed either whole or as a difference against a whole text named
 * by base; rows of versions refer to texts by hash and belong to rows of chapters keyed by stored
 * path. open() must succeed before the public calls do any work, and failures leave their reason
 * in m_error through fail(). keep() reads the chapter's newest version, counts the change against
 * it, stores the text when it is missing and adds the version, all in one transaction. thin() and
 * capSize() delete versions and then every text that neither a version nor a held difference
 * needs.
 */
#include "history/historystore.h"

#include "db/sqlite.h"
#include "editor/wordcount.h"
#include "history/textdiff.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTimeZone>
#include <QVariant>

#include <sys/stat.h>
#include <zstd.h>

#include <bit>
#include <map>
#include <set>

namespace {
// Compression level for differences and for whole texts under kLarge.
constexpr int kLevel = 3;
// Whole texts this large are kept at the fastest level: a 5 MB chapter's first version costs half
// the time for about a tenth more bytes, and it is stored once, not with every version.
constexpr int kLargeLevel = 1;
// 1 MiB (1048576 bytes); only whole texts at or above it, compressed with no prefix, use
// kLargeLevel.
constexpr qsizetype kLarge = 1024 * 1024;
// The widest window a reader is asked to allow (zstd's default limit).
constexpr int kMaxWindowLog = 27;
// A difference larger than this share of the whole text it refers to is stored whole instead.
constexpr int kDeltaShare = 3;

// Yields a 32-byte digest of the stored bytes; texts are found and deduplicated by it, and rawOf
// compares it again after decompressing.
QByteArray hashOf(const QByteArray& raw) { return QCryptographicHash::hash(raw, QCryptographicHash::Blake2b_256); }

// With no prefix, compresses raw on its own; with prefix, zstd may copy matches from prefix's
// bytes, so text shared with it costs little. Gives nothing when no context can be made or zstd
// reports an error.
std::optional<QByteArray> compress(const QByteArray& raw, const QByteArray* prefix)
{
    ZSTD_CCtx* c = ZSTD_createCCtx();
    if (!c) return std::nullopt;
    // Only whole compression of a large text drops to level 1; a 2 MB text compressed against a
    // prefix still uses level 3.
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, !prefix && raw.size() >= kLarge ? kLargeLevel : kLevel);
    if (prefix) {
        // The window has to reach from the end of raw back to the start of prefix. For example,
        // prefix 600000 + raw 700000 + 1 = 1300001 has bit width 21, so the window is 2 MiB. The
        // bound 10..27 keeps it inside what decompress allows.
        const quint64 span = quint64(prefix->size()) + quint64(raw.size()) + 1;
        const int log = qBound(10, int(std::bit_width(span)), kMaxWindowLog);
        ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, log);
        // Far matches in long chapters: the same paragraph moved is found again.
        if (log > 22) ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1);
        // zstd reads prefix's bytes in place for the next compression only, so prefix must stay
        // alive until ZSTD_compress2 below returns.
        ZSTD_CCtx_refPrefix(c, prefix->constData(), size_t(prefix->size()));
    }
    // Sized by ZSTD_compressBound so that one call always has room, then cut to the n bytes
    // actually written.
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(raw.size()))), Qt::Uninitialized);
    const size_t n = ZSTD_compress2(c, out.data(), size_t(out.size()), raw.constData(), size_t(raw.size()));
    ZSTD_freeCCtx(c);
    if (ZSTD_isError(n)) return std::nullopt;
    out.truncate(qsizetype(n));
    return out;
}

// rawSize comes from the texts.raw column and sizes the output exactly. prefix must be the same
// bytes the text was compressed against; otherwise the output differs, and rawOf's hash check
// refuses it.
std::optional<QByteArray> decompress(const QByteArray& data, qint64 rawSize, const QByteArray* prefix)
{
    ZSTD_DCtx* d = ZSTD_createDCtx();
    if (!d) return std::nullopt;
    // Frames written with a window of up to 2^27 decode; a wider one ends in an error and so in
    // nothing.
    ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, kMaxWindowLog);
    if (prefix) ZSTD_DCtx_refPrefix(d, prefix->constData(), size_t(prefix->size()));
    QByteArray out(qsizetype(rawSize), Qt::Uninitialized);
    ZSTD_inBuffer in{data.constData(), size_t(data.size()), 0};
    ZSTD_outBuffer o{out.data(), size_t(out.size()), 0};
    // Starts at 1 so the loop runs at least once. ZSTD_decompressStream returns 0 once the frame
    // is complete. The loop also stops on an error, or when all input is used and the output is
    // full while the frame is unfinished, since no further call could progress.
    size_t left = 1;
    while (left != 0) {
        left = ZSTD_decompressStream(d, &o, &in);
        if (ZSTD_isError(left) || (left != 0 && in.pos == in.size && o.pos == o.size)) break;
    }
    ZSTD_freeDCtx(d);
    // Success needs a finished frame and exactly rawSize bytes; a frame that decodes to fewer
    // bytes than the raw column records gives nothing.
    if (ZSTD_isError(left) || left != 0 || o.pos != size_t(rawSize)) return std::nullopt;
    return out;
}

// The name handed to db::describe in every database error message.
const QString kName = QStringLiteral("数据库");
// The author's typing waits for no lock; the history's own thread can wait a little longer.
constexpr int kBusyTimeoutMs = 2000;

// A text as stored: UTF-8, except that a lone surrogate (a byte of the chapter's file that decodes
// to no character) is written as the three bytes its code point would take, as UTF-8 does for any
// other, so it comes back unchanged. Text without one is plain UTF-8, as it always was.
QByteArray bytesOf(const QString& text)
{
    const qsizetype n = text.size();
    const QChar* u = text.constData();
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i].unicode();
        if (!QChar::isSurrogate(c)) continue;
        // A proper high/low pair is valid UTF-16, left for toUtf8 to write as four bytes.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1].unicode())) {
            ++i;
            continue;
        }
        // Reserved on the first lone surrogate only. No UTF-16 unit needs more than three bytes,
        // and a pair needs four for two units, so n * 3 bytes always suffice.
        if (out.isEmpty()) out.reserve(n * 3);
        out += QStringView(u + from, i - from).toUtf8();
        // The three-byte form of c. For example, a lone 0xDC80 becomes ED B2 80.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
        from = i + 1;
    }
    // from moves only past a lone surrogate, so 0 means none was found and the result equals plain
    // UTF-8.
    if (from == 0) return text.toUtf8();
    out += QStringView(u + from, n - from).toUtf8();
    return out;
}

// Undoes bytesOf: every three-byte ED A0..BF sequence becomes the single UTF-16 unit it encodes;
// everything else is decoded as UTF-8.
QString textOf(const QByteArray& raw)
{
    // A surrogate's three bytes start with ED and A0..BF; well-formed UTF-8 never holds them.
    const char* p = raw.constData();
    const qsizetype n = raw.size();
    QString out;
    qsizetype from = 0;
    // i + 2 < n guarantees that the three bytes of a sequence exist; a cut-off sequence at the end
    // goes to fromUtf8 unchanged.
    for (qsizetype i = 0; i + 2 < n; ++i) {
        if (uchar(p[i]) != 0xED || uchar(p[i + 1]) < 0xA0 || uchar(p[i + 1]) > 0xBF) continue;
        if (out.isEmpty()) out.reserve(n);
        out += QString::fromUtf8(p + from, i - from);
        // The lead byte is always ED, so the top bits are fixed at D. For example, ED B2 80 gives
        // 0xD000 | (0x32 << 6) | 0 = 0xDC80.
        out += QChar(char16_t(0xD000 | ((uchar(p[i + 1]) & 0x3F) << 6) | (uchar(p[i + 2]) & 0x3F)));
        i += 2;
        from = i + 1;
    }
    if (from == 0) return QString::fromUtf8(raw);
    out += QString::fromUtf8(p + from, n - from);
    return out;
}

// Times are stored as milliseconds since the epoch, and timeOf reads them back as UTC QDateTime
// values.
qint64 msOf(const QDateTime& t) { return t.toMSecsSinceEpoch(); }
QDateTime timeOf(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }
} // namespace

// One fixed caption for each KeepReason; an int from the database outside the enum falls through
// to an empty string.
QString reasonCaption(KeepReason why)
{
    switch (why) {
    case KeepReason::Opened: return QStringLiteral("打开后改动前");
    case KeepReason::WhileWriting: return QStringLiteral("写作中");
    case KeepReason::Leaving: return QStringLiteral("换开或关闭时");
    case KeepReason::BeforeReplaceAll: return QStringLiteral("全部替换前");
    case KeepReason::BeforeRestore: return QStringLiteral("恢复版本前");
    case KeepReason::ChangedElsewhere: return QStringLiteral("别的程序改动前");
    case KeepReason::BeforeRename: return QStringLiteral("改名前");
    case KeepReason::BeforeDelete: return QStringLiteral("删除前");
    case KeepReason::BeforeBookChange: return QStringLiteral("全书改动前");
    }
    return QString();
}

// Only records the file, the root for the paths and the connection name; nothing is opened until
// open().
HistoryStore::HistoryStore(QString dbFile, QString root, QString connection)
    : m_file(std::move(dbFile)), m_paths(root), m_connection(std::move(connection))
{}

// Closes the named connection so that the name can be registered again.
HistoryStore::~HistoryStore() { db::closeConnection(m_connection); }

bool HistoryStore::fail(const QString& what)
{
    m_error = what;
    return false;
}

// Classifies the SQL error and records its description. An input/output error is reported as a
// full disk when the volume holding the database file has under 1 MiB available; for example, 512
// KB free turns Io into DiskFull.
bool HistoryStore::fail(const QSqlError& error)
{
    db::Fault fault = db::classify(error);
    // A write cut short by a full disk comes back from SQLite as a plain input/output error.
    if (fault == db::Fault::Io) {
        const QStorageInfo disk(QFileInfo(m_file).absolutePath());
        if (disk.isValid() && disk.bytesAvailable() < 1024 * 1024) fault = db::Fault::DiskFull;
    }
    return fail(db::describe(fault, kName, error.text()));
}

// Runs one statement on this store's connection, without bound values; false with the recorded
// reason.
bool HistoryStore::exec(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(sql)) return fail(q.lastError());
    return true;
}

// A single step that creates every table and index; IF NOT EXISTS lets it run over a database that
// already has them. In texts, raw is the uncompressed length, size the compressed length, and base
// the id of the whole text that data is a difference from (NULL for a whole text). notes holds
// key/value pairs such as the last cap.
std::vector<db::Step> HistoryStore::migrations()
{
    return {
        // The tables as the first version made them.
        [](QSqlQuery& q) {
            const char* schema[] = {
                "CREATE TABLE IF NOT EXISTS chapters(id INTEGER PRIMARY KEY, path TEXT NOT NULL, deleted INTEGER)",
                "CREATE INDEX IF NOT EXISTS chapters_path ON chapters(path)",
                "CREATE TABLE IF NOT EXISTS texts(id INTEGER PRIMARY KEY, hash BLOB NOT NULL UNIQUE, base INTEGER,"
                " raw INTEGER NOT NULL, size INTEGER NOT NULL, data BLOB NOT NULL)",
                "CREATE TABLE IF NOT EXISTS versions(id INTEGER PRIMARY KEY, chapter INTEGER NOT NULL, at INTEGER NOT "
                "NULL, reason INTEGER NOT NULL, hash BLOB NOT NULL, zi INTEGER NOT NULL, added INTEGER NOT NULL,"
                " removed INTEGER NOT NULL)",
                "CREATE INDEX IF NOT EXISTS versions_chapter ON versions(chapter, at)",
                "CREATE INDEX IF NOT EXISTS versions_hash ON versions(hash)",
                "CREATE TABLE IF NOT EXISTS notes(key TEXT PRIMARY KEY, value)",
            };
            for (const char* sql : schema)
                if (!q.exec(QString::fromLatin1(sql))) return false;
            return true;
        },
    };
}

// The steps run in order: connect, switch to WAL, optionally check integrity, migrate, optionally
// drop orphaned texts, relax sync, and record the file's identity. m_open is cleared first and set
// only at the very end, so any failed step leaves the store closed.
bool HistoryStore::open(bool check)
{
    m_open = false;
    QSqlError error;
    if (!db::openConnection(m_connection, m_file, kBusyTimeoutMs, &error)) return fail(error);
    const QSqlDatabase conn = QSqlDatabase::database(m_connection, false);
    {
        QSqlQuery q(conn);
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next()) return fail(q.lastError());
        if (q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("数据库无法使用预写日志"));
    }
    if (check) {
        if (const db::Fault fault = db::quickCheck(conn, &error); fault != db::Fault::None)
            return fault == db::Fault::Corrupt ? fail(db::describe(fault, kName)) : fail(error);
    }
    if (!db::migrate(conn, migrations(), &error)) return fail(error);
    // A text made ready for a first change that never came, left by a crash.
    if (check && !dropUnusedTexts()) return false;
    // A kill loses at most the last version, never the database.
    if (!exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) return false;
    // Stat runs after migration has created the file; isStillThere compares later results with
    // this device and inode pair.
    struct stat st {};
    if (::stat(QFile::encodeName(m_file).constData(), &st) != 0) return fail(QStringLiteral("无法打开数据库文件"));
    m_device = quint64(st.st_dev);
    m_inode = quint64(st.st_ino);
    m_open = true;
    return true;
}

// False when stat fails (the name is gone) or when the name now leads to a different device or
// inode, meaning another file took its place.
bool HistoryStore::isStillThere() const
{
    struct stat st {};
    if (::stat(QFile::encodeName(m_file).constData(), &st) != 0) return false;
    return quint64(st.st_dev) == m_device && quint64(st.st_ino) == m_inode;
}

QString HistoryStore::stored(const QString& path) const { return m_paths.stored(path); }

QString HistoryStore::absolute(const QString& storedPath) const { return m_paths.absolute(storedPath); }

// Finds the live chapter (deleted IS NULL) at the stored path, the highest id when there are
// several. Without make, a missing chapter gives 0; with make, a new row is inserted and its id
// returned. Nothing comes back only on a database failure.
std::optional<qint64> HistoryStore::chapterFor(const QString& path, bool make)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT id FROM chapters WHERE path = ? AND deleted IS NULL ORDER BY id DESC LIMIT 1"));
    q.addBindValue(stored(path));
    if (!q.exec()) {
        fail(q.lastError());
        return std::nullopt;
    }
    if (q.next()) return q.value(0).toLongLong();
    if (!make) return 0;
    q.prepare(QStringLiteral("INSERT INTO chapters(path) VALUES(?)"));
    q.addBindValue(stored(path));
    if (!q.exec()) {
        fail(q.lastError());
        return std::nullopt;
    }
    return q.lastInsertId().toLongLong();
}

// 0 becomes nothing too, so callers get nothing both for a path with no live chapter and for a
// failure.
std::optional<qint64> HistoryStore::chapterAt(const QString& path)
{
    const std::optional<qint64> id = chapterFor(path, false);
    if (id && *id == 0) return std::nullopt;
    return id;
}

// Fetches the text under hash together with its base's hash (LEFT JOIN, so a whole text has none),
// decodes the base first and then this text against it. depth caps the chain at one difference
// over one whole text, which is how storeText writes it; a base that itself has a base is refused.
std::optional<QByteArray> HistoryStore::rawOf(const QByteArray& hash, int depth)
{
    if (depth > 1) return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral(
        "SELECT t.raw, t.data, b.hash FROM texts t LEFT JOIN texts b ON b.id = t.base WHERE t.hash = ?"));
    q.addBindValue(hash);
    if (!q.exec()) {
        fail(q.lastError());
        return std::nullopt;
    }
    if (!q.next()) {
        fail(QStringLiteral("数据库里缺少这一版的文字"));
        return std::nullopt;
    }
    const qint64 raw = q.value(0).toLongLong();
    const QByteArray data = q.value(1).toByteArray();
    const QByteArray baseHash = q.value(2).toByteArray();
    // Releases the result set before the recursive call runs its own query on the same connection.
    q.finish();
    std::optional<QByteArray> base;
    if (!baseHash.isEmpty()) {
        base = rawOf(baseHash, depth + 1);
        if (!base) return std::nullopt;
    }
    std::optional<QByteArray> out = decompress(data, raw, base ? &*base : nullptr);
    // Both a failed decompression and a digest that differs from hash are reported as damage.
    if (!out || hashOf(*out) != hash) {
        fail(QStringLiteral("数据库已损坏"));
        return std::nullopt;
    }
    return out;
}

// The newest version by time, with id breaking ties between equal times, the same order versions()
// lists. A chapter without versions gives a Newest with id 0 and an empty hash.
std::optional<HistoryStore::Newest> HistoryStore::newestOf(qint64 chapter)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT id, hash FROM versions WHERE chapter = ? ORDER BY at DESC, id DESC LIMIT 1"));
    q.addBindValue(chapter);
    if (!q.exec()) {
        fail(q.lastError());
        return std::nullopt;
    }
    Newest newest;
    if (q.next()) newest = {q.value(0).toLongLong(), q.value(1).toByteArray()};
    return newest;
}

// For a chapter with no version yet, every counted character is added and none removed. Otherwise
// the previous text is taken from m_lastText when this chapter was the last one kept, which saves
// a decompression, or else read back through rawOf.
std::optional<TextDiff> HistoryStore::changeSince(qint64 chapter, const Newest& newest, const QString& text, qint64 zi)
{
    if (!newest.id) {
        TextDiff all;
        all.added = zi;
        return all;
    }
    QString previous;
    if (m_lastChapter == chapter) previous = m_lastText;
    else if (const std::optional<QByteArray> old = rawOf(newest.hash)) previous = textOf(*old);
    else return std::nullopt;
    return diffTexts(previous, text);
}

// Does nothing when the hash is already stored. Otherwise it tries a difference against the whole
// text the newest version rests on, and falls back to storing the text whole.
bool HistoryStore::storeText(const QByteArray& raw, const QByteArray& hash, const Newest& newest)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT id FROM texts WHERE hash = ?"));
    q.addBindValue(hash);
    if (!q.exec()) return fail(q.lastError());
    if (q.next()) return true;
    q.finish();
    // The difference from the whole text the newest version rests on, when that is small.
    std::optional<QByteArray> data;
    QVariant base;
    if (newest.id) {
        // COALESCE picks the newest text's base, or the text itself when it is whole, so a
        // difference always refers to a whole text, as rawOf requires.
        q.prepare(QStringLiteral("SELECT COALESCE(t.base, t.id) FROM texts t WHERE t.hash = ?"));
        q.addBindValue(newest.hash);
        if (!q.exec() || !q.next()) return fail(q.lastError());
        const qint64 baseId = q.value(0).toLongLong();
        q.prepare(QStringLiteral("SELECT hash, size FROM texts WHERE id = ?"));
        q.addBindValue(baseId);
        if (!q.exec() || !q.next()) return fail(q.lastError());
        const QByteArray baseHash = q.value(0).toByteArray();
        const qint64 baseSize = q.value(1).toLongLong();
        q.finish();
        // The whole text the last versions rest on stays in memory, not read back each time.
        if (m_baseHash != baseHash) {
            const std::optional<QByteArray> baseRaw = rawOf(baseHash);
            if (!baseRaw) return false;
            m_baseHash = baseHash;
            m_baseRaw = *baseRaw;
        }
        // Prefix plus text must fit in 2^27 = 134217728 bytes, the window decompress accepts;
        // larger pairs are stored whole.
        if (quint64(m_baseRaw.size()) + quint64(raw.size()) < (quint64(1) << kMaxWindowLog)) {
            data = compress(raw, &m_baseRaw);
            // A difference is kept only when it is at most a third of the base's compressed size.
            // With a base stored in 90000 bytes, a 30000-byte difference is kept and a 30001-byte
            // one is dropped for a whole copy.
            if (data && data->size() * kDeltaShare <= baseSize) base = baseId;
            else data.reset();
        }
    }
    if (!data) {
        data = compress(raw, nullptr);
        if (!data) return fail(QStringLiteral("压缩失败"));
        // A text stored whole becomes the cached base, because the next keep of this chapter will
        // take differences against it.
        m_baseHash = hash;
        m_baseRaw = raw;
    }
    q.prepare(QStringLiteral("INSERT INTO texts(hash, base, raw, size, data) VALUES(?, ?, ?, ?, ?)"));
    q.addBindValue(hash);
    // A typed null variant makes base NULL, which marks the row as a whole text.
    q.addBindValue(base.isValid() ? base : QVariant(QMetaType::fromType<qint64>()));
    q.addBindValue(qint64(raw.size()));
    q.addBindValue(qint64(data->size()));
    q.addBindValue(*data);
    if (!q.exec()) return fail(q.lastError());
    return true;
}

// True or false when the query ran; nothing when it failed.
std::optional<bool> HistoryStore::hasText(const QByteArray& hash)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT 1 FROM texts WHERE hash = ?"));
    q.addBindValue(hash);
    if (!q.exec()) {
        fail(q.lastError());
        return std::nullopt;
    }
    return q.next();
}

// INSERT OR IGNORE turns a text already present under hash into a quiet success; the base cache is
// left untouched.
bool HistoryStore::storeWhole(const QByteArray& raw, const QByteArray& hash)
{
    const std::optional<QByteArray> data = compress(raw, nullptr);
    if (!data) return fail(QStringLiteral("压缩失败"));
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO texts(hash, raw, size, data) VALUES(?, ?, ?, ?)"));
    q.addBindValue(hash);
    q.addBindValue(qint64(raw.size()));
    q.addBindValue(qint64(data->size()));
    q.addBindValue(*data);
    if (!q.exec()) return fail(q.lastError());
    return true;
}

// Does nothing when prepare stored nothing or the store is closed. The row is deleted only when no
// version holds the hash and no other text uses it as base.
bool HistoryStore::dropText(const Ahead& ahead)
{
    if (!ahead.stored || !m_open) return true;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM texts WHERE hash = ? AND hash NOT IN (SELECT hash FROM versions) AND id NOT "
                             "IN (SELECT base FROM texts WHERE base IS NOT NULL)"));
    q.addBindValue(ahead.hash);
    if (!q.exec()) return fail(q.lastError());
    return true;
}

// For a text equal to the newest version, returns an Ahead holding only path, text and hash. A
// chapter that has versions gets the hash and count ready, and keep makes its difference later. A
// chapter with no versions, or no row yet, has the text stored whole unless some text already has
// that hash, and only then is stored set.
std::optional<HistoryStore::Ahead> HistoryStore::prepare(const QString& path, const QString& text)
{
    if (!m_open) {
        fail(m_error.isEmpty() ? QStringLiteral("数据库没有打开") : m_error);
        return std::nullopt;
    }
    const std::optional<qint64> chapter = chapterFor(path, false);
    if (!chapter) return std::nullopt;
    Newest newest;
    if (*chapter) {
        const std::optional<Newest> n = newestOf(*chapter);
        if (!n) return std::nullopt;
        newest = *n;
    }
    Ahead ahead;
    ahead.path = path;
    ahead.text = text;
    const QByteArray raw = bytesOf(text);
    ahead.hash = hashOf(raw);
    // Returning here leaves zi at -1; keep counts the text itself if it ever needs to.
    if (newest.hash == ahead.hash) return ahead;
    ahead.zi = countZi(text);
    // Where the chapter has versions, the keep makes a difference from them then.
    if (!newest.id) {
        const std::optional<bool> has = hasText(ahead.hash);
        if (!has) return std::nullopt;
        // Another chapter's version may hold the same text: nothing to store, nothing to drop.
        if (!*has) {
            if (!storeWhole(raw, ahead.hash)) return std::nullopt;
            ahead.stored = true;
            // The pages the text went through stay cached otherwise, megabytes while the author reads.
            if (!exec(QStringLiteral("PRAGMA shrink_memory"))) return std::nullopt;
        }
    }
    return ahead;
}

// Everything runs in one transaction. rollback returns false, so each failed step reads as return
// rollback() and leaves nothing behind, including a chapter row chapterFor has just inserted.
bool HistoryStore::keep(const QString& path, const QString& text, KeepReason why, const QDateTime& at,
                        const Ahead* ahead)
{
    if (!m_open) return fail(m_error.isEmpty() ? QStringLiteral("数据库没有打开") : m_error);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) return fail(db.lastError());
    auto rollback = [&db] {
        db.rollback();
        return false;
    };
    const std::optional<qint64> chapter = chapterFor(path, true);
    if (!chapter) return rollback();
    // ahead is used only when it was made for this path and this very text. Comparing constData
    // first is a quick check for strings that share their data; otherwise the full text is
    // compared.
    const Ahead* ready = ahead && ahead->path == path && ahead->text.size() == text.size()
                                 && (ahead->text.constData() == text.constData() || ahead->text == text)
                             ? ahead
                             : nullptr;
    QByteArray raw;
    if (!ready) raw = bytesOf(text);
    const QByteArray hash = ready ? ready->hash : hashOf(raw);
    const std::optional<Newest> newest = newestOf(*chapter);
    if (!newest) return rollback();
    // The text equals the newest version: the transaction is abandoned, and the result is true
    // because nothing failed.
    if (newest->hash == hash) {
        db.rollback();
        return true;
    }
    // A count from prepare is reused only when one was made (zi >= 0).
    const qint64 zi = ready && ready->zi >= 0 ? ready->zi : countZi(text);
    const std::optional<TextDiff> change = changeSince(*chapter, *newest, text, zi);
    if (!change) return rollback();
    // A text prepare() stored is found under its hash; one taken away since is stored now.
    if (raw.isNull()) {
        const std::optional<bool> has = hasText(hash);
        if (!has) return rollback();
        if (!*has) raw = bytesOf(text);
    }
    if (!raw.isNull() && !storeText(raw, hash, *newest)) return rollback();

    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO versions(chapter, at, reason, hash, zi, added, removed) VALUES(?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(*chapter);
    q.addBindValue(msOf(at));
    q.addBindValue(int(why));
    q.addBindValue(hash);
    q.addBindValue(zi);
    q.addBindValue(change->added);
    q.addBindValue(change->removed);
    if (!q.exec()) {
        fail(q.lastError());
        return rollback();
    }
    if (!db.commit()) {
        fail(db.lastError());
        return rollback();
    }
    // Updated only after the commit, so a failed keep never leaves m_lastText ahead of the
    // database.
    m_lastChapter = *chapter;
    m_lastText = text;
    return true;
}

// A chapter rename moves the live rows at exactly the old path. A folder rename moves every live
// path below it, with the values bound in the order the db helpers' SQL expects: the new folder
// with a trailing slash, then low twice, then high.
bool HistoryStore::renamed(const QString& oldPath, const QString& newPath, bool isChapter)
{
    if (!m_open) return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    const QString from = stored(oldPath);
    const QString to = stored(newPath);
    if (isChapter) {
        q.prepare(QStringLiteral("UPDATE chapters SET path = ? WHERE path = ? AND deleted IS NULL"));
        q.addBindValue(to);
        q.addBindValue(from);
        if (!q.exec()) return fail(q.lastError());
        return true;
    }
    const auto [low, high] = db::belowBounds(from);
    q.prepare(QStringLiteral("UPDATE chapters SET path = %1 WHERE deleted IS NULL AND %2")
                  .arg(db::movedSql(QStringLiteral("path")), db::belowSql(QStringLiteral("path"))));
    q.addBindValue(to + QLatin1Char('/'));
    q.addBindValue(low);
    q.addBindValue(low);
    q.addBindValue(high);
    if (!q.exec()) return fail(q.lastError());
    return true;
}

// Marks the live rows at path with the time of deletion; their versions stay. chapterFor skips
// such rows, so a new file at the same path starts a new chapter.
bool HistoryStore::deleted(const QString& path, const QDateTime& at)
{
    if (!m_open) return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE chapters SET deleted = ? WHERE path = ? AND deleted IS NULL"));
    q.addBindValue(msOf(at));
    q.addBindValue(stored(path));
    if (!q.exec()) return fail(q.lastError());
    return true;
}

// Selects the row by id whether or not it is deleted, clears the mark and sets its path to the
// stored form of path.
bool HistoryStore::undeleted(qint64 chapter, const QString& path)
{
    if (!m_open) return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE chapters SET deleted = NULL, path = ? WHERE id = ?"));
    q.addBindValue(stored(path));
    q.addBindValue(chapter);
    if (!q.exec()) return fail(q.lastError());
    return true;
}

// Newest first, in the same order newestOf uses; the list is empty when the store is closed, when
// the query fails or when the chapter has no versions.
QList<VersionInfo> HistoryStore::versions(qint64 chapter)
{
    QList<VersionInfo> out;
    if (!m_open) return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, at, reason, zi, added, removed FROM versions WHERE chapter = ? "
                             "ORDER BY at DESC, id DESC"));
    q.addBindValue(chapter);
    if (!q.exec()) {
        fail(q.lastError());
        return out;
    }
    while (q.next())
        out.append({q.value(0).toLongLong(), chapter, timeOf(q.value(1).toLongLong()), KeepReason(q.value(2).toInt()),
                    q.value(3).toLongLong(), q.value(4).toLongLong(), q.value(5).toLongLong()});
    return out;
}

// Finds the version's hash, then decodes its text through rawOf and textOf; nothing when the
// version is missing or its text cannot be read.
std::optional<QString> HistoryStore::text(qint64 version)
{
    if (!m_open) return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT hash FROM versions WHERE id = ?"));
    q.addBindValue(version);
    if (!q.exec() || !q.next()) {
        fail(q.lastError());
        return std::nullopt;
    }
    const QByteArray hash = q.value(0).toByteArray();
    q.finish();
    const std::optional<QByteArray> raw = rawOf(hash);
    if (!raw) return std::nullopt;
    return textOf(*raw);
}

// The inner JOIN leaves out deleted chapters that have no versions. The newest deletions come
// first, and stored paths are turned back into absolute ones.
QList<ChapterInfo> HistoryStore::deletedChapters()
{
    QList<ChapterInfo> out;
    if (!m_open) return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT c.id, c.path, c.deleted, COUNT(v.id), MAX(v.at) FROM chapters c "
                               "JOIN versions v ON v.chapter = c.id WHERE c.deleted IS NOT NULL "
                               "GROUP BY c.id ORDER BY c.deleted DESC"))) {
        fail(q.lastError());
        return out;
    }
    while (q.next())
        out.append({q.value(0).toLongLong(), absolute(q.value(1).toString()), timeOf(q.value(2).toLongLong()),
                    q.value(3).toLongLong(), timeOf(q.value(4).toLongLong())});
    return out;
}

// One prepared DELETE is bound and run for each id and stops at the first failure; the caller's
// transaction undoes the ones already run.
bool HistoryStore::dropVersions(const QList<qint64>& ids)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM versions WHERE id = ?"));
    for (qint64 id : ids) {
        q.bindValue(0, id);
        if (!q.exec()) return fail(q.lastError());
    }
    return true;
}

// A text is deleted when no version holds it and it is not the base of a text some version holds.
// A base whose only dependants are texts no version holds goes along with them.
bool HistoryStore::dropUnusedTexts()
{
    // A whole text stays while a kept difference rests on it.
    return exec(
        QStringLiteral("DELETE FROM texts WHERE hash NOT IN (SELECT hash FROM versions) AND id NOT IN "
                       "(SELECT base FROM texts WHERE base IS NOT NULL AND hash IN (SELECT hash FROM versions))"));
}

// Walks the versions newest first. Indexes below kKeepNewest and ages up to 2 days are always
// kept, future times included. A protected version claims no span, so an older version in the same
// span may also stay.
QList<qsizetype> versionsToThin(const QList<QDateTime>& newestFirst, const QDateTime& now)
{
    const qint64 nowMs = msOf(now);
    constexpr qint64 hour = 3600LL * 1000;
    constexpr qint64 day = 24 * hour;
    std::set<std::pair<int, qint64>> buckets;
    QList<qsizetype> drop;
    for (qsizetype i = 0; i < newestFirst.size(); ++i) {
        const qint64 at = msOf(newestFirst[i]);
        const qint64 age = nowMs - at;
        bool keepIt = i < HistoryStore::kKeepNewest || age <= 2 * day;
        if (!keepIt) {
            // Newest first, so the first version met in a span is the one that stays.
            const std::pair<int, qint64> span = age <= 14 * day    ? std::pair{1, at / hour}
                                                : age <= 183 * day ? std::pair{2, at / day}
                                                                   : std::pair{3, at / (7 * day)};
            keepIt = buckets.insert(span).second;
        }
        if (!keepIt) drop.append(i);
    }
    return drop;
}

// Maps the indexes versionsToThin returns back to version ids, then deletes those versions and the
// texts left unused in one transaction. The bytes freed are the change in storedBytes across that
// transaction.
std::optional<Thinning> HistoryStore::thin(qint64 chapter, const QDateTime& now)
{
    if (!m_open) return std::nullopt;
    const QList<VersionInfo> all = versions(chapter);
    QList<QDateTime> times;
    times.reserve(all.size());
    for (const VersionInfo& v : all) times.append(v.at);
    QList<qint64> drop;
    for (const qsizetype i : versionsToThin(times, now)) drop.append(all[i].id);
    Thinning out;
    if (drop.isEmpty()) return out;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const qint64 before = storedBytes();
    if (!db.transaction() || !dropVersions(drop) || !dropUnusedTexts() || !db.commit()) {
        if (m_error.isEmpty()) fail(db.lastError());
        db.rollback();
        return std::nullopt;
    }
    out.versions = int(drop.size());
    out.bytes = before - storedBytes();
    return out;
}

// The sum of compressed text sizes, 0 for an empty table and -1 on failure; the database's own
// overhead is not counted.
qint64 HistoryStore::storedBytes()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT COALESCE(SUM(size), 0) FROM texts")) || !q.next()) return -1;
    return q.value(0).toLongLong();
}

// Each round picks up to 16 of the oldest versions that are not some chapter's newest, deleted
// chapters included, and removes them with the texts they leave unused in a transaction of their
// own. It then measures again. The loop ends under the cap, when nothing more may go, or when
// storedBytes gives -1.
std::optional<Thinning> HistoryStore::capSize(qint64 cap, const QDateTime& now)
{
    if (!m_open) return std::nullopt;
    Thinning out;
    const qint64 start = storedBytes();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    while (storedBytes() > cap) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT v.id FROM versions v WHERE v.id NOT IN (SELECT (SELECT w.id FROM versions w "
                                   "WHERE w.chapter = c.id ORDER BY w.at DESC, w.id DESC LIMIT 1) FROM chapters c) "
                                   "ORDER BY v.at, v.id LIMIT 16"))) {
            fail(q.lastError());
            return std::nullopt;
        }
        QList<qint64> ids;
        while (q.next()) ids.append(q.value(0).toLongLong());
        q.finish();
        if (ids.isEmpty()) break;
        if (!db.transaction() || !dropVersions(ids) || !dropUnusedTexts() || !db.commit()) {
            if (m_error.isEmpty()) fail(db.lastError());
            db.rollback();
            return std::nullopt;
        }
        out.versions += int(ids.size());
    }
    if (out.versions == 0) return out;
    out.bytes = start - storedBytes();
    QSqlQuery q(db);
    // The note holds the milliseconds of now and the count, separated by one space; lastCapped
    // splits it apart again.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO notes(key, value) VALUES('capped', ?)"));
    q.addBindValue(QStringLiteral("%1 %2").arg(msOf(now)).arg(out.versions));
    if (!q.exec()) {
        fail(q.lastError());
        return std::nullopt;
    }
    return out;
}

// Nothing when the store is closed, when no cap has ever run, or when the note does not split into
// exactly two fields.
std::optional<std::pair<QDateTime, int>> HistoryStore::lastCapped()
{
    if (!m_open) return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT value FROM notes WHERE key = 'capped'")) || !q.next()) return std::nullopt;
    const QStringList fields = q.value(0).toString().split(QLatin1Char(' '));
    if (fields.size() != 2) return std::nullopt;
    return std::pair{timeOf(fields[0].toLongLong()), fields[1].toInt()};
}

// A decimal gigabyte, or a fifth of the free space when that is smaller; for example, 3 GB free
// gives 600 MB. When the free space is unknown, the cap is 1 GB.
qint64 HistoryStore::defaultCap(const QString& folder)
{
    constexpr qint64 kGigabyte = 1000LL * 1000 * 1000;
    const QStorageInfo disk(folder);
    const qint64 free = disk.isValid() ? disk.bytesAvailable() : -1;
    return free < 0 ? kGigabyte : qMin(kGigabyte, free / 5);
}
