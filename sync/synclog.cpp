/*
 * Turns each sync's Report into a LogEntry of worded lines and a one-line summary, keeps the
 * newest kKept of them in memory and in sync-log.json under the application folder, and lists them
 * in a dialog. The constructor loads the file, and add() builds an entry with entryOf(), puts it
 * first, trims the list and rewrites the file at once. SyncLogWindow only reads the log it is
 * given. On each row it stores, under Qt::UserRole, whether the row is a comparable kept-both line
 * and its two paths, and compareSelected() joins those paths to the root and emits them.
 */
#include "sync/synclog.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Sync {

namespace {
// The file's kinds of line; the words shown are made from them when read.
const QString kKeptBoth = QStringLiteral("两边都改了");

// Gives the word stored in LogLine::what. The file keeps only words, not steps, so reload() finds
// kept-both rows by comparing against kKeptBoth; rows saved under any other word stop being
// comparable.
QString what(Step step)
{
    switch (step) {
    case Step::Upload: return QStringLiteral("上传");
    case Step::Download: return QStringLiteral("下载");
    case Step::KeepBoth: return kKeptBoth;
    case Step::DeleteLocal: return QStringLiteral("删除本机的");
    case Step::DeleteRemote: return QStringLiteral("删除同步目标里的");
    case Step::MoveLocal: return QStringLiteral("本机改名");
    case Step::MoveRemote: return QStringLiteral("同步目标里改名");
    case Step::Agree: return QStringLiteral("记录为一致");
    case Step::Forget: return QStringLiteral("两边都已删除");
    case Step::Skip: return QStringLiteral("跳过");
    }
    // Reached only for a value outside the listed steps; such a step gets an empty word.
    return {};
}

// Writes the time with milliseconds, so fromJson reads back the same instant; the lines keep their
// order.
QJsonObject toJson(const LogEntry& e)
{
    QJsonArray lines;
    for (const LogLine& l : e.lines)
        lines.append(QJsonObject{{QStringLiteral("what"), l.what},
                                 {QStringLiteral("path"), l.path},
                                 {QStringLiteral("aside"), l.aside},
                                 {QStringLiteral("ok"), l.ok},
                                 {QStringLiteral("reason"), l.reason}});
    return {{QStringLiteral("at"), e.at.toString(Qt::ISODateWithMs)},
            {QStringLiteral("summary"), e.summary},
            {QStringLiteral("lines"), lines}};
}

// Missing keys read as empty strings. A line without "ok" reads as done (toBool(true)), and a
// missing or malformed "at" gives an invalid QDateTime.
LogEntry fromJson(const QJsonObject& o)
{
    LogEntry e;
    e.at = QDateTime::fromString(o.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs);
    e.summary = o.value(QStringLiteral("summary")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject l = v.toObject();
        e.lines.append({l.value(QStringLiteral("what")).toString(), l.value(QStringLiteral("path")).toString(),
                        l.value(QStringLiteral("aside")).toString(), l.value(QStringLiteral("ok")).toBool(true),
                        l.value(QStringLiteral("reason")).toString()});
    }
    return e;
}

// Paths stay "/"-separated in the entry; only the display converts them, e.g. "a/b.txt" shows as
// "a\b.txt" on Windows.
QString shown(const QString& relative) { return QDir::toNativeSeparators(relative); }
} // namespace

// Loading here means entries() holds the file's entries from the start.
SyncLog::SyncLog(AppFolder folder) : m_folder(std::move(folder)) { load(); }

QString SyncLog::filePath() const { return m_folder.path(QStringLiteral("sync-log.json")); }

// Successful Agree and Forget steps are dropped, but failed ones stay. A Skip is never ok and
// never gets the “not done” suffix, yet it still counts in notDone. Example: two uploads done, one
// download failed and one skip gives up=2, down=0, notDone=2, so the summary is "上传 2 个，2 项没有完成".
LogEntry SyncLog::entryOf(const Report& report, const QDateTime& at)
{
    LogEntry e;
    e.at = at;
    int up = 0, down = 0, both = 0, notDone = 0;
    for (const Done& d : report.steps) {
        const Step step = d.action.step;
        // Records of what both sides already hold are bookkeeping, not news.
        if ((step == Step::Agree || step == Step::Forget) && d.ok) continue;
        LogLine l{what(step), d.action.path, d.action.aside, d.ok && step != Step::Skip, d.reason};
        if (!d.ok && step != Step::Skip) l.what += QStringLiteral("（没有完成）");
        if (d.ok && step == Step::Upload) ++up;
        if (d.ok && step == Step::Download) ++down;
        if (d.ok && step == Step::KeepBoth) ++both;
        if (!l.ok) ++notDone;
        e.lines.append(l);
    }
    // Held deletes and left-out files become lines marked not ok. They are counted in their own
    // summary parts, not in notDone.
    for (const Action& a : report.heldDeletes)
        e.lines.append({QStringLiteral("等你确认的删除"), a.path, QString(), false,
                        a.reason.isEmpty() ? QStringLiteral("一次要删的章节太多，确认之前不删")
                                           : a.reason + QStringLiteral("；一次要删的章节太多，确认之前不删")});
    for (const LeftOut& o : report.leftOut)
        e.lines.append({QStringLiteral("没有同步"), o.shown, QString(), false, o.reason});

    // A refusal replaces the whole summary with its reason, but the lines gathered above are still
    // kept. An error instead wraps the counts: error "X" with one upload gives "中途停下（X）：上传 1 个".
    if (report.refusal != Refusal::None) {
        e.summary = QStringLiteral("没有同步：%1").arg(report.refusalReason);
    } else {
        QStringList parts;
        if (up) parts << QStringLiteral("上传 %1 个").arg(up);
        if (down) parts << QStringLiteral("下载 %1 个").arg(down);
        if (both) parts << QStringLiteral("%1 处两边都改了").arg(both);
        if (notDone) parts << QStringLiteral("%1 项没有完成").arg(notDone);
        if (!report.heldDeletes.empty()) parts << QStringLiteral("%1 个删除等你确认").arg(report.heldDeletes.size());
        if (!report.leftOut.empty()) parts << QStringLiteral("%1 个没有同步").arg(report.leftOut.size());
        e.summary = parts.isEmpty() ? QStringLiteral("两边一致") : parts.join(QStringLiteral("，"));
        if (!report.error.isEmpty()) e.summary = QStringLiteral("中途停下（%1）：%2").arg(report.error, e.summary);
    }
    return e;
}

// Newest first, so removeLast drops the oldest. The whole file is rewritten on every add.
void SyncLog::add(const Report& report, const QDateTime& at)
{
    m_entries.prepend(entryOf(report, at));
    while (m_entries.size() > kKept) m_entries.removeLast();
    save();
}

// Without a file the log stays empty. save() writes m_entries newest first, so the file's order is
// kept as read, and anything beyond kKept is ignored.
void SyncLog::load()
{
    QFile f(filePath());
    if (!f.open(QIODevice::ReadOnly)) return;
    // A damaged log is only a log: it starts empty again.
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    for (const QJsonValue& v : doc.array()) {
        if (m_entries.size() >= kKept) break;
        m_entries.append(fromJson(v.toObject()));
    }
}

// QSaveFile writes aside and replaces the file only on commit(), so a failed write leaves the
// previous log whole. Returns false when open or commit fails.
bool SyncLog::save() const
{
    QJsonArray all;
    for (const LogEntry& e : m_entries) all.append(toJson(e));
    QSaveFile f(filePath());
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QJsonDocument(all).toJson(QJsonDocument::Indented));
    return f.commit();
}

SyncLogWindow::SyncLogWindow(const SyncLog& log, QString root, QWidget* parent)
    : QDialog(parent), m_log(log), m_root(std::move(root))
{
    setObjectName(QStringLiteral("SyncLogWindow"));
    setWindowTitle(QStringLiteral("同步记录"));
    resize(900, 560);
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("syncLogList"));
    m_list->setHeaderLabels({QStringLiteral("同步 / 做了什么"), QStringLiteral("文件"), QStringLiteral("说明")});
    m_list->setUniformRowHeights(true);
    m_list->header()->setStretchLastSection(true);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    m_compare = new QPushButton(QStringLiteral("对比两个版本"), this);
    m_compare->setObjectName(QStringLiteral("syncCompare"));
    // With no auto-default button, Enter goes to the list's itemActivated rather than pressing a
    // button.
    m_compare->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeSyncLog"));
    // Enter on a row compares its two versions; it never closes the window by the way.
    close->setAutoDefault(false);
    buttons->addWidget(m_compare);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_compare, &QPushButton::clicked, this, &SyncLogWindow::compareSelected);
    // Activating a row compares only kept-both rows; other rows do nothing.
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (item && item->data(0, Qt::UserRole).toBool()) compareSelected();
    });
    // The button follows the current row's flag, so it is enabled only on a comparable row.
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { m_compare->setEnabled(item && item->data(0, Qt::UserRole).toBool()); });
    reload();
}

void SyncLogWindow::reload()
{
    // The button is disabled until a row becomes current, since clear() leaves no selection to
    // judge by.
    m_list->clear();
    m_compare->setEnabled(false);
    if (m_log.entries().isEmpty()) {
        auto* none = new QTreeWidgetItem(m_list, {QStringLiteral("还没有同步过")});
        // Enabled but not selectable, so it can never become a comparable current row.
        none->setFlags(Qt::ItemIsEnabled);
        return;
    }
    for (const LogEntry& e : m_log.entries()) {
        auto* top = new QTreeWidgetItem(
            m_list, {e.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QString(), e.summary});
        for (const LogLine& l : e.lines) {
            QString file = shown(l.path);
            if (!l.aside.isEmpty()) file += QStringLiteral(" → ") + shown(l.aside);
            auto* row = new QTreeWidgetItem(top, {l.what, file, l.reason});
            // A kept copy beside its chapter: the two can be compared.
            const bool keptBoth = l.ok && l.what == kKeptBoth && !l.aside.isEmpty();
            row->setData(0, Qt::UserRole, keptBoth);
            // These hold the raw "/" paths, not the shown ones, so compareSelected() builds real
            // file paths from them.
            row->setData(1, Qt::UserRole, l.path);
            row->setData(2, Qt::UserRole, l.aside);
        }
    }
    // The latest sync open, the older ones folded.
    m_list->topLevelItem(0)->setExpanded(true);
    m_list->resizeColumnToContents(0);
}

void SyncLogWindow::compareSelected()
{
    const QTreeWidgetItem* item = m_list->currentItem();
    // Checked again because the button or a direct caller may reach this with any row current.
    if (!item || !item->data(0, Qt::UserRole).toBool()) return;
    emit compareRequested(m_root + QLatin1Char('/') + item->data(1, Qt::UserRole).toString(),
                          m_root + QLatin1Char('/') + item->data(2, Qt::UserRole).toString());
}

} // namespace Sync
