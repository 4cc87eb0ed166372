/*
 * Shows a BookOutline in a three-tab dialog and keeps those tabs in step with the outline's
 * signals. reload rebuilds the chapter tree. It keeps one item per group in m_groupItems and one
 * per row in m_rowItems, indexed like the outline's lists, so fillRows and fillTotals can write
 * text into them by index. foreshadowsChanged redraws the 伏笔 tab, and with it every row's notes.
 * rowsChanged refreshes only the rows in its range and the totals. The disagreements tab keeps its
 * own copy of what it lists, and each fix button acts on its entry in that copy.
 */
#include "outline/outlinewindow.h"

#include "toolkit/prompts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The chapter tree's columns, in header order. ColumnCount sizes the tree and the bold group rows.
enum Column { Name, Summary, Planned, Written, Difference, Status, Foreshadows, Notes, ColumnCount };
// What a column sorts by, where its text would sort wrongly (numbers, tree order).
constexpr int kSortRole = Qt::UserRole;
// A chapter's file, on its item.
constexpr int kPathRole = Qt::UserRole + 1;

// Counts are grouped by the Chinese locale, e.g. 12345 as 12,345. The locale object is built once
// and reused.
QString figure(qint64 n)
{
    static const QLocale chinese(QLocale::Chinese, QLocale::China);
    return chinese.toString(n);
}
// A plus sign is added only when the value is positive: 1200 gives +1,200, and -300 keeps the
// locale's minus sign. Zero has no sign.
QString signedFigure(qint64 n) { return n > 0 ? QStringLiteral("+") + figure(n) : figure(n); }

class SortedItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Compares by kSortRole when either side has one, and otherwise by text. An item not yet in a
    // tree uses column 0.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QVariant a = data(column, kSortRole);
        const QVariant b = other.data(column, kSortRole);
        if (a.isValid() || b.isValid()) {
            // Rows without a figure go after every figure, whichever way the column sorts.
            if (!a.isValid()) return false;
            if (!b.isValid()) return true;
            // Compared as numbers, so 9,800 sorts before 12,000, and row index 3 sorts before 10.
            // As text, "12,000" and "10" would come first.
            return a.toLongLong() < b.toLongLong();
        }
        return text(column) < other.text(column);
    }
};

// Text and sort key are set together. A missing n leaves the sort key invalid, so SortedItem puts
// the row after every figure.
void setNumber(QTreeWidgetItem* item, int column, const std::optional<qint64>& n, const QString& text)
{
    item->setText(column, text);
    item->setData(column, kSortRole, n ? QVariant(*n) : QVariant());
    item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
}
} // namespace

// The outline is reparented to this dialog and is deleted with it. Quiet is set before build,
// because the spin box takes its first value from the outline.
OutlineWindow::OutlineWindow(BookOutline* outline, Prompts& prompts, int quiet, QWidget* parent)
    : QDialog(parent), m_outline(outline), m_prompts(prompts)
{
    setObjectName(QStringLiteral("OutlineWindow"));
    outline->setParent(this);
    outline->setQuietChapters(quiet);
    build();
    // first and last are indices into rows(), matching m_rowItems.
    connect(outline, &BookOutline::rowsChanged, this, [this](int first, int last) {
        fillRows(first, last);
        fillTotals();
        // Made anew after the step that changed the rows: it may be a fix button's own click.
        if (!m_outline->isReading())
            QMetaObject::invokeMethod(this, &OutlineWindow::fillDisagreements, Qt::QueuedConnection);
    });
    // fillForeshadows also refills every row's notes. The flagged cards then go out to listeners.
    connect(outline, &BookOutline::foreshadowsChanged, this, [this] {
        fillForeshadows();
        emit flagsChanged(m_outline->flaggedCards());
    });
    // Reading has ended: the reading note goes away, and the disagreements are made, which
    // rowsChanged skips while reading.
    connect(outline, &BookOutline::readDone, this, [this] {
        m_reading->clear();
        fillDisagreements();
        fillTotals();
    });
    resize(980, 620);
    // Runs after the connections, so signals sent during load reach the handlers above.
    reload();
}

void OutlineWindow::build()
{
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("OutlineTabs"));
    layout->addWidget(m_tabs, 1);

    auto* chaptersPage = new QWidget;
    auto* chaptersLayout = new QVBoxLayout(chaptersPage);
    m_chapters = new QTreeWidget(chaptersPage);
    m_chapters->setObjectName(QStringLiteral("OutlineChapters"));
    m_chapters->setColumnCount(ColumnCount);
    // Labels in Column order; they must stay in step with the enum.
    m_chapters->setHeaderLabels({QStringLiteral("章名"), QStringLiteral("细纲概要"), QStringLiteral("计划字数"),
                                 QStringLiteral("已写字数"), QStringLiteral("差额"), QStringLiteral("状态"),
                                 QStringLiteral("伏笔"), QStringLiteral("提醒")});
    m_chapters->setUniformRowHeights(true);
    m_chapters->setAllColumnsShowFocus(true);
    m_chapters->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_chapters->setColumnWidth(Name, 200);
    m_chapters->setColumnWidth(Summary, 260);
    chaptersLayout->addWidget(m_chapters, 1);
    auto* foot = new QHBoxLayout;
    m_totals = new QLabel(chaptersPage);
    m_totals->setObjectName(QStringLiteral("OutlineTotals"));
    m_totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    foot->addWidget(m_totals, 1);
    m_reading = new QLabel(chaptersPage);
    m_reading->setObjectName(QStringLiteral("OutlineReading"));
    foot->addWidget(m_reading);
    auto* reread = new QPushButton(QStringLiteral("重新读取(&R)"), chaptersPage);
    reread->setObjectName(QStringLiteral("OutlineReload"));
    // Not a default button, so Enter in the tree opens a chapter without also pressing 重新读取.
    reread->setAutoDefault(false);
    foot->addWidget(reread);
    chaptersLayout->addLayout(foot);
    m_tabs->addTab(chaptersPage, QStringLiteral("章节"));
    // Enter or a double click (as the platform activates an item) opens the chapter.
    connect(m_chapters, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // Group items carry no path, so activating a volume row does nothing.
        const QString path = item->data(Name, kPathRole).toString();
        if (!path.isEmpty()) emit chapterChosen(path);
    });
    connect(reread, &QPushButton::clicked, this, &OutlineWindow::reload);

    auto* foreshadowPage = new QWidget;
    auto* foreshadowLayout = new QVBoxLayout(foreshadowPage);
    m_foreshadows = new QTreeWidget(foreshadowPage);
    m_foreshadows->setObjectName(QStringLiteral("OutlineForeshadows"));
    m_foreshadows->setRootIsDecorated(false);
    m_foreshadows->setHeaderLabels({QStringLiteral("伏笔"), QStringLiteral("状态"), QStringLiteral("埋"),
                                    QStringLiteral("推进"), QStringLiteral("收"), QStringLiteral("计划回收"),
                                    QStringLiteral("提醒")});
    foreshadowLayout->addWidget(m_foreshadows, 1);
    auto* quietRow = new QHBoxLayout;
    quietRow->addWidget(new QLabel(QStringLiteral("埋下后超过"), foreshadowPage));
    m_quiet = new QSpinBox(foreshadowPage);
    m_quiet->setObjectName(QStringLiteral("ForeshadowQuiet"));
    m_quiet->setRange(1, 10000);
    m_quiet->setValue(m_outline->quietChapters());
    quietRow->addWidget(m_quiet);
    quietRow->addWidget(new QLabel(QStringLiteral("章仍未推进或回收的伏笔，提醒我"), foreshadowPage));
    quietRow->addStretch(1);
    foreshadowLayout->addLayout(quietRow);
    m_tabs->addTab(foreshadowPage, QStringLiteral("伏笔"));
    // Connected after setValue above, so the starting value is not sent out as a change.
    connect(m_quiet, &QSpinBox::valueChanged, this, [this](int n) {
        m_outline->setQuietChapters(n);
        emit quietChanged(n);
    });

    auto* disagreePage = new QWidget;
    auto* disagreeLayout = new QVBoxLayout(disagreePage);
    m_disagreements = new QTreeWidget(disagreePage);
    m_disagreements->setObjectName(QStringLiteral("OutlineDisagreements"));
    m_disagreements->setRootIsDecorated(false);
    m_disagreements->setHeaderLabels({QStringLiteral("大纲与正文不符"), QStringLiteral("处理")});
    m_disagreements->setColumnWidth(0, 520);
    disagreeLayout->addWidget(m_disagreements, 1);
    m_tabs->addTab(disagreePage, QStringLiteral("大纲与正文"));
}

void OutlineWindow::reload()
{
    // Rebuilds from nothing. clear deletes the old items, so the lists of item pointers are
    // emptied along with it.
    setWindowTitle(QStringLiteral("全书大纲 - %1").arg(m_outline->book()));
    m_outline->load();
    // Sorting is off while items are added and on again below, so inserts do not reorder the tree
    // mid-build.
    m_chapters->setSortingEnabled(false);
    m_chapters->clear();
    m_groupItems.clear();
    m_rowItems.clear();
    const QList<BookOutline::Group>& groups = m_outline->groups();
    const QList<BookOutline::Row>& rows = m_outline->rows();
    QList<QTreeWidgetItem*> tops;
    for (int g = 0; g < groups.size(); ++g) {
        auto* top = new SortedItem;
        // A group with no name shows as the book's name.
        top->setText(Name, groups[g].name.isEmpty() ? m_outline->book() : groups[g].name);
        // A group sorts by the index of its first row. For example, a volume starting at row 12
        // sorts after one starting at row 0; an empty group sorts as 0.
        top->setData(Name, kSortRole, qint64(groups[g].rows.isEmpty() ? 0 : groups[g].rows.first()));
        QFont bold = top->font(Name);
        bold.setBold(true);
        for (int c = 0; c < ColumnCount; ++c) top->setFont(c, bold);
        m_groupItems.append(top);
        tops.append(top);
    }
    m_rowItems.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        // Each row hangs under its group by rows[i].group. Item i is row i, which fillRows relies
        // on.
        auto* item = new SortedItem(m_groupItems[rows[i].group]);
        item->setData(Name, kPathRole, rows[i].path);
        // The Name column sorts by book order, not by chapter name.
        item->setData(Name, kSortRole, qint64(i));
        m_rowItems.append(item);
    }
    m_chapters->addTopLevelItems(tops);
    m_chapters->expandAll();
    // Fills every row too, with the notes of its 伏笔.
    fillForeshadows();
    fillTotals();
    m_chapters->setSortingEnabled(true);
    // Sorting by Name ascending restores book order through the sort keys set above.
    m_chapters->sortByColumn(Name, Qt::AscendingOrder);
    m_reading->setText(m_outline->isReading() ? QStringLiteral("正在读取细纲…") : QString());
    fillDisagreements();
}

void OutlineWindow::fillRows(int first, int last)
{
    const QList<BookOutline::Row>& rows = m_outline->rows();
    // Sorting is paused so items do not move while their cells change. It is turned back on only
    // if it was on before.
    const bool sorting = m_chapters->isSortingEnabled();
    m_chapters->setSortingEnabled(false);
    // The names of flagged 伏笔, used for the notes of the chapters that planted them.
    QSet<QString> flaggedNames;
    for (const BookOutline::Foreshadow& f : m_outline->foreshadows())
        if (f.state.isFlagged()) flaggedNames.insert(f.facts.name);
    // Clamped to the items reload made, so any part of the range beyond them is skipped.
    for (int i = first; i <= last && i < m_rowItems.size(); ++i) {
        const BookOutline::Row& r = rows[i];
        QTreeWidgetItem* item = m_rowItems[i];
        item->setText(Name, r.name);
        item->setToolTip(Name, r.title);
        item->setText(Summary, r.summary);
        item->setToolTip(Summary, r.summary);
        // An unreadable plan shows its text quoted, in red, with no sort key, so it sorts with the
        // rows that have no figure.
        if (r.plannedError.isEmpty()) {
            setNumber(item, Planned, r.planned, r.planned ? figure(*r.planned) : QString());
            item->setForeground(Planned, QBrush());
            item->setToolTip(Planned, QString());
        } else {
            setNumber(item, Planned, std::nullopt, QStringLiteral("“%1”?").arg(r.plannedError));
            item->setForeground(Planned, QColor(0xc0, 0x20, 0x20));
            item->setToolTip(Planned, QStringLiteral("计划字数“%1”不是数字").arg(r.plannedError));
        }
        // A left-out chapter shows no count, and its reason goes in 状态. A chapter whose count is
        // not known yet shows "…".
        if (!r.leftOut.isEmpty()) setNumber(item, Written, std::nullopt, QString());
        else setNumber(item, Written, r.written, r.written ? figure(*r.written) : QStringLiteral("…"));
        // Set only when both counts are known. For example, planned 4,000 and written 3,500 give
        // -500.
        const std::optional<qint64> diff =
            r.planned && r.written ? std::optional<qint64>(*r.written - *r.planned) : std::nullopt;
        setNumber(item, Difference, diff, diff ? signedFigure(*diff) : QString());
        // Order of precedence: the left-out reason, then blank until the header is read, then the
        // status, or 无细纲 for a chapter without one.
        if (!r.leftOut.isEmpty()) item->setText(Status, r.leftOut);
        else if (!r.headerRead) item->setText(Status, QString());
        else item->setText(Status, r.hasOutline ? r.status : QStringLiteral("无细纲"));
        QStringList marks;
        for (const QString& n : r.planted) marks << QStringLiteral("埋 %1").arg(n);
        for (const QString& n : r.advanced) marks << QStringLiteral("推进 %1").arg(n);
        for (const QString& n : r.paid) marks << QStringLiteral("收 %1").arg(n);
        item->setText(Foreshadows, marks.join(QStringLiteral("；")));
        QStringList notes;
        for (const QString& n : r.planted)
            if (flaggedNames.contains(n)) notes << QStringLiteral("⚠伏笔“%1”未回收").arg(n);
        if (!r.unmentioned.isEmpty())
            notes << QStringLiteral("细纲提到的%1正文未出现")
                         .arg(QStringLiteral("“%1”").arg(r.unmentioned.join(QStringLiteral("”“"))));
        item->setText(Notes, notes.join(QStringLiteral("；")));
        // The tooltip puts one note per line.
        item->setToolTip(Notes, notes.join(QLatin1Char('\n')));
    }
    if (sorting) m_chapters->setSortingEnabled(true);
}

void OutlineWindow::fillTotals()
{
    const bool sorting = m_chapters->isSortingEnabled();
    m_chapters->setSortingEnabled(false);
    for (int g = 0; g < m_groupItems.size(); ++g) {
        const BookOutline::Totals t = m_outline->totals(g);
        QTreeWidgetItem* top = m_groupItems[g];
        // The group's plan counts only if at least one of its chapters has a plan; otherwise the
        // cell and its sort key stay empty.
        setNumber(top, Planned, t.plannedChapters ? std::optional<qint64>(t.planned) : std::nullopt,
                  t.plannedChapters ? figure(t.planned) : QString());
        setNumber(top, Written, t.written, figure(t.written));
        const std::optional<qint64> diff =
            t.plannedChapters ? std::optional<qint64>(-t.remaining) : std::optional<qint64>();
        setNumber(top, Difference, diff, diff && *diff != 0 ? signedFigure(*diff) : QString());
        // The volume's chapter count goes in the 状态 column.
        top->setText(Status, QStringLiteral("%1章").arg(t.chapters));
    }
    if (sorting) m_chapters->setSortingEnabled(true);

    const BookOutline::Totals t = m_outline->totals();
    QString text =
        QStringLiteral("全书 %1 章，计划 %2 字，已写 %3 字").arg(t.chapters).arg(figure(t.planned), figure(t.written));
    // The shortfall is mentioned only when some chapter has a plan.
    if (t.plannedChapters > 0) text += QStringLiteral("，计划内尚缺 %1 字").arg(figure(t.remaining));
    // The days estimate appears only when the outline gives one. Otherwise, if words remain, the
    // label says the days can't be worked out.
    if (const auto days = m_outline->daysLeft())
        text += QStringLiteral("；按近来每天 %1 字，约需 %2 天").arg(figure(m_outline->pace())).arg(*days);
    else if (t.remaining > 0) text += QStringLiteral("；近来没有写作记录，算不出还需几天");
    // Chapters still being counted are reported, since their words are not in 已写 yet.
    if (t.writtenUnknown > 0) text += QStringLiteral("（%1 章的字数还在统计）").arg(t.writtenUnknown);
    m_totals->setText(text);
}

void OutlineWindow::fillForeshadows()
{
    // Rebuilt whole each time; item order follows the outline's list.
    m_foreshadows->clear();
    const QList<BookOutline::Row>& rows = m_outline->rows();
    // A reference that names no chapter of the book is shown as written, followed by （无此章）.
    auto where = [&rows](const Outline::NamedChapter& c) {
        return c.exists() ? rows[c.index].name : QStringLiteral("%1（无此章）").arg(c.reference);
    };
    for (const BookOutline::Foreshadow& f : m_outline->foreshadows()) {
        auto* item = new QTreeWidgetItem(m_foreshadows);
        item->setText(0, f.facts.name);
        item->setToolTip(0, f.facts.path);
        item->setText(1, Outline::stageText(f.state.stage));
        if (f.facts.planted) item->setText(2, where(*f.facts.planted));
        QStringList advanced;
        for (const Outline::NamedChapter& a : f.facts.advanced) advanced << where(a);
        item->setText(3, advanced.join(QStringLiteral("、")));
        if (f.facts.paid) item->setText(4, where(*f.facts.paid));
        // The planned range appears only when both ends are set. Equal ends show once; otherwise
        // they show as start—end.
        if (f.facts.rangeFrom && f.facts.rangeTo)
            item->setText(5,
                          f.facts.rangeFrom->reference == f.facts.rangeTo->reference
                              ? f.facts.rangeFrom->reference
                              : QStringLiteral("%1—%2").arg(f.facts.rangeFrom->reference, f.facts.rangeTo->reference));
        QStringList notes;
        for (const QString& s : f.state.flags) notes << QStringLiteral("⚠") + s;
        for (const QString& s : f.state.errors) notes << QStringLiteral("错误：") + s;
        for (const QString& s : f.state.warnings) notes << QStringLiteral("注意：") + s;
        item->setText(6, notes.join(QStringLiteral("；")));
        item->setToolTip(6, notes.join(QLatin1Char('\n')));
        // Flagged or erroneous 伏笔 are red across the row. Warnings alone keep the default color.
        if (f.state.isFlagged() || !f.state.errors.isEmpty())
            for (int c = 0; c < m_foreshadows->columnCount(); ++c) item->setForeground(c, QColor(0xc0, 0x20, 0x20));
    }
    // The chapters' notes name the flagged 伏笔 planted there.
    if (!rows.isEmpty()) fillRows(0, int(rows.size()) - 1);
}

void OutlineWindow::fillDisagreements()
{
    // clear also deletes the fix buttons set on the old items.
    m_disagreements->clear();
    // A copy is kept, so each button's index refers to this list even if the outline's list
    // changes before the click.
    m_shownDisagreements = m_outline->disagreements();
    for (int i = 0; i < m_shownDisagreements.size(); ++i) {
        const BookOutline::Disagreement& d = m_shownDisagreements[i];
        auto* item = new QTreeWidgetItem(m_disagreements);
        item->setText(0, d.text);
        item->setToolTip(0, d.outlinePath);
        // An entry without fix text gets no button.
        if (d.fix.isEmpty()) continue;
        auto* button = new QPushButton(d.fix);
        button->setObjectName(QStringLiteral("OutlineFix"));
        button->setAutoDefault(false);
        m_disagreements->setItemWidget(item, 1, button);
        // The index is captured by value, and applyFix checks it against the copy.
        connect(button, &QPushButton::clicked, this, [this, i] { applyFix(i); });
    }
    // Tab 2 is the disagreements page; its title shows the count when there is one.
    m_tabs->setTabText(2, m_shownDisagreements.isEmpty()
                              ? QStringLiteral("大纲与正文")
                              : QStringLiteral("大纲与正文（%1）").arg(m_shownDisagreements.size()));
}

void OutlineWindow::applyFix(int index)
{
    // Guards against an index beyond the current copy.
    if (index < 0 || index >= m_shownDisagreements.size()) return;
    // Copied before fix runs, which may change the outline.
    const BookOutline::Disagreement d = m_shownDisagreements[index];
    QString error;
    if (!m_outline->fix(d, &error))
        m_prompts.message(this, QStringLiteral("没能改好：%1").arg(error), MsgIcon::Critical, kErrorTitle);
}
