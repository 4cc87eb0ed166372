#pragma once
// The statistics database (stats.db in the application folder, SQLite in WAL mode): the 字数 cache of
// every chapter file and one row per day and book of what was written. It is never in the way of
// writing: a database that cannot be opened or written pauses it with one reason, told once; a
// corrupt one is set aside and started afresh, the cache being rebuilt from the files.
#include "db/sqlite.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QSqlError;
class QSqlQuery;

struct CachedCount {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    qint64 zi = 0;
    qint64 hanzi = 0;
    bool operator==(const CachedCount&) const = default;
};

struct DayRow {
    QDate day;
    QString book; // the book folder below the application folder ("Book/长篇"); "" for text outside the shelves
    qint64 added = 0;
    qint64 removed = 0;
    qint64 activeSeconds = 0;
    qint64 total = -1; // the book's 字数 at the day's last record; -1 when not known
};

// A day of writing on another computer that syncs the same library, over all books.
struct ComputerDay {
    QDate day;
    qint64 added = 0;
    qint64 removed = 0;
    qint64 activeSeconds = 0;
    bool operator==(const ComputerDay&) const = default;
};

struct ComputerDays {
    QString name; // as set in that computer's sync settings
    QList<ComputerDay> days;
};

// One stay in 小黑屋.
struct RoomStay {
    qint64 id = 0;
    QDateTime start;
    bool goalInMinutes = false; // the goal is in 字 otherwise
    int goal = 0;
    bool reached = false;
    bool leftEarly = false;
    int minutes = 0;
    qint64 words = 0; // net 字 written in the room
    bool operator==(const RoomStay&) const = default;
};

class StatsDb {
public:
    // Opens (or makes) the file; onPause hears the reason once when the database stops being used.
    explicit StatsDb(const QString& filePath, std::function<void(const QString&)> onPause = {});
    ~StatsDb();
    StatsDb(const StatsDb&) = delete;
    StatsDb& operator=(const StatsDb&) = delete;

    // A lock held elsewhere is waited for only briefly: the author's keystrokes come first.
    static constexpr int kBusyTimeoutMs = 200;

    bool isPaused() const { return m_paused; }
    QString pauseReason() const { return m_reason; }
    // Where a corrupt file was set aside, if it was.
    QString setAside() const { return m_setAside; }
    QString filePath() const { return m_file; }

    // Chapter paths are stored relative to the folder the file lies in (the application folder),
    // so a folder moved elsewhere keeps its counts; paths outside it are stored whole.
    // Every cached count, read as the cache reads them.
    QHash<QString, CachedCount> cachedCounts();
    // The cache's own read (CountCache::read) found the file damaged: it is set aside and started
    // afresh, as at opening. Damage any query meets is handled the same way, and the query is then
    // tried once on the fresh file.
    void damageFound();
    void storeCounts(const QList<QPair<QString, CachedCount>>& rows);
    // An entry was renamed or deleted: the cache rows of the chapter, or of every chapter below the folder.
    void renameEntry(const QString& oldPath, const QString& newPath, bool isChapter);
    void deleteEntry(const QString& path, bool isChapter);
    void renameBook(const QString& oldBook, const QString& newBook);

    // Rows of days from `from` on (every day when invalid), oldest first.
    QList<DayRow> days(QDate from = {});
    // Adds the row's added, removed and active seconds to its day and book; a total >= 0 replaces the stored one.
    void addToDay(const DayRow& row);

    // This computer's own name for its days among those of other computers: made once, kept here,
    // so it lasts as long as the days it names.
    QString computerId();
    // The other computers' days by their id: what is stored for one id is replaced; ids not in
    // others are forgotten.
    void setOtherComputers(const QMap<QString, ComputerDays>& others);
    // Every other computer's days, each from `from` on (every day when invalid), oldest first.
    QMap<QString, ComputerDays> otherComputers(QDate from = {});
    // Whether 今日 and the statistics window sum the writing of every computer.
    bool allComputers();
    void setAllComputers(bool on);

    // 每日目标 (0 = none) and the 汉字-only switch.
    int goal();
    void setGoal(int goal);
    bool hanziOnly();
    void setHanziOnly(bool on);
    // 分章提醒's chapter length in 字 (0 = none).
    qint64 chapterLength();
    void setChapterLength(qint64 length);

    // 小黑屋: a stay is written when the room is entered (so a stay the program did not live through
    // still shows) and brought up to date as it goes and when it ends. The new row's id, 0 when not
    // written.
    qint64 addStay(const RoomStay& stay);
    void updateStay(const RoomStay& stay);
    // Every stay, newest first.
    QList<RoomStay> stays();

private:
    // Runs one operation; damage it met sets the file aside and runs it again on the fresh one.
    template <typename Operation> auto guarded(Operation operation) -> decltype(operation());
    enum class Opened { Ready, Damaged, Paused };
    Opened open();
    std::vector<db::Step> migrations() const;
    void startAfresh();
    bool exec(QSqlQuery& q);
    bool exec(const QString& sql);
    void failed(const QSqlError& error);
    // After an operation: damage it met is set aside and a fresh file started; true when the
    // operation can be tried again.
    bool recoverFromDamage();
    // The operations themselves, each run guarded.
    void writeCounts(const QList<QPair<QString, CachedCount>>& rows);
    void forgetOne(const QString& path);
    void moveEntry(const QString& oldPath, const QString& newPath, bool isChapter);
    void dropEntry(const QString& path, bool isChapter);
    void moveBook(const QString& oldBook, const QString& newBook);
    QList<DayRow> readDays(QDate from);
    void writeDay(const DayRow& row);
    qint64 insertStay(const RoomStay& stay);
    void writeStay(const RoomStay& stay);
    QList<RoomStay> readStays();
    void writeOthers(const QMap<QString, ComputerDays>& others);
    QMap<QString, ComputerDays> readOthers(QDate from);
    QString readSetting(const QString& key);
    void writeSetting(const QString& key, const QString& value);
    // Stops using the database for the rest of the run.
    void pause(const QString& reason);
    QString setting(const QString& key);
    void setSetting(const QString& key, const QString& value);

    QString m_file;
    db::StoredPaths m_paths;
    QString m_connection;
    std::function<void(const QString&)> m_onPause;
    bool m_paused = false;
    QString m_reason;
    QString m_setAside;
    // A query met damage; handled once the operation's queries are gone.
    bool m_damaged = false;
};
