/*
 * Runs a book check and shows its places in a two-level tree: one row per chapter and one child
 * row per place. `BookCheck` streams each chapter to `add`, which keeps a copy in `m_chapters`.
 * Every item stores its chapter row and place index, so that activation, `currentTypo` and the
 * buttons can find the place again. The lists used to look up each place's word stay in `m_lists`
 * for as long as the rows exist. The second `start` overload waits on a future of lists through
 * `m_waiting` and then calls the first.
 */
#include "checks/checkpanel.h"

#include "toolkit/scrollbody.h"

#include <QApplication>
#include <QClipboard>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Item data: the chapter's row in m_chapters and the place's index in it (-1 on a chapter row).
constexpr int kChapterRole = Qt::UserRole;
// Chapter rows carry -1 here. Both roles are stored on column 0 only.
constexpr int kPlaceRole = Qt::UserRole + 1;

// A typo shows as "wrong→right"; for example, word "的" with right form "得" shows as "的→得". Other
// words show as they are.
QString wordShown(const CheckWord& w)
{
    return w.kind == CheckKind::Typo ? QStringLiteral("%1→%2").arg(w.word, w.right) : w.word;
}

QString levelShown(const CheckWord& w)
{
    return w.kind == CheckKind::Typo ? QStringLiteral("错别字") : CheckLists::levelName(w.level);
}

} // namespace

// Builds a tree with four columns (place, level, word, context) above a status line and three
// buttons, wrapped in a scrolling body.
CheckPanel::CheckPanel(QWidget* parent) : QDockWidget(QStringLiteral("检查全书"), parent), m_check(new BookCheck(this))
{
    setObjectName(QStringLiteral("checkPanel"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    m_results = new QTreeWidget(body);
    m_results->setObjectName(QStringLiteral("checkResults"));
    m_results->setAccessibleName(QStringLiteral("检查结果"));
    m_results->setHeaderLabels(
        {QStringLiteral("位置"), QStringLiteral("级别"), QStringLiteral("词"), QStringLiteral("上下文")});
    m_results->setRootIsDecorated(true);
    m_results->setUniformRowHeights(true);
    layout->addWidget(m_results, 1);
    m_status = new QLabel(body);
    m_status->setObjectName(QStringLiteral("checkStatus"));
    layout->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    m_stop = new QPushButton(QStringLiteral("停止"), body);
    m_stop->setObjectName(QStringLiteral("checkStop"));
    m_copy = new QPushButton(QStringLiteral("复制报告"), body);
    m_copy->setObjectName(QStringLiteral("checkCopy"));
    m_fixAll = new QPushButton(QStringLiteral("全部改正此错别字…"), body);
    m_fixAll->setObjectName(QStringLiteral("checkFixAll"));
    buttons->addWidget(m_stop);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_fixAll);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    setWidget(scrollingBody(body, this));

    connect(m_check, &BookCheck::found, this, &CheckPanel::add);
    connect(m_check, &BookCheck::finished, this, &CheckPanel::done);
    connect(m_stop, &QPushButton::clicked, this, &CheckPanel::stop);
    connect(m_copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(report()); });
    connect(m_fixAll, &QPushButton::clicked, this, [this] {
        if (const CheckWord* w = currentTypo()) emit fixAllRequested(w->word, w->right);
    });
    connect(m_results, &QTreeWidget::currentItemChanged, this, &CheckPanel::updateButtons);
    // Chapter rows hold -1 and open nothing. A place row's two indexes lead back into `m_chapters`
    // as `add` stored them.
    connect(m_results, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const int place = item->data(0, kPlaceRole).toInt();
        if (place < 0) return;
        const ChapterCheck& c = m_chapters[item->data(0, kChapterRole).toInt()];
        const CheckPlace& p = c.places[place];
        emit placeChosen(c.chapter.path, p.line, p.column, p.length);
    });
    // A single click is treated as activation, so one click opens a place.
    connect(m_results, &QTreeWidget::itemClicked, m_results, &QTreeWidget::itemActivated);
    // Nothing is running and there are no rows yet, so all three buttons start disabled.
    updateButtons();
}

void CheckPanel::start(const AppFolder& folder, const QList<Works::ChapterRef>& chapters,
                       std::shared_ptr<const CheckLists> lists, const QHash<QString, QSet<QString>>& ignored)
{
    // Stops any running check before the rows are cleared, so the indexes held by new rows start
    // from zero again.
    m_check->stop();
    m_results->clear();
    m_chapters.clear();
    m_places = 0;
    // Copied before `lists` is moved into the check below, so `add` and `report` can resolve
    // `p.word` against the same lists.
    m_lists = lists;
    m_status->setText(QStringLiteral("正在检查 %1 章…").arg(chapters.size()));
    m_check->start(folder, chapters, std::move(lists), ignored);
    updateButtons();
}

void CheckPanel::start(const AppFolder& folder, const QList<Works::ChapterRef>& chapters,
                       const QFuture<std::shared_ptr<const CheckLists>>& lists,
                       const QHash<QString, QSet<QString>>& ignored)
{
    // Also drops a watcher from an earlier call that is still waiting; see `stop`.
    stop();
    // Lists that are already read skip the watcher and go straight to the other overload.
    if (lists.isFinished() && lists.resultCount() > 0) {
        start(folder, chapters, lists.result(), ignored);
        return;
    }
    m_results->clear();
    m_chapters.clear();
    m_places = 0;
    m_status->setText(QStringLiteral("正在读取检查清单…"));
    m_waiting = new QFutureWatcher<std::shared_ptr<const CheckLists>>(this);
    connect(m_waiting, &QFutureWatcher<std::shared_ptr<const CheckLists>>::finished, this,
            [this, folder, chapters, ignored] {
                // Clears `m_waiting` first, so `isRunning` turns false and `stop` will not delete
                // this watcher again. `deleteLater` is used because this code runs inside the
                // watcher's own signal.
                QFutureWatcher<std::shared_ptr<const CheckLists>>* waiting = std::exchange(m_waiting, nullptr);
                waiting->deleteLater();
                const auto ready = waiting->future();
                // No result, a null pointer or empty lists end the request here with a message and
                // `finished`, and `BookCheck` is never started.
                if (ready.resultCount() == 0 || !ready.result() || ready.result()->isEmpty()) {
                    m_status->setText(QStringLiteral("没有可用的检查清单（见“工具→检查清单”）"));
                    updateButtons();
                    emit finished();
                    return;
                }
                start(folder, chapters, ready.result(), ignored);
            });
    m_waiting->setFuture(lists);
    updateButtons();
}

void CheckPanel::stop()
{
    if (m_waiting) {
        // Deleting the watcher means its finished handler never runs. `done(true)` then reports
        // the stop and emits `finished` in its place.
        delete std::exchange(m_waiting, nullptr);
        done(true);
        return;
    }
    m_check->stop();
}

void CheckPanel::add(const ChapterCheck& chapter)
{
    // The index this chapter takes in `m_chapters`, stored on its row and on every place under it.
    const int row = int(m_chapters.size());
    m_chapters.append(chapter);
    auto* top = new QTreeWidgetItem(m_results);
    top->setText(0, chapter.chapter.title);
    top->setData(0, kChapterRole, row);
    top->setData(0, kPlaceRole, -1);
    // A chapter that could not be read still gets a row, with the reason in the context column.
    if (!chapter.error.isEmpty()) top->setText(3, QStringLiteral("未能检查：") + chapter.error);
    for (int i = 0; i < chapter.places.size(); ++i) {
        const CheckPlace& p = chapter.places[i];
        // `p.word` indexes the words of `m_lists`, the lists handed to the running check.
        const CheckWord& w = m_lists->words()[p.word];
        auto* item = new QTreeWidgetItem(top);
        item->setText(0, QStringLiteral("第 %1 行").arg(p.line + 1));
        item->setText(1, levelShown(w));
        item->setText(2, wordShown(w));
        item->setText(3, p.context);
        item->setToolTip(3, m_lists->files().value(w.list).name);
        item->setData(0, kChapterRole, row);
        item->setData(0, kPlaceRole, i);
    }
    top->setExpanded(true);
    // The running total across chapters, shown while streaming and again by `done`.
    m_places += int(chapter.places.size());
    m_status->setText(QStringLiteral("正在检查… 已找到 %1 处").arg(m_places));
}

void CheckPanel::done(bool stopped)
{
    m_status->setText(
        (stopped ? QStringLiteral("已停止：找到 %1 处") : QStringLiteral("检查完毕：共 %1 处")).arg(m_places));
    updateButtons();
    emit finished();
}

// Returns nullptr when there is no current row, no lists yet, the row is a chapter row, or the
// word is not a typo. The pointer points into `m_lists` and is valid while `m_lists` holds those
// lists.
const CheckWord* CheckPanel::currentTypo() const
{
    const QTreeWidgetItem* item = m_results->currentItem();
    if (!item || !m_lists) return nullptr;
    const int place = item->data(0, kPlaceRole).toInt();
    if (place < 0) return nullptr;
    const CheckWord& w = m_lists->words()[m_chapters[item->data(0, kChapterRole).toInt()].places[place].word];
    return w.kind == CheckKind::Typo ? &w : nullptr;
}

void CheckPanel::updateButtons()
{
    m_stop->setEnabled(isRunning());
    m_copy->setEnabled(!m_chapters.isEmpty());
    // Fix-all waits until the check itself has ended.
    m_fixAll->setEnabled(!m_check->isRunning() && currentTypo());
}

// Builds tab-separated text. A chapter's unreadable-line comes before its places. The result is
// empty when there are no chapters.
QString CheckPanel::report() const
{
    QStringList lines;
    for (const ChapterCheck& c : m_chapters) {
        if (!c.error.isEmpty()) lines.append(c.chapter.title + QStringLiteral("\t未能检查：") + c.error);
        for (const CheckPlace& p : c.places) {
            const CheckWord& w = m_lists->words()[p.word];
            lines.append(QStringLiteral("%1\t第 %2 行\t%3\t%4\t%5")
                             .arg(c.chapter.title)
                             .arg(p.line + 1)
                             .arg(levelShown(w), wordShown(w), p.context));
        }
    }
    return lines.join(QLatin1Char('\n'));
}
