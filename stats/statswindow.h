#pragma once
// The statistics window: 字数 written per day as bars (30 days, a year, all), the year as a calendar
// of coloured days, the current and longest streak of days that met the goal, each book's total and
// its 字数 over time, chapters past and below the chapter length, the stays in 小黑屋, the daily goal and the 汉字-only
// switch, with the definition of 字数 stated. Reads everything from Statistics when it opens and when a setting in it
// changes.
#include <QDate>
#include <QDialog>
#include <QMap>

class QCheckBox;
class QChartView;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QSpinBox;
class QTreeWidget;
class Statistics;

// The days of a year as a grid of weeks, each day coloured by how much was written.
class HeatMap : public QWidget {
    Q_OBJECT
public:
    explicit HeatMap(QWidget* parent = nullptr);
    // Net 字数 per day; the year shown ends on `last`.
    void setDays(const QMap<QDate, qint64>& net, QDate last, qint64 goal);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QDate dayAt(const QPoint& pos) const;
    QRect cellOf(QDate day) const;
    QMap<QDate, qint64> m_net;
    QDate m_last;
    qint64 m_goal = 0;
};

struct Streaks {
    int current = 0;
    int longest = 0;
};
// Runs of days whose net reached goal (any writing when goal is 0); today not yet met does not
// break the current run.
Streaks streaksOf(const QMap<QDate, qint64>& net, QDate today, qint64 goal);

class StatsWindow : public QDialog {
    Q_OBJECT
public:
    StatsWindow(Statistics& stats, QWidget* parent = nullptr);

    // Reads the figures again.
    void refresh();

    QChartView* dayChart() const { return m_dayChart; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // The parts of the window, each with the controls it owns.
    QWidget* dailyTab();
    QWidget* calendarTab();
    QWidget* booksTab();
    QWidget* chaptersTab();
    QWidget* roomTab();
    QHBoxLayout* settingsRow();
    QLabel* definitionLabel();
    void fillDayChart();
    void fillBooks();
    // Chapters at or past 分章提醒's length and below it.
    void fillChapters();
    void fillStays();

    Statistics& m_stats;
    QComboBox* m_range = nullptr;
    QChartView* m_dayChart = nullptr;
    HeatMap* m_heatMap = nullptr;
    QLabel* m_streaks = nullptr;
    QLabel* m_today = nullptr;
    QChartView* m_bookChart = nullptr;
    QChartView* m_bookTimeChart = nullptr;
    QSpinBox* m_goal = nullptr;
    QCheckBox* m_hanziOnly = nullptr;
    QCheckBox* m_allComputers = nullptr;
    QLabel* m_computers = nullptr;
    QLabel* m_chapterNote = nullptr;
    QTreeWidget* m_chapters = nullptr;
    QTreeWidget* m_stays = nullptr;
    QMap<QDate, qint64> m_net;
};
