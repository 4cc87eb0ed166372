#pragma once
// The chapter versions in one SQLite database ("history.db" in the application folder), over one
// connection used on one thread. Texts are compressed with zstd, each either whole or as the
// difference from a whole text of the same chapter; identical texts are stored once. A chapter is a
// row of its own, so its versions follow it through renames and moves and stay listed after it is
// deleted. Paths inside the application folder are stored relative to it, so the folder can move.
#include "db/sqlite.h"
#include "history/textdiff.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QSqlError;

enum class KeepReason {
    Opened = 1,   // opened and then first changed: the text as it was before
    WhileWriting, // at most every ten minutes while the chapter is being changed
    Leaving,      // another chapter opened, or the text closed
    BeforeReplaceAll,
    BeforeRestore,
    ChangedElsewhere, // before loading what another program wrote
    BeforeRename,
    BeforeDelete,
    BeforeBookChange, // a book-wide replace or typesetting
};

// A caption for the window: why the version was kept.
QString reasonCaption(KeepReason why);

struct VersionInfo {
    qint64 id = 0;
    qint64 chapter = 0;
    QDateTime at;
    KeepReason reason = KeepReason::Opened;
    qint64 zi = 0;
    qint64 added = 0;
    qint64 removed = 0;
};

struct ChapterInfo {
    qint64 id = 0;
    QString path; // absolute, as the tree names the chapter's file
    QDateTime deletedAt;
    qint64 versions = 0;
    QDateTime newest;
};

// What retention and the size cap take away.
struct Thinning {
    int versions = 0;
    qint64 bytes = 0;
};

class HistoryStore {
public:
    // root: the application folder; connection: a name unique in the process.
    HistoryStore(QString dbFile, QString root, QString connection);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens (making it when missing) and, with check, checks the whole database; false with the reason.
    bool open(bool check = true);
    bool isOpen() const { return m_open; }
    // Whether the file opened is still the one at its name: false once it was deleted, moved or
    // replaced while open (SQLite would go on writing into the file that is gone).
    bool isStillThere() const;
    // The reason of the last failure, in Chinese.
    QString error() const { return m_error; }

    // The costly part of keeping a chapter's text, done before the keep is asked for: the text as
    // opened is made ready while the author reads, and the first change only adds its version.
    // A chapter without versions gets the text stored whole already, held by no version yet
    // (dropText takes it away again when no version came to hold it).
    struct Ahead {
        QString path;
        QString text;
        QByteArray hash;
        qint64 zi = -1; // not counted: the chapter's newest version holds the text already
        bool stored = false;
    };
    // Nothing when the database failed.
    std::optional<Ahead> prepare(const QString& path, const QString& text);
    // Takes away the text prepare() stored, unless a version holds it now.
    bool dropText(const Ahead& ahead);

    // Keeps text as a version of the chapter at path. A text the chapter's newest version already
    // holds adds nothing. False only when the database failed. ahead: work done before, used when
    // it was done for this chapter and this text.
    bool keep(const QString& path, const QString& text, KeepReason why, const QDateTime& at,
              const Ahead* ahead = nullptr);
    // A chapter's file or a folder got a new name: the chapters at or below it follow.
    bool renamed(const QString& oldPath, const QString& newPath, bool isChapter);
    // A chapter's file went: its versions stay, listed among the deleted.
    bool deleted(const QString& path, const QDateTime& at);
    // A deleted chapter came back at path.
    bool undeleted(qint64 chapter, const QString& path);

    // The live chapter at path; nullopt when it has no versions.
    std::optional<qint64> chapterAt(const QString& path);
    QList<VersionInfo> versions(qint64 chapter);
    std::optional<QString> text(qint64 version);
    QList<ChapterInfo> deletedChapters();

    // Retention at now (versionsToThin) applied to a chapter's versions.
    std::optional<Thinning> thin(qint64 chapter, const QDateTime& now);
    // Takes the oldest versions away until the stored texts fit in cap bytes; the newest version
    // of each chapter always stays. Remembered, so the window can say so.
    std::optional<Thinning> capSize(qint64 cap, const QDateTime& now);
    // When the cap last took versions away, and how many; nullopt when it never did.
    std::optional<std::pair<QDateTime, int>> lastCapped();
    // Bytes of compressed text stored.
    qint64 storedBytes();

    // The default cap: 1 GB or 20 % of the free space where the database lies, the smaller.
    static qint64 defaultCap(const QString& folder);
    // The newest versions of a chapter always kept.
    static constexpr int kKeepNewest = 20;

private:
    bool fail(const QString& what);
    bool fail(const QSqlError& error);
    bool exec(const QString& sql);
    static std::vector<db::Step> migrations();
    QString stored(const QString& path) const;
    QString absolute(const QString& stored) const;
    std::optional<qint64> chapterFor(const QString& path, bool make);
    // The chapter's newest version; id 0 when it has none.
    struct Newest {
        qint64 id = 0;
        QByteArray hash;
    };
    std::optional<Newest> newestOf(qint64 chapter);
    // What text adds and removes against the newest version (all of it when there is none).
    std::optional<TextDiff> changeSince(qint64 chapter, const Newest& newest, const QString& text, qint64 zi);
    // The text under hash, whole or as a difference from the whole text the newest version rests
    // on; nothing when it is stored already.
    bool storeText(const QByteArray& raw, const QByteArray& hash, const Newest& newest);
    // Whether a text is stored under hash; nothing when the database failed.
    std::optional<bool> hasText(const QByteArray& hash);
    // Stores raw whole under hash, as a first version would; m_baseRaw stays as it is.
    bool storeWhole(const QByteArray& raw, const QByteArray& hash);
    std::optional<QByteArray> rawOf(const QByteArray& hash, int depth = 0);
    bool dropVersions(const QList<qint64>& ids);
    bool dropUnusedTexts();

    QString m_file;
    db::StoredPaths m_paths;
    QString m_connection;
    bool m_open = false;
    QString m_error;
    // The file opened, as the disk knows it.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    // The last text kept for each chapter, to count what changed without reading it back.
    qint64 m_lastChapter = 0;
    QString m_lastText;
    // The whole text that new differences refer to.
    QByteArray m_baseHash;
    QByteArray m_baseRaw;
};

// Retention at now over a chapter's version times, newest first: the places of the versions to let
// go. Every version of the last 2 days stays, one an hour (the newest in each clock hour) for 2
// weeks, one a day for 6 months, one a week after that; always the newest kKeepNewest.
QList<qsizetype> versionsToThin(const QList<QDateTime>& newestFirst, const QDateTime& now);
