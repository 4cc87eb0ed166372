#pragma once
// The whole book's outline as the 全书大纲 window shows it, without a widget: one row per chapter
// in tree order, grouped by the folder that holds it (the book itself or a volume); each row's 细纲
// header (summary, 计划字数, 状态), its written 字数 (the figure the statistics keep, lent by the
// caller), the 伏笔 planted, advanced or paid off there; totals per volume and book and the days
// left at a daily pace; the book's 伏笔 with their state and flags; the places where outline and
// text disagree, each with its fix. The chapters are listed and their figures taken at once; the
// 细纲 headers, the 伏笔 cards, the 细纲 files whose chapter is gone and the cards a 细纲 names
// that its chapter never mentions are read in the background (a stoppable job) and arrive by
// signals.
#include "outline/foreshadowstate.h"
#include "toolkit/appfolder.h"
#include "toolkit/stoppablejob.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <optional>

class JobRun;

class BookOutline : public QObject {
    Q_OBJECT
public:
    // A chapter file's 字数 as the statistics know it; nullopt while unknown.
    using Figure = std::function<std::optional<qint64>(const QString& chapterPath)>;

    struct Row {
        QString path;    // the chapter's file
        QString name;    // as the tree shows it
        QString title;   // from below the book: 卷\章
        QString leftOut; // why the chapter cannot be read (a name not in UTF-8), or empty
        int group = 0;
        QString outlinePath;
        bool headerRead = false; // the 细纲 was looked at (present or not)
        bool hasOutline = false;
        std::optional<qint64> planned;
        QString plannedError; // a 计划字数 that is no number, as written
        QString status;
        bool todo = false; // the status says 待写
        QString summary;
        std::optional<qint64> written;
        QStringList planted; // 伏笔 names
        QStringList advanced;
        QStringList paid;
        // Cards the 细纲 names that the chapter's text never mentions.
        QStringList unmentioned;
    };
    // The chapters one folder holds directly: the book's own (name empty) or a volume's (卷, or
    // 卷\子卷 for one inside another).
    struct Group {
        QString name;
        QList<int> rows;
    };
    struct Totals {
        qint64 planned = 0;
        qint64 written = 0;
        // What the planned chapters still lack: a chapter written past its plan makes up for no other.
        qint64 remaining = 0;
        int chapters = 0;
        int plannedChapters = 0;
        int writtenUnknown = 0; // chapters whose figure is not known yet
    };
    struct Foreshadow {
        Outline::ForeshadowFacts facts;
        Outline::ForeshadowState state;
    };
    enum class DisagreementKind { WrittenButTodo, NoOutline, Orphan };
    struct Disagreement {
        DisagreementKind kind = DisagreementKind::NoOutline;
        int row = -1;        // the chapter (none for an orphan)
        QString outlinePath; // the 细纲 concerned (to be made, for NoOutline)
        QString relinkTo;    // an orphan's chapter that took its place (its file), or empty
        QString text;        // what disagrees, as the list says it
        QString fix;         // the fix's caption
    };

    BookOutline(AppFolder folder, QString book, Figure figure, QObject* parent = nullptr);
    ~BookOutline() override;

    QString book() const { return m_book; }
    // Lists the chapters, takes their figures and starts the background read (stopping one under way).
    void load();
    bool isReading() const { return m_job.isRunning(); }

    const QList<Row>& rows() const { return m_rows; }
    const QList<Group>& groups() const { return m_groups; }
    int rowOf(const QString& chapterPath) const;
    // group -1: the whole book.
    Totals totals(int group = -1) const;

    // The author's recent 字 per day (0 or less: no pace to go by).
    void setPace(qint64 perDay) { m_pace = perDay; }
    qint64 pace() const { return m_pace; }
    // Days the book's remaining plan takes at the pace; nullopt without a pace or a plan left.
    std::optional<qint64> daysLeft() const;

    // A chapter was saved: its row's figure again.
    void chapterWritten(const QString& path);
    // A 细纲 was saved (the panel beside the text): its row's header again.
    void outlineWritten(const QString& outlinePath);
    // Figures changed (a counting pass ended): every row's figure again; rows whose figure changed
    // are told.
    void refreshFigures();

    // The row of the last chapter that has text (-1 when none).
    int lastWritten() const;
    void setQuietChapters(int chapters);
    int quietChapters() const { return m_quiet; }
    const QList<Foreshadow>& foreshadows() const { return m_foreshadows; }
    // The 伏笔 that are flagged, by their card's file, with why.
    QHash<QString, QStringList> flaggedCards() const;

    // The flagged 伏笔 of a book read at once, for the card panel while no outline is open: by their
    // card's file, with why.
    static QHash<QString, QStringList> flagsOf(const AppFolder& folder, const QString& book, const Figure& figure,
                                               int quiet);
    // N of the 伏笔 flag as config.ini keeps it ([大纲] 伏笔提醒章数), kDefaultQuietChapters when unset.
    static int quietChaptersOf(const AppFolder& folder);
    static void setQuietChaptersOf(const AppFolder& folder, int chapters);

    // Every disagreement known now (they are complete once readDone has been told).
    QList<Disagreement> disagreements() const;
    // Applies the disagreement's fix; false with the reason in *error when it could not be made
    // (nothing is changed then).
    bool fix(const Disagreement& d, QString* error);

signals:
    // Rows first..last changed (a header read, a figure, a fix).
    void rowsChanged(int first, int last);
    // Every background read is done: headers, 伏笔, orphans, cards unmentioned.
    void readDone();
    // The 伏笔 or their flags changed.
    void foreshadowsChanged();

private:
    struct Work;
    struct HeaderResult {
        int row = 0;
        bool exists = false;
        std::optional<qint64> planned;
        QString plannedError;
        QString status;
        bool todo = false;
        QString summary;
    };
    static HeaderResult headerOf(int row, const QString& outlinePath, QString* body);
    void applyHeaders(const QList<HeaderResult>& results);
    void applyForeshadows(const QList<Outline::ForeshadowFacts>& facts);
    void applyUnmentioned(const QList<std::pair<int, QStringList>>& rows);
    void evaluateForeshadows();
    void rereadHeader(int row);
    bool updateFigure(int row);

    AppFolder m_folder;
    QString m_book;
    Figure m_figure;
    QList<Row> m_rows;
    QList<Group> m_groups;
    QStringList m_orphans;
    bool m_orphansKnown = false;
    QList<Foreshadow> m_foreshadows;
    qint64 m_pace = 0;
    int m_quiet = Outline::kDefaultQuietChapters;
    QThreadPool m_pool;
    // Last, so it goes first: the background read is stopped before the rest of this goes.
    StoppableJob m_job{this};
};
