/*
 * Builds the history dialog. One tab pairs a chapter's stored versions with its current text; the
 * other lists deleted chapters that can be written back to disk. Versions flow from History's
 * reader store through fillVersions into the list and m_versionIds, which are rebuilt together so
 * their rows match one to one. showSelected reads the chosen version, diffs it against the text
 * from the hooks and marks both views, and next/previousDifference step through m_diff via
 * showPart. History's stored and paused signals start a single-shot timer whose refresh relists
 * only what changed, and restores go through the hooks and History, then reload.
 */
#include "history/historywindow.h"

#include "history/history.h"
#include "toolkit/caption.h"
#include "toolkit/chapterfile.h"
#include "toolkit/codec.h"
#include "toolkit/files.h"
#include "toolkit/prompts.h"
#include "toolkit/wraplabel.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The time is converted to local time before formatting, so the list and the notes show the
// author's own clock.
QString shownTime(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// The views hold one character per break, as the differences count.
QString viewText(const QString& text)
{
    QString out = text;
    // Example: "ab\r\ncd" (6 characters) becomes "ab\ncd" (5), so a diff offset of 3 is the 'c'
    // both in this string and in the QPlainTextEdit document, which counts each block break as one
    // position. A lone '\r' is left as it is here.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

// Replaces all extra selections of the view with one background span per difference, reading
// either the old or the new side of each part; offsets are into the collapsed view text.
void mark(QPlainTextEdit* view, const QList<DiffPart>& parts, bool oldSide, const QColor& colour)
{
    QList<QTextEdit::ExtraSelection> marks;
    marks.reserve(parts.size());
    for (const DiffPart& p : parts) {
        const qsizetype pos = oldSide ? p.oldPos : p.newPos;
        const qsizetype len = oldSide ? p.oldLen : p.newLen;
        // A part that only adds text on the other side has nothing to colour here: an insertion
        // has oldLen 0 on the old view.
        if (len == 0) continue;
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(view->document());
        s.cursor.setPosition(int(pos));
        s.cursor.setPosition(int(pos + len), QTextCursor::KeepAnchor);
        s.format.setBackground(colour);
        marks.append(s);
    }
    view->setExtraSelections(marks);
}

QPlainTextEdit* makeView(const QString& name, QWidget* parent)
{
    auto* view = new QPlainTextEdit(parent);
    view->setObjectName(name);
    view->setReadOnly(true);
    // Read-only, but a passage can be selected and copied as in any text view.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return view;
}
} // namespace

HistoryWindow::HistoryWindow(History& history, QString chapterPath, Hooks hooks, Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_history(history), m_path(std::move(chapterPath)), m_hooks(std::move(hooks)), m_prompts(prompts)
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("历史版本"));
    resize(1180, 660);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);

    // The first tab is named after the chapter file through captionOf, or gets a fixed label when
    // no chapter was given and only the deleted page is of use.
    m_tabs->addTab(buildVersionsPage(),
                   m_path.isEmpty() ? QStringLiteral("本章") : captionOf(QFileInfo(m_path).completeBaseName()));
    m_tabs->addTab(buildDeletedPage(), QStringLiteral("已删除的章节"));

    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeHistory"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Versions queued before the window opened come in as they are written, listed anew at most
    // every tenth of a second.
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(100);
    connect(m_refresh, &QTimer::timeout, this, &HistoryWindow::refresh);
    // Not restarted by every version written: a steady stream still shows as it comes.
    auto soon = [this] {
        if (!m_refresh->isActive()) m_refresh->start();
    };
    // A stored version and a pause both change what the notes and the list show, so each of them
    // schedules a refresh.
    connect(&m_history, &History::stored, this, soon);
    connect(&m_history, &History::paused, this, soon);
    // Called from the constructor, reload fills the list, the notes, both views and the deleted
    // page once.
    reload();
}

QWidget* HistoryWindow::buildVersionsPage()
{
    auto* page = new QWidget(m_tabs);
    auto* pageLayout = new QVBoxLayout(page);
    m_note = new WrapLabel(QString(), page);
    m_note->setObjectName(QStringLiteral("historyNote"));
    m_note->setTextFormat(Qt::PlainText);
    pageLayout->addWidget(m_note);
    auto* split = new QSplitter(Qt::Horizontal, page);
    m_list = new QListWidget(split);
    m_list->setObjectName(QStringLiteral("versionList"));
    auto* oldBox = new QWidget(split);
    auto* oldLayout = new QVBoxLayout(oldBox);
    oldLayout->setContentsMargins(0, 0, 0, 0);
    oldLayout->addWidget(new QLabel(QStringLiteral("所选版本"), oldBox));
    m_old = makeView(QStringLiteral("versionText"), oldBox);
    oldLayout->addWidget(m_old);
    auto* curBox = new QWidget(split);
    auto* curLayout = new QVBoxLayout(curBox);
    curLayout->setContentsMargins(0, 0, 0, 0);
    curLayout->addWidget(new QLabel(QStringLiteral("现在的文字"), curBox));
    m_current = makeView(QStringLiteral("currentText"), curBox);
    curLayout->addWidget(m_current);
    // Wide enough for a whole line of the list: time, 字数, what changed and why.
    m_list->setMinimumWidth(m_list->fontMetrics().horizontalAdvance(
                                QStringLiteral("2026-12-13 10:13:13  200000字  +10000 −10000  换开或关闭时"))
                            + 24);
    // The list takes two parts of the width for every three that each text view takes.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setStretchFactor(2, 3);
    pageLayout->addWidget(split, 1);
    auto* buttons = new QHBoxLayout;
    auto* prev = new QPushButton(QStringLiteral("上一处"), page);
    prev->setObjectName(QStringLiteral("previousDifference"));
    auto* next = new QPushButton(QStringLiteral("下一处"), page);
    next->setObjectName(QStringLiteral("nextDifference"));
    m_place = new QLabel(page);
    m_place->setObjectName(QStringLiteral("differencePlace"));
    m_place->setTextFormat(Qt::PlainText);
    m_restore = new QPushButton(QStringLiteral("恢复此版本"), page);
    m_restore->setObjectName(QStringLiteral("restoreVersion"));
    buttons->addWidget(prev);
    buttons->addWidget(next);
    buttons->addWidget(m_place);
    buttons->addStretch(1);
    buttons->addWidget(m_restore);
    pageLayout->addLayout(buttons);
    // Any change of row, whether by mouse, keyboard or selectVersion, reads and diffs that version
    // anew. fillVersions blocks this signal while it rebuilds the list.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { showSelected(); });
    connect(next, &QPushButton::clicked, this, &HistoryWindow::nextDifference);
    connect(prev, &QPushButton::clicked, this, &HistoryWindow::previousDifference);
    connect(m_restore, &QPushButton::clicked, this, &HistoryWindow::restoreSelected);
    return page;
}

QWidget* HistoryWindow::buildDeletedPage()
{
    auto* gone = new QWidget(m_tabs);
    auto* goneLayout = new QVBoxLayout(gone);
    m_deleted = new QListWidget(gone);
    m_deleted->setObjectName(QStringLiteral("deletedList"));
    goneLayout->addWidget(m_deleted);
    auto* bring = new QPushButton(QStringLiteral("恢复此章"), gone);
    bring->setObjectName(QStringLiteral("restoreChapter"));
    auto* goneButtons = new QHBoxLayout;
    goneButtons->addStretch(1);
    goneButtons->addWidget(bring);
    goneLayout->addLayout(goneButtons);
    // currentRow is -1 when nothing is selected, and restoreDeleted turns that away.
    connect(bring, &QPushButton::clicked, this, [this] { restoreDeleted(m_deleted->currentRow()); });
    return gone;
}

// Static and independent of any history. Each side reads its file through ChapterFile; an
// unreadable file shows the reason in its view and takes part in the diff as empty text.
QDialog* HistoryWindow::compareFiles(const QString& left, const QString& right, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("CompareFiles"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("两个版本对比"));
    dialog->resize(1180, 660);
    auto* layout = new QVBoxLayout(dialog);
    auto* split = new QSplitter(Qt::Horizontal, dialog);
    QList<QPlainTextEdit*> views;
    QList<QString> texts;
    for (const auto& [path, name] :
         {std::pair{left, QStringLiteral("leftText")}, std::pair{right, QStringLiteral("rightText")}}) {
        auto* box = new QWidget(split);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        auto* caption = new QLabel(captionOf(QFileInfo(path).completeBaseName()), box);
        caption->setTextFormat(Qt::PlainText);
        boxLayout->addWidget(caption);
        QPlainTextEdit* view = makeView(name, box);
        boxLayout->addWidget(view);
        QString why;
        const std::optional<ChapterText> read = ChapterFile::read(path, &why);
        // The views hold one character per break, whatever breaks the file has.
        QString text = read ? viewText(read->text) : QString();
        // Lone CRs also become one break each, so the diff offsets stay aligned with the document
        // positions whatever line breaks the file uses.
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        texts.append(text);
        view->setPlainText(read ? text : QStringLiteral("读不出“%1”：%2").arg(shownPath(path), why));
        views.append(view);
    }
    // Left is treated as the old side and right as the new, so left spans get the red tint and
    // right spans the green, as on the history page.
    const TextDiff diff = diffTexts(texts[0], texts[1]);
    mark(views[0], diff.parts, true, QColor(255, 205, 205));
    mark(views[1], diff.parts, false, QColor(200, 240, 200));
    layout->addWidget(split, 1);
    auto* bottom = new QHBoxLayout;
    // There is no stepping between differences here; only their count is shown.
    auto* place = new QLabel(diff.parts.isEmpty() ? QStringLiteral("两个版本相同")
                                                  : QStringLiteral("共 %1 处不同").arg(diff.parts.size()),
                             dialog);
    place->setObjectName(QStringLiteral("differencePlace"));
    auto* close = new QPushButton(QStringLiteral("关闭"), dialog);
    close->setObjectName(QStringLiteral("closeCompare"));
    close->setDefault(true);
    bottom->addWidget(place);
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

// m_versionIds is rebuilt together with the list rows, so its size is the number of rows.
int HistoryWindow::versionCount() const { return int(m_versionIds.size()); }

void HistoryWindow::reload()
{
    // Clearing with signals blocked keeps showSelected from running on the emptied list. Because
    // m_versionIds is emptied too, fillVersions cannot find the ids unchanged and will rebuild,
    // unless the store has no versions at all.
    m_list->blockSignals(true);
    m_list->clear();
    m_list->blockSignals(false);
    m_versionIds.clear();
    m_restore->setEnabled(false);
    HistoryStore* store = m_history.reader();
    fillVersions(store);
    loadDeleted();
    // In that empty case fillVersions returns early without touching the views, so they are
    // cleared here. The restore button stays off until a readable version is shown.
    if (m_list->currentRow() < 0) showSelected();
}

void HistoryWindow::refresh()
{
    HistoryStore* store = m_history.reader();
    fillVersions(store);
    QList<qint64> deleted;
    // Only the ids are compared, so the deleted list and its selection are rebuilt only when a
    // chapter was deleted or brought back.
    if (store)
        for (const ChapterInfo& c : store->deletedChapters()) deleted.append(c.id);
    if (deleted != m_deletedIds) loadDeleted();
}

void HistoryWindow::showNotes(HistoryStore* store, bool noVersions)
{
    QStringList notes;
    if (m_history.isPaused())
        notes << QStringLiteral("历史版本已暂停（%1），现在不记录新版本。").arg(m_history.pauseReason());
    if (store) {
        if (const auto capped = store->lastCapped())
            notes << QStringLiteral("历史版本超过了大小上限，已在 %1 删去最旧的 %2 个版本。")
                         .arg(shownTime(capped->first))
                         .arg(capped->second);
    }
    // While steps are still queued, versions may yet arrive, so the waiting note takes the place
    // of the one saying there are none.
    if (m_history.queued() > 0)
        notes << QStringLiteral("还有 %1 项正在写入历史版本，写好后列在这里。").arg(m_history.queued());
    else if (store && noVersions) notes << QStringLiteral("这一章还没有历史版本。");
    m_note->setText(notes.join(u'\n'));
    m_note->setVisible(!notes.isEmpty());
}

void HistoryWindow::fillVersions(HistoryStore* store)
{
    // No store, or no chapter path, gives an empty list, which the steps below treat like a
    // chapter without versions.
    const std::optional<qint64> chapter = store && !m_path.isEmpty() ? store->chapterAt(m_path) : std::nullopt;
    const QList<VersionInfo> versions = chapter ? store->versions(*chapter) : QList<VersionInfo>();
    // Until the writer is done, more is on its way: the window looks again.
    if (m_history.queued() > 0 && !m_refresh->isActive()) m_refresh->start();
    showNotes(store, versions.isEmpty());
    QList<qint64> ids;
    ids.reserve(versions.size());
    for (const VersionInfo& v : versions) ids.append(v.id);
    // When the ids are the same and in the same order, the rows, the selection and the views are
    // all left alone.
    if (ids == m_versionIds) return;
    const int row = m_list->currentRow();
    // Example: with ids [9,7,4] and row 2 selected, id 4 is remembered. After a new version
    // arrives the ids are [12,9,7,4], and id 4 is reselected at row 3.
    const qint64 selected = row >= 0 && row < m_versionIds.size() ? m_versionIds[row] : -1;
    m_list->blockSignals(true);
    m_list->clear();
    for (const VersionInfo& v : versions)
        m_list->addItem(QStringLiteral("%1  %2字  +%3 −%4  %5")
                            .arg(shownTime(v.at))
                            .arg(v.zi)
                            .arg(v.added)
                            .arg(v.removed)
                            .arg(reasonCaption(v.reason)));
    m_versionIds = ids;
    const int again = int(ids.indexOf(selected));
    // Reselecting while signals are blocked moves the row without reading and diffing the version
    // again.
    if (again >= 0) m_list->setCurrentRow(again);
    m_list->blockSignals(false);
    // The version being looked at is still there: its view stays as it is.
    if (again >= 0) return;
    // Otherwise row 0 is selected with signals live, so showSelected runs; with no rows at all,
    // showSelected is called directly to empty the views.
    if (!ids.isEmpty()) m_list->setCurrentRow(0);
    else showSelected();
}

void HistoryWindow::loadDeleted()
{
    // Rebuilt from scratch each time, with the first deleted chapter selected so the restore
    // button has a row to act on.
    m_deleted->clear();
    m_deletedIds.clear();
    HistoryStore* store = m_history.reader();
    if (!store) return;
    for (const ChapterInfo& c : store->deletedChapters()) {
        m_deleted->addItem(QStringLiteral("%1  （%2 删除，%3 个版本）")
                               .arg(QDir::toNativeSeparators(c.path), shownTime(c.deletedAt))
                               .arg(c.versions));
        m_deletedIds.append(c.id);
    }
    if (!m_deletedIds.isEmpty()) m_deleted->setCurrentRow(0);
}

void HistoryWindow::selectVersion(int row) { m_list->setCurrentRow(row); }

void HistoryWindow::showSelected()
{
    const int row = m_list->currentRow();
    // An out-of-range row, such as -1 on an empty list, leaves store null, so no version is read
    // and both the diff and restore stay off.
    HistoryStore* store = row >= 0 && row < m_versionIds.size() ? m_history.reader() : nullptr;
    const std::optional<QString> text = store ? store->text(m_versionIds[row]) : std::nullopt;
    // m_oldText keeps the stored text with its CR LF breaks for restoring; only the views and the
    // diff use the collapsed form.
    m_oldText = text.value_or(QString());
    const QString oldView = viewText(m_oldText);
    const QString currentView = viewText(m_hooks.currentText ? m_hooks.currentText() : QString());
    // An unreadable version gives an empty diff rather than a diff against blank text.
    m_diff = text ? diffTexts(oldView, currentView) : TextDiff();
    m_old->setPlainText(oldView);
    m_current->setPlainText(currentView);
    mark(m_old, m_diff.parts, true, QColor(255, 205, 205));
    mark(m_current, m_diff.parts, false, QColor(200, 240, 200));
    m_restore->setEnabled(bool(text) && !m_path.isEmpty() && m_hooks.replaceText);
    // m_part is reset to -1 so that the nextDifference below lands on the first part: (-1 + 1) % n
    // is 0.
    m_part = -1;
    // A read error is reported only when a valid row was asked for and a store was there to ask.
    if (!text && row >= 0 && store) m_place->setText(QStringLiteral("读不出这一版：%1").arg(store->error()));
    else if (text && m_diff.parts.isEmpty()) m_place->setText(QStringLiteral("与现在的文字相同"));
    else m_place->setText(QStringLiteral("共 %1 处不同").arg(m_diff.parts.size()));
    if (!m_diff.parts.isEmpty()) nextDifference();
}

void HistoryWindow::showPart()
{
    if (m_part < 0 || m_part >= m_diff.parts.size()) return;
    const DiffPart& p = m_diff.parts[m_part];
    // The old and new spans of the part are each selected and centred in their own view; a side
    // with length 0 gets just a cursor at its position.
    for (auto [view, pos, len] : {std::tuple{m_old, p.oldPos, p.oldLen}, std::tuple{m_current, p.newPos, p.newLen}}) {
        QTextCursor c(view->document());
        c.setPosition(int(pos));
        c.setPosition(int(pos + len), QTextCursor::KeepAnchor);
        view->setTextCursor(c);
        view->centerCursor();
    }
    m_place->setText(QStringLiteral("第 %1 处，共 %2 处不同").arg(m_part + 1).arg(m_diff.parts.size()));
}

void HistoryWindow::nextDifference()
{
    if (m_diff.parts.isEmpty()) return;
    // Wraps around: with 3 parts, stepping on from part 2 goes to part 0.
    m_part = (m_part + 1) % int(m_diff.parts.size());
    showPart();
}

void HistoryWindow::previousDifference()
{
    if (m_diff.parts.isEmpty()) return;
    // From -1 (nothing shown yet) or from 0 it wraps to the last part, which is 2 when there are
    // 3.
    m_part = m_part <= 0 ? int(m_diff.parts.size()) - 1 : m_part - 1;
    showPart();
}

void HistoryWindow::restoreSelected()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_versionIds.size() || m_path.isEmpty() || !m_hooks.replaceText) return;
    // The stored text, with its CR LF breaks, is what comes back, not the collapsed text in the
    // view.
    const QString version = m_oldText;
    // What is replaced is kept first, so the restore itself can be undone from here too.
    m_history.keepVersion(m_path, m_hooks.currentText(), KeepReason::BeforeRestore);
    // This comes after keepVersion so that the text being replaced has already been handed to
    // History.
    m_hooks.replaceText(version);
    // reload lists the versions anew and diffs the selection against the restored text.
    reload();
}

void HistoryWindow::restoreDeleted(int row)
{
    HistoryStore* store = m_history.reader();
    if (!store || row < 0 || row >= m_deletedIds.size()) return;
    const qint64 chapter = m_deletedIds[row];
    const QList<VersionInfo> versions = store->versions(chapter);
    // The text comes from the first version the store lists for the chapter. A chapter with no
    // versions is reported as unreadable, the same as a failed read.
    const std::optional<QString> text = versions.isEmpty() ? std::nullopt : store->text(versions.first().id);
    if (!text) {
        m_prompts.message(this, QStringLiteral("读不出这一章的历史版本：%1").arg(store->error()), MsgIcon::Critical,
                          kErrorTitle);
        return;
    }
    QString target;
    // The old path is looked up by id among the deleted chapters; if none is found, target stays
    // empty and the text goes to a new draft.
    for (const ChapterInfo& c : store->deletedChapters())
        if (c.id == chapter) target = c.path;
    // Back at its place only while its folder is there and nothing took its name.
    if (target.isEmpty() || !QFileInfo(QFileInfo(target).path()).isDir() || entryExists(target)) {
        QString why;
        const std::optional<QString> draft = m_hooks.newDraft ? m_hooks.newDraft(&why) : std::nullopt;
        if (!draft) {
            m_prompts.message(this, QStringLiteral("无法建立草稿：%1").arg(why), MsgIcon::Critical, kErrorTitle);
            return;
        }
        target = *draft;
    }
    // A line break is appended, then the text is encoded as GBK and written through
    // writeFileAtomically.
    QString out = *text;
    out += QStringLiteral("\r\n");
    if (const FileResult put = writeFileAtomically(target, Codec::encodeGbk(out)); !put) {
        m_prompts.message(this, QStringLiteral("无法写入“%1”：%2").arg(shownPath(target), put.error), MsgIcon::Critical,
                          kErrorTitle);
        return;
    }
    // The store is told the chapter is back at target only after the file is written; a failed
    // write returns above without telling it.
    store->undeleted(chapter, target);
    if (m_hooks.chapterRestored) m_hooks.chapterRestored(target);
    m_prompts.message(this, QStringLiteral("已恢复为“%1”。").arg(shownPath(target)), MsgIcon::Information);
    // The deleted list is read again from the store now that it has been told.
    loadDeleted();
}
