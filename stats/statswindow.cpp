/*
 * Builds the statistics dialog and the year calendar widget from figures supplied by Statistics.
 * refresh sums each day's added minus removed into m_net, adding the other computers' net when
 * that setting is on. It then feeds the map to the streak label, the HeatMap and the daily bar
 * chart. The book charts, the chapter list and the room stays read Statistics and its StatsDb
 * directly. Each fill method builds a new QChart or list and swaps it in, so a palette change or a
 * changed setting only needs the relevant fill calls. streaksOf and HeatMap share one rule, met,
 * for whether a day counts.
 */
#include "stats/statswindow.h"

#include "stats/statistics.h"
#include "stats/zifigure.h"
#include "toolkit/wraplabel.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {
// Cell side and gap in pixels. One grid step is kCell + kGap = 13 pixels.
constexpr int kCell = 11;
constexpr int kGap = 2;
// 53 columns hold the 52 full weeks before the last day's week, plus that week itself.
constexpr int kWeeks = 53;
constexpr int kLeft = 22; // room for the weekday names
constexpr int kTop = 16;  // room for the month names

// With a goal, a day counts when its net reaches the goal. Without one (0), any positive net
// counts. A day with zero or negative net never counts.
bool met(qint64 net, qint64 goal) { return goal > 0 ? net >= goal : net > 0; }

// Charts in the palette's lightness: Qt Charts keeps a white plot area of its own otherwise.
QChart* newChart(const QString& title, const QPalette& palette)
{
    auto* chart = new QChart;
    const QColor back = palette.color(QPalette::Window);
    // A dark window colour (HSL lightness under 0.5) gets the dark theme, otherwise the light one.
    // The background brush set next then replaces the theme's own.
    chart->setTheme(back.toHsl().lightnessF() < 0.5 ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    chart->setBackgroundBrush(back);
    chart->setTitleBrush(palette.color(QPalette::WindowText));
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}
} // namespace

// Walks the days forward to find the longest run, then walks back from today to find the current
// run. Days missing from the map count as unmet.
Streaks streaksOf(const QMap<QDate, qint64>& net, QDate today, qint64 goal)
{
    Streaks s;
    if (net.isEmpty()) return s;
    int run = 0;
    QDate previous;
    for (auto it = net.cbegin(); it != net.cend(); ++it) {
        // QMap iterates in ascending date order, so the first entry after today ends the walk.
        if (it.key() > today) break;
        if (!met(*it, goal)) {
            run = 0;
            previous = it.key();
            continue;
        }
        // A run continues only when the previous entry is exactly the day before and was itself
        // met. A missing day between entries restarts the run at 1. Example with no goal: Mon 500,
        // Tue 800, Thu 300 gives runs of 1, 2, 1, so longest is 2.
        run = previous.isValid() && previous.addDays(1) == it.key() && run > 0 ? run + 1 : 1;
        previous = it.key();
        s.longest = qMax(s.longest, run);
    }
    // Today still open: the run up to yesterday stands.
    QDate d = met(net.value(today), goal) ? today : today.addDays(-1);
    // Example: today is not written yet, and yesterday and the day before were met. The walk
    // starts at yesterday, and current becomes 2.
    while (met(net.value(d), goal)) {
        ++s.current;
        d = d.addDays(-1);
    }
    return s;
}

HeatMap::HeatMap(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("heatMap"));
    setAccessibleName(QStringLiteral("全年日历"));
    setMouseTracking(true);
}

void HeatMap::setDays(const QMap<QDate, qint64>& net, QDate last, qint64 goal)
{
    m_net = net;
    m_last = last;
    m_goal = goal;
    // What the colours say, for a screen reader.
    const QDate first = m_last.addDays(-(kWeeks - 1) * 7 - (m_last.dayOfWeek() - 1));
    qint64 sum = 0;
    int written = 0, reached = 0;
    // lowerBound starts at the first shown day, and the sum stops after last, matching the painted
    // grid. written counts any non-zero net, negative included. reached counts only when a goal is
    // set.
    for (auto it = m_net.lowerBound(first); it != m_net.cend() && it.key() <= m_last; ++it) {
        sum += *it;
        written += *it != 0;
        reached += m_goal > 0 && met(*it, m_goal);
    }
    QString summary =
        QStringLiteral("%1至%2：写作 %3 天，净写 %4 字")
            .arg(first.toString(QStringLiteral("yyyy年M月d日")), m_last.toString(QStringLiteral("yyyy年M月d日")))
            .arg(written)
            .arg(exactFigure(sum));
    if (m_goal > 0) summary += QStringLiteral("，%1 天达到每日目标").arg(reached);
    setAccessibleDescription(summary);
    update();
}

// 22 + 53 × 13 + 4 = 715 pixels wide and 16 + 7 × 13 + 4 = 111 pixels tall.
QSize HeatMap::sizeHint() const { return QSize(kLeft + kWeeks * (kCell + kGap) + 4, kTop + 7 * (kCell + kGap) + 4); }

QRect HeatMap::cellOf(QDate day) const
{
    // Columns are weeks from Monday; the last column holds `last`.
    const QDate lastMonday = m_last.addDays(1 - m_last.dayOfWeek());
    // Both days are moved back to their Mondays, so whole weeks separate them. Example: last is a
    // Wednesday and day is the Sunday 10 days before. Its Monday is 14 days before last's Monday,
    // so weeksBack is 2, giving column 50 and row 6.
    const qint64 weeksBack = (day.addDays(1 - day.dayOfWeek()).daysTo(lastMonday)) / 7;
    const int column = kWeeks - 1 - int(weeksBack);
    const int row = day.dayOfWeek() - 1;
    return QRect(kLeft + column * (kCell + kGap), kTop + row * (kCell + kGap), kCell, kCell);
}

QDate HeatMap::dayAt(const QPoint& pos) const
{
    // Tests each shown day, from 365 up to 371 of them, against the point. A point in a gap or
    // margin gives an invalid date.
    for (QDate d = m_last.addDays(-(kWeeks - 1) * 7 - (m_last.dayOfWeek() - 1)); d <= m_last; d = d.addDays(1))
        if (cellOf(d).contains(pos)) return d;
    return {};
}

void HeatMap::paintEvent(QPaintEvent*)
{
    // Nothing is painted until setDays has given a last day.
    if (!m_last.isValid()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Full colour is reached at the larger of the goal and the highest net in m_net. That maximum
    // is taken over every stored day, not only the shown year.
    qint64 top = m_goal;
    for (qint64 v : m_net) top = qMax(top, v);
    const QColor none = palette().color(QPalette::Window).darker(112);
    const QColor full(0x2e, 0x8b, 0x57);
    QFont small = font();
    small.setPointSizeF(qMax(6.0, small.pointSizeF() * 0.8));
    p.setFont(small);
    const QPen labelPen(palette().color(QPalette::PlaceholderText));
    p.setPen(labelPen);
    // Only every other row is named, so the labels fit the 11-pixel rows.
    const char* const weekdays[] = {"一", "", "三", "", "五", "", "日"};
    for (int r = 0; r < 7; ++r)
        p.drawText(QRect(0, kTop + r * (kCell + kGap), kLeft - 4, kCell), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromUtf8(weekdays[r]));
    const QDate first = m_last.addDays(-(kWeeks - 1) * 7 - (m_last.dayOfWeek() - 1));
    for (QDate d = first; d <= m_last; d = d.addDays(1)) {
        const QRect cell = cellOf(d);
        // A month's name sits above the column holding its first day. The month already under way
        // at the first column is named there too. Each name may span four columns.
        if (d.day() == 1 || d == first) {
            // The day cells below change the pen; each month's name is drawn with the labels' own.
            p.setPen(labelPen);
            p.drawText(QRect(cell.left(), 0, 4 * (kCell + kGap), kTop - 2), Qt::AlignLeft | Qt::AlignBottom,
                       QStringLiteral("%1月").arg(d.month()));
        }
        const qint64 v = m_net.value(d);
        QColor c = none;
        if (v > 0 && top > 0) {
            // The colour runs from a quarter of the way toward full green, for a tiny positive
            // net, up to full green at top. Example: top 2000 and net 500 give f = 0.25 + 0.75 ×
            // 0.25 = 0.4375. A zero or negative day keeps the empty colour.
            const double f = 0.25 + 0.75 * qMin(1.0, double(v) / double(top));
            c = QColor::fromRgbF(float(none.redF() + (full.redF() - none.redF()) * f),
                                 float(none.greenF() + (full.greenF() - none.greenF()) * f),
                                 float(none.blueF() + (full.blueF() - none.blueF()) * f));
        }
        // A frame marks a day that met a set goal. Without a goal no frame is drawn, since met
        // alone would frame every written day.
        p.setPen(met(v, m_goal) && m_goal > 0 ? QPen(full.darker(150)) : Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(cell, 2, 2);
    }
}

bool HeatMap::event(QEvent* event)
{
    // Every tooltip event is consumed here. Over a gap the tip is hidden rather than the event
    // being passed on.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QDate d = dayAt(help->pos());
        if (d.isValid())
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("%1：%2 字")
                                   .arg(d.toString(QStringLiteral("yyyy年M月d日")), exactFigure(m_net.value(d))));
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

StatsWindow::StatsWindow(Statistics& stats, QWidget* parent) : QDialog(parent), m_stats(stats)
{
    setObjectName(QStringLiteral("StatsWindow"));
    setWindowTitle(QStringLiteral("写作统计"));
    auto* layout = new QVBoxLayout(this);

    m_today = new QLabel(this);
    m_today->setObjectName(QStringLiteral("statsToday"));
    QFont big = m_today->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_today->setFont(big);
    layout->addWidget(m_today);
    m_computers = new QLabel(this);
    m_computers->setObjectName(QStringLiteral("statsComputers"));
    layout->addWidget(m_computers);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("statsTabs"));
    layout->addWidget(tabs, 1);
    tabs->addTab(dailyTab(), QStringLiteral("每日字数"));
    tabs->addTab(calendarTab(), QStringLiteral("全年日历"));
    tabs->addTab(booksTab(), QStringLiteral("作品"));
    tabs->addTab(chaptersTab(), QStringLiteral("章节长度"));
    tabs->addTab(roomTab(), QStringLiteral("小黑屋"));

    layout->addLayout(settingsRow());
    layout->addWidget(definitionLabel());

    // Connected only after settingsRow has set the initial values, so filling the controls neither
    // writes the settings back nor triggers extra refreshes.
    connect(m_range, &QComboBox::currentIndexChanged, this, &StatsWindow::fillDayChart);
    connect(m_goal, &QSpinBox::valueChanged, this, [this](int goal) {
        m_stats.setGoal(goal);
        refresh();
    });
    connect(m_allComputers, &QCheckBox::toggled, this, [this](bool on) {
        m_stats.setAllComputers(on);
        refresh();
    });
    // Only the book charts and the chapter list are rebuilt. The day net in m_net is not
    // recomputed for this switch.
    connect(m_hanziOnly, &QCheckBox::toggled, this, [this](bool on) {
        m_stats.setHanziOnly(on);
        fillBooks();
        fillChapters();
    });
    resize(760, 560);
    // The first fill, after every widget the fill methods use has been built above.
    refresh();
}

QWidget* StatsWindow::dailyTab()
{
    auto* daily = new QWidget;
    auto* dailyLayout = new QVBoxLayout(daily);
    auto* rangeRow = new QHBoxLayout;
    m_range = new QComboBox(daily);
    m_range->setObjectName(QStringLiteral("statsRange"));
    m_range->addItems({QStringLiteral("最近30天"), QStringLiteral("最近一年"), QStringLiteral("全部")});
    rangeRow->addWidget(new QLabel(QStringLiteral("范围："), daily));
    rangeRow->addWidget(m_range);
    rangeRow->addStretch(1);
    m_streaks = new QLabel(daily);
    m_streaks->setObjectName(QStringLiteral("statsStreaks"));
    rangeRow->addWidget(m_streaks);
    dailyLayout->addLayout(rangeRow);
    m_dayChart = new QChartView(daily);
    m_dayChart->setObjectName(QStringLiteral("dayChart"));
    m_dayChart->setRenderHint(QPainter::Antialiasing);
    m_dayChart->setMinimumSize(560, 280);
    dailyLayout->addWidget(m_dayChart, 1);
    return daily;
}

QWidget* StatsWindow::calendarTab()
{
    auto* calendar = new QWidget;
    auto* calendarLayout = new QVBoxLayout(calendar);
    m_heatMap = new HeatMap(calendar);
    calendarLayout->addWidget(m_heatMap, 0, Qt::AlignHCenter);
    auto* calendarNote = new QLabel(QStringLiteral("颜色越深，当天写得越多；带框的日子达到了每日目标。"), calendar);
    calendarLayout->addWidget(calendarNote, 0, Qt::AlignHCenter);
    calendarLayout->addStretch(1);
    return calendar;
}

QWidget* StatsWindow::booksTab()
{
    auto* books = new QWidget;
    auto* booksLayout = new QHBoxLayout(books);
    m_bookChart = new QChartView(books);
    m_bookChart->setObjectName(QStringLiteral("bookChart"));
    m_bookChart->setRenderHint(QPainter::Antialiasing);
    m_bookTimeChart = new QChartView(books);
    m_bookTimeChart->setObjectName(QStringLiteral("bookTimeChart"));
    m_bookTimeChart->setRenderHint(QPainter::Antialiasing);
    booksLayout->addWidget(m_bookChart, 1);
    booksLayout->addWidget(m_bookTimeChart, 1);
    return books;
}

QHBoxLayout* StatsWindow::settingsRow()
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("每日目标（0 = 不设）："), this));
    m_goal = new QSpinBox(this);
    m_goal->setObjectName(QStringLiteral("dailyGoal"));
    // Steps of 500, up to one million.
    m_goal->setRange(0, 1000000);
    m_goal->setSingleStep(500);
    m_goal->setSuffix(QStringLiteral(" 字"));
    m_goal->setValue(m_stats.goal());
    row->addWidget(m_goal);
    row->addSpacing(16);
    m_hanziOnly = new QCheckBox(QStringLiteral("只计汉字"), this);
    m_hanziOnly->setObjectName(QStringLiteral("hanziOnly"));
    m_hanziOnly->setChecked(m_stats.hanziOnly());
    row->addWidget(m_hanziOnly);
    row->addSpacing(16);
    // Writing on the other computers that sync this library, from their days files on the target.
    m_allComputers = new QCheckBox(QStringLiteral("各电脑合计"), this);
    m_allComputers->setObjectName(QStringLiteral("allComputers"));
    m_allComputers->setChecked(m_stats.allComputers());
    row->addWidget(m_allComputers);
    row->addStretch(1);
    return row;
}

QLabel* StatsWindow::definitionLabel()
{
    // Keeping all its lines: a larger font makes the window taller instead of cutting the charts.
    auto* definition = new WrapLabel(
        QStringLiteral(
            "字数：每个不是空白、也不是换行的字符算一个字——汉字、标点、字母、数字都算，一个表情符号也算一个，"
            "与各大网文站的算法相同。勾选“只计汉字”时，只数汉字和全角标点（即字数统计里的“汉字字数”）。"
            "每日字数是当天在本程序里写下的净字数（写入减删去）。"),
        this);
    definition->setObjectName(QStringLiteral("definition"));
    return definition;
}

void StatsWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The charts take the palette when they are made.
    if (event->type() == QEvent::PaletteChange && m_dayChart) {
        fillDayChart();
        fillBooks();
    }
}

void StatsWindow::refresh()
{
    // Flushed before the day rows are read, so what flush writes is in the log when the rows are
    // read below.
    m_stats.flush();
    m_net.clear();
    // Each book's row for a day is added into one net per day. A day that lost more than it gained
    // ends up negative.
    for (const DayRow& r : m_stats.log().days()) m_net[r.day] += r.added - r.removed;
    const bool all = m_stats.allComputers();
    if (all) {
        const QMap<QDate, qint64> others = m_stats.othersNet();
        // Other computers' nets are added on the same dates. When the box is off, only this
        // computer's writing is summed.
        for (auto it = others.cbegin(); it != others.cend(); ++it) m_net[it.key()] += it.value();
    }
    const QDate today = m_stats.log().now().date();
    const qint64 goal = m_stats.goal();
    m_today->setText(m_stats.todayText());
    // Each computer's part, shown only where there is more than this one.
    const QList<QPair<QString, qint64>> computers = m_stats.todayByComputer();
    QStringList each;
    for (const auto& [name, figure] : computers) each << QStringLiteral("%1 %2 字").arg(name, exactFigure(figure));
    // The label is emptied and hidden when there are one or no computers.
    m_computers->setText(computers.size() > 1 ? QStringLiteral("今日各电脑：%1").arg(each.join(QStringLiteral("，")))
                                              : QString());
    m_computers->setVisible(computers.size() > 1);
    const Streaks s = streaksOf(m_net, today, goal);
    m_streaks->setText(goal > 0 ? QStringLiteral("连续达标 %1 天 · 最长 %2 天").arg(s.current).arg(s.longest)
                                : QStringLiteral("连续写作 %1 天 · 最长 %2 天").arg(s.current).arg(s.longest));
    // The calendar always ends at today, so its last column is the current week.
    m_heatMap->setDays(m_net, today, goal);
    fillDayChart();
    fillBooks();
    fillChapters();
    fillStays();
}

QWidget* StatsWindow::chaptersTab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    m_chapterNote = new WrapLabel(QString(), page);
    m_chapterNote->setObjectName(QStringLiteral("chapterNote"));
    layout->addWidget(m_chapterNote);
    m_chapters = new QTreeWidget(page);
    m_chapters->setObjectName(QStringLiteral("chapterLengths"));
    m_chapters->setHeaderLabels({QStringLiteral("章节"), QStringLiteral("字数"), QStringLiteral("与分章长度相比")});
    m_chapters->setRootIsDecorated(false);
    layout->addWidget(m_chapters, 1);
    return page;
}

QWidget* StatsWindow::roomTab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    m_stays = new QTreeWidget(page);
    m_stays->setObjectName(QStringLiteral("roomStays"));
    m_stays->setHeaderLabels({QStringLiteral("进入时间"), QStringLiteral("目标"), QStringLiteral("结果"),
                              QStringLiteral("分钟"), QStringLiteral("净字数")});
    m_stays->setRootIsDecorated(false);
    layout->addWidget(m_stays, 1);
    return page;
}

void StatsWindow::fillChapters()
{
    m_chapters->clear();
    const qint64 length = m_stats.chapterLength();
    const QLocale c(QLocale::Chinese, QLocale::China);
    if (length <= 0) {
        m_chapterNote->setText(QStringLiteral("没有设分章长度（工具 → 分章提醒）。下面是书架上各章的字数。"));
    } else {
        m_chapterNote->setText(
            QStringLiteral("分章长度 %1 字：先列出到了这个长度的章节，再列出不到的。").arg(c.toString(length)));
    }
    QList<ChapterFigure> chapters = m_stats.chapterFigures();
    // Past the length first, each group in tree order.
    if (length > 0)
        std::stable_sort(chapters.begin(), chapters.end(), [length](const ChapterFigure& a, const ChapterFigure& b) {
            // Chapters that reached the length sort before the rest, and stable_sort keeps the
            // tree order within each group. Example, length 3000: 2500, 3200, 4000 becomes 3200,
            // 4000, 2500.
            return (a.zi >= length) > (b.zi >= length);
        });
    for (const ChapterFigure& f : std::as_const(chapters)) {
        QString verdict;
        if (length > 0)
            verdict = f.zi >= length ? QStringLiteral("达到（多 %1 字）").arg(c.toString(f.zi - length))
                                     : QStringLiteral("不到（差 %1 字）").arg(c.toString(length - f.zi));
        auto* item = new QTreeWidgetItem(m_chapters, {f.fullPath, c.toString(f.zi), verdict});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_chapters->resizeColumnToContents(0);
}

void StatsWindow::fillStays()
{
    m_stays->clear();
    const QLocale c(QLocale::Chinese, QLocale::China);
    for (const RoomStay& s : m_stats.db().stays()) {
        const QString goal = s.goalInMinutes ? QStringLiteral("%1 分钟").arg(c.toString(s.goal))
                                             : QStringLiteral("%1 字").arg(c.toString(s.goal));
        // Reached wins over left early when both are set. A stay with neither is shown as not
        // finished.
        const QString result = s.reached     ? QStringLiteral("完成")
                               : s.leftEarly ? QStringLiteral("提前离开")
                                             : QStringLiteral("未完成");
        auto* item = new QTreeWidgetItem(m_stays, {s.start.toString(QStringLiteral("yyyy-MM-dd HH:mm")), goal, result,
                                                   c.toString(s.minutes), c.toString(s.words)});
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    }
}

namespace {
// Labels under the bars few enough to be read whole at the window's size: every fifth day back
// from today, the first of each month over a year, about eight months over longer spans.
QCategoryAxis* barLabels(const QList<QDate>& starts, bool monthly)
{
    auto* axis = new QCategoryAxis;
    const qsizetype n = starts.size();
    // The range from -0.5 to n − 0.5 centres bar i on value i, and each label is placed on its
    // bar's value.
    axis->setRange(-0.5, double(n) - 0.5);
    axis->setStartValue(-0.5);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setGridLineVisible(false);
    // Monthly labels step by about n / 8, counted back from the last bar. Example: 30 months gives
    // a step of 4, labelling bars 29, 25, ... 1, which is 8 labels.
    const qsizetype step = monthly ? qMax<qsizetype>(1, (n + 7) / 8) : 5;
    for (qsizetype i = 0; i < n; ++i) {
        const QDate d = starts[i];
        QString label;
        if (monthly) {
            if ((n - 1 - i) % step == 0) label = d.toString(QStringLiteral("yyyy-MM"));
        } else if (n > 31) {
            if (d.day() == 1)
                label = d.month() == 1 ? d.toString(QStringLiteral("yyyy年")) : QStringLiteral("%1月").arg(d.month());
        } else if ((n - 1 - i) % step == 0) {
            label = d.toString(QStringLiteral("M/d"));
        }
        // A span of over a year meets a month twice: the second time with its year.
        if (axis->categoriesLabels().contains(label)) label = d.toString(QStringLiteral("yyyy年M月"));
        if (!label.isEmpty()) axis->append(label, double(i));
    }
    return axis;
}
} // namespace

void StatsWindow::fillDayChart()
{
    const QDate today = m_stats.log().now().date();
    // Index 0 gives 30 days including today, and index 1 gives 365. Index 2 starts at the earliest
    // day in m_net, or at today when there is none, never later than today.
    QDate first = today.addDays(m_range->currentIndex() == 0 ? -29 : -364);
    if (m_range->currentIndex() == 2) first = m_net.isEmpty() ? today : qMin(m_net.firstKey(), today);
    // Only a span of over 400 days, which only the whole range can give, is drawn by month.
    const bool monthly = first.daysTo(today) > 400;
    auto* set = new QBarSet(QStringLiteral("字数"));
    set->setColor(QColor(0x2e, 0x8b, 0x57));
    QList<QDate> starts;
    if (monthly) {
        // Each bar sums the days from the 1st of its month up to the 1st of the next.
        for (QDate m(first.year(), first.month(), 1); m <= today; m = m.addMonths(1)) {
            qint64 sum = 0;
            for (auto it = m_net.lowerBound(m); it != m_net.cend() && it.key() < m.addMonths(1); ++it) sum += *it;
            *set << double(sum);
            starts << m;
        }
    } else {
        for (QDate d = first; d <= today; d = d.addDays(1)) {
            *set << double(m_net.value(d));
            starts << d;
        }
    }
    auto* series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.8);
    const QString title = monthly ? QStringLiteral("每月写下的字数") : QStringLiteral("每天写下的字数");
    QChart* chart = newChart(title, palette());
    chart->addSeries(series);
    QCategoryAxis* x = barLabels(starts, monthly);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%d"));
    // The top is at least 10 and at least the goal, so an empty or small range still has an axis.
    // The bottom goes below 0 only for a negative bar.
    double top = qMax<double>(10, m_stats.goal());
    for (int i = 0; i < set->count(); ++i) top = qMax(top, set->at(i));
    double bottom = 0;
    for (int i = 0; i < set->count(); ++i) bottom = qMin(bottom, set->at(i));
    y->setRange(bottom, top * 1.1);
    y->applyNiceNumbers();
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // QChartView::setChart releases the old chart without deleting it, so it is deleted here after
    // the swap.
    QChart* old = m_dayChart->chart();
    m_dayChart->setChart(chart);
    delete old;
    // The bars' figures for a screen reader: the sum and the best day or month.
    qint64 sum = 0;
    int best = -1;
    for (int i = 0; i < set->count(); ++i) {
        sum += qint64(set->at(i));
        // best is the first largest positive bar. A range with no positive bar names no best.
        if (set->at(i) > 0 && (best < 0 || set->at(i) > set->at(best))) best = i;
    }
    QString summary = QStringLiteral("%1至%2共 %3 字")
                          .arg(first.toString(QStringLiteral("yyyy年M月d日")),
                               today.toString(QStringLiteral("yyyy年M月d日")), exactFigure(sum));
    if (best >= 0)
        summary +=
            QStringLiteral("，最多的%1是%2，%3 字")
                .arg(monthly ? QStringLiteral("一月") : QStringLiteral("一天"),
                     starts[best].toString(monthly ? QStringLiteral("yyyy年M月") : QStringLiteral("yyyy年M月d日")),
                     exactFigure(qint64(set->at(best))));
    m_dayChart->setAccessibleName(title);
    m_dayChart->setAccessibleDescription(summary);
}

void StatsWindow::fillBooks()
{
    const bool hanzi = m_stats.hanziOnly();
    const QList<BookTotal> totals = m_stats.bookTotals();
    auto* set = new QBarSet(hanzi ? QStringLiteral("汉字") : QStringLiteral("字数"));
    set->setColor(QColor(0x46, 0x82, 0xb4));
    QStringList names;
    QStringList said;
    // The axis reaches at least 10, so books with no words still get a readable scale.
    double top = 10;
    for (const BookTotal& b : totals) {
        said << QStringLiteral("%1 %2 字").arg(b.name, exactFigure(b.counts.of(hanzi)));
        *set << double(b.counts.of(hanzi));
        // The charts draw their labels as HTML: a book's name is shown as written.
        names << b.name.toHtmlEscaped();
        top = qMax(top, double(b.counts.of(hanzi)));
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    const QString title = hanzi ? QStringLiteral("各书汉字数") : QStringLiteral("各书字数");
    QChart* chart = newChart(title, palette());
    chart->addSeries(series);
    auto* names_ = new QBarCategoryAxis;
    names_->append(names);
    chart->addAxis(names_, Qt::AlignLeft);
    series->attachAxis(names_);
    auto* values = new QValueAxis;
    values->setLabelFormat(QStringLiteral("%d"));
    values->setRange(0, top * 1.15);
    values->applyNiceNumbers();
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);
    QChart* old = m_bookChart->chart();
    m_bookChart->setChart(chart);
    delete old;
    m_bookChart->setAccessibleName(title);
    m_bookChart->setAccessibleDescription(said.isEmpty() ? QStringLiteral("还没有作品")
                                                         : said.join(QStringLiteral("；")));

    // Each book's 字数 as recorded at the end of its days.
    QMap<QString, QList<QPair<QDate, qint64>>> history;
    for (const DayRow& r : m_stats.log().days())
        if (r.total >= 0 && !r.book.isEmpty()) history[r.book].append({r.day, r.total});
    QChart* time = newChart(QStringLiteral("各书字数的变化"), palette());
    QStringList changes;
    time->legend()->show();
    time->legend()->setAlignment(Qt::AlignBottom);
    auto* when = new QDateTimeAxis;
    when->setFormat(QStringLiteral("M/d"));
    auto* howMany = new QValueAxis;
    howMany->setLabelFormat(QStringLiteral("%d"));
    time->addAxis(when, Qt::AlignBottom);
    time->addAxis(howMany, Qt::AlignLeft);
    // The time axis runs from the earliest recorded day, or today, up to today. It is padded by a
    // day on each side so the end points are not on the border.
    QDate lo = m_stats.log().now().date(), hi = lo;
    qint64 most = 10;
    for (auto it = history.cbegin(); it != history.cend(); ++it) {
        auto* line = new QLineSeries;
        // The legend shows the part after the first slash: Shelf/Title shows Title.
        line->setName(it.key().section(QLatin1Char('/'), 1).toHtmlEscaped());
        line->setPointsVisible(true);
        for (const auto& [day, total] : *it) {
            // Points are placed at local midnight of their day, in milliseconds since the epoch,
            // as QDateTimeAxis takes them.
            line->append(double(day.startOfDay().toMSecsSinceEpoch()), double(total));
            lo = qMin(lo, day);
            most = qMax(most, total);
        }
        // The description gives each book's first and last recorded totals, in the history's date
        // order.
        if (!it->isEmpty())
            changes << QStringLiteral("%1：%2 %3 字，%4 %5 字")
                           .arg(it.key().section(QLatin1Char('/'), 1),
                                it->first().first.toString(QStringLiteral("yyyy年M月d日")),
                                exactFigure(it->first().second),
                                it->last().first.toString(QStringLiteral("yyyy年M月d日")),
                                exactFigure(it->last().second));
        time->addSeries(line);
        line->attachAxis(when);
        line->attachAxis(howMany);
    }
    when->setRange(lo.addDays(-1).startOfDay(), hi.addDays(1).startOfDay());
    howMany->setRange(0, double(most) * 1.1);
    howMany->applyNiceNumbers();
    old = m_bookTimeChart->chart();
    m_bookTimeChart->setChart(time);
    delete old;
    m_bookTimeChart->setAccessibleName(QStringLiteral("各书字数的变化"));
    m_bookTimeChart->setAccessibleDescription(changes.isEmpty() ? QStringLiteral("还没有记录")
                                                                : changes.join(QStringLiteral("；")));
}
