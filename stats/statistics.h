#pragma once
// The writing statistics of one run: the database, the day's log, the figures in the tree and the
// live count of the open text. The window hands in its tree and text document and tells it the
// change steps, loads, saves and tree events; nothing here is on the way of a save.
#include "stats/livecount.h"
#include "stats/statsdb.h"
#include "stats/treecounts.h"
#include "stats/writinglog.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QTextDocument;
class QTimer;
class QTreeWidget;

struct ChapterFigure {
    QString fullPath; // as the tree shows it: book, volumes and chapter
    qint64 zi = 0;    // by the 汉字-only switch, as the tree's figures
};

struct BookTotal {
    QString book; // as the daily rows name it ("Book/长篇")
    QString name; // as the tree shows it
    ZiCounts counts;
};

class Statistics : public QObject {
    Q_OBJECT
public:
    // Figures of the open text reach the tree and the panel this long after typing, at the latest.
    static constexpr int kRefreshMs = 250;
    // What is written reaches the database at least this often.
    static constexpr int kFlushMs = 60 * 1000;

    // root: the application folder; the database is root/stats.db. tell hears, once, why the
    // statistics are paused (or that a damaged database was set aside).
    Statistics(const QString& root, QTreeWidget* tree, QTextDocument* document, WritingLog::Clock clock,
               std::function<void(const QString&)> tell, QObject* parent = nullptr);
    ~Statistics() override;

    // The change step of the text box: what changed is the author's writing unless the box is
    // being loaded or emptied by the program.
    void changeStep(const QString& openPath, bool programChange);
    // Runs change (one undoable step of the text box) with every change step in it taken as the
    // program's: a book-wide replace or typesetting is no writing, in the open chapter as in the
    // others; nor is taking that step back or doing it again.
    void asProgramChange(const std::function<void()>& change);
    void chapterLoaded(const QString& path);
    void chapterWritten(const QString& path);
    // The open chapter is at newPath now (the editor follows renames; this follows the editor).
    void chapterMoved(const QString& oldPath, const QString& newPath);
    void entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter);
    void entryDeleted(const QString& path, bool isChapter);
    // Chapters were rewritten on disk behind the editor (a book-wide change): count them again.
    void chaptersRewritten();

    // The book (shelf folder and book folder, "Book/长篇") a file belongs to; "" outside the shelves.
    QString bookOf(const QString& path) const;

    int goal();
    void setGoal(int goal);
    bool hanziOnly() const { return m_counts->hanziOnly(); }
    void setHanziOnly(bool on);

    // Writing on the other computers that sync this library. This computer's days as the small
    // file it keeps on the sync target (computerName: its name in the sync settings), and the
    // name of that file's computer (empty when the database cannot keep one).
    QByteArray ownDaysFile(const QString& computerName);
    QString computerId();
    // The other computers' days files as read from the target, by their computer's id: all there
    // are (a computer whose file is gone is forgotten); one not whole keeps what was known of it.
    void setOtherComputers(const QList<QPair<QString, QByteArray>>& files);
    // Whether 今日 and the statistics window sum the writing of every computer (各电脑合计).
    bool allComputers();
    void setAllComputers(bool on);
    // Today's net 字数 per computer: this one first ("本机"), then the others by name.
    QList<QPair<QString, qint64>> todayByComputer();
    // Net 字数 per day written on the other computers.
    QMap<QDate, qint64> othersNet();

    // The status panel's text: "今日 2,340 字" or "今日 2,340/4,000", with the speed when known;
    // with 各电脑合计 the writing of every computer.
    QString todayText();
    QString todayTip();
    bool isPaused() const { return m_db->isPaused(); }
    // What was told about the database this run.
    QStringList notices() const { return m_notices; }

    QList<BookTotal> bookTotals() const;
    // How many days the author's recent pace looks back.
    static constexpr int kPaceDays = 14;
    // The author's recent net 字 a day in book ("Book/长篇"); 0 when there is none to go by.
    qint64 dailyPace(const QString& book) const;
    // Every chapter of the shelf in the tree whose figure is known, in tree order.
    QList<ChapterFigure> chapterFigures() const;
    // The open text's 字数, by the 汉字-only switch as the tree's figures.
    qint64 openCount() const;
    // 分章提醒's chapter length (0 = none).
    qint64 chapterLength();
    void setChapterLength(qint64 length);
    // 小黑屋's stays, each a row from the moment it begins: a stay begun, and the one begun last as it
    // stands now (its id is the row's).
    void stayBegan(const RoomStay& stay);
    void stayChanged(RoomStay stay);
    WritingLog& log() { return *m_log; }
    TreeCounts& treeCounts() { return *m_counts; }
    StatsDb& db() { return *m_db; }
    // Writes what is pending now (also done by a timer and at the end).
    void flush();

signals:
    // Today's figures or the tree's totals changed.
    void changed();
    // The author's writing changed the 字数 by zi (negative when more was taken out than put in).
    void written(qint64 zi);

private:
    void refresh();
    void recordBookTotals();

    QString m_root;
    // The window may take its tree down before the statistics go.
    QPointer<QTreeWidget> m_tree;
    std::unique_ptr<StatsDb> m_db;
    std::unique_ptr<WritingLog> m_log;
    LiveCount* m_live = nullptr;
    TreeCounts* m_counts = nullptr;
    QString m_openPath;
    QString m_bookOfPath;
    QString m_book;
    QTimer* m_refresh = nullptr;
    QTimer* m_flush = nullptr;
    int m_goal = -1;
    qint64 m_chapterLength = -1;
    qint64 m_stay = 0;
    int m_programChanges = 0;
    QPointer<QTextDocument> m_document;
    // Where the text box's undo stack stood before and after the last program change (-1: none on
    // its stack) and at the last change step, and whether the change added a step.
    int m_beforeProgram = -1;
    int m_programStep = -1;
    int m_undoSteps = 0;
    bool m_stepAdded = false;
    QStringList m_notices;
    std::function<void(const QString&)> m_tell;
};
