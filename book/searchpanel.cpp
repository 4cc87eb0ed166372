/*
 * A dock panel that finds text across chapters, previews a replace or a typesetting pass, and
 * writes the ticked places back. A find or a regular-expression preview runs on BookSearch, whose
 * found and finished signals feed addHits and finish. previewPlaces and previewTypeset fill the
 * list at once on this thread. Each row holds indexes into m_hits, or into m_typesetChapters for
 * typesetting, so clearResults must come before any new fill. finish or previewTypeset sets
 * m_previewReady, which apply needs. plannedChanges then turns the ticked rows into closures that
 * recheck each chapter before changing it.
 */
#include "book/searchpanel.h"

#include "toolkit/chapterfile.h"
#include "toolkit/scrollbody.h"
#include "toolkit/wraplabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Data kept on rows: KindRole tells chapter rows from match rows, HitRole is an index into m_hits
// (into m_typesetChapters in typesetting), MatchRole an index into that chapter's matches, and
// MarkStartRole/MarkLengthRole give the span of a column's text that PlaceDelegate draws bold.
enum Role { KindRole = Qt::UserRole, HitRole, MatchRole, MarkStartRole, MarkLengthRole };
// Kinds start at 1, so a row with no KindRole (toInt gives 0) counts as neither kind.
enum Kind { ChapterItem = 1, MatchItem };
enum Column { PlaceColumn, BeforeColumn, AfterColumn };

// A line as the list shows it: breaks as ↵, tabs as spaces.
QString shown(QString text)
{
    // CR LF goes first so that a Windows break becomes one ↵: "a\r\nb" gives "a↵b", not "a↵↵b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
    text.replace(u'\n', u'↵');
    text.replace(u'\r', u'↵');
    // A tab becomes a single space, one unit for one unit, so the mark offsets taken from
    // Match::contextAt still point at the same characters.
    text.replace(u'\t', u' ');
    return text;
}

// What a replacement may hold with a regular expression; shown while one is in use.
const QString kReplaceHint =
    QStringLiteral("每一行单独查找，^ 和 $ 是行首和行尾，找到的文字不跨行。"
                   "替换文字里：\\1～\\9 或 $1～$9 代表第几组，\\0、$0 或 $& 代表找到的整段，"
                   "${数字} 或 ${名称} 代表任一组，\\n 是换行（按章节原来的换行方式），\\t 是制表符，"
                   "\\\\ 和 $$ 代表 \\ 和 $ 本身，别的 \\ 照写。");

// The start of a chapter for the typesetting preview.
constexpr int kPreviewChars = 80;

// Draws a line of the list with the place found (or its replacement) in bold, so the eye finds it.
class PlaceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Rows without a mark are left to the base class. Otherwise the style draws the row without
    // its text, and the text is drawn by hand in three runs: before the mark, the mark in bold,
    // and after it. Each run starts where the one before ended.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant start = index.data(MarkStartRole);
        // Chapter rows and typesetting rows carry no mark and paint as usual.
        if (!start.isValid()) return QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With the text cleared, the style still draws the background, selection and tick box, and
        // the text is not drawn twice.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        // The runs are kept 3 pixels in from each side of the style's text rectangle.
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(3, 0, -3, 0);
        // The stored offsets are clamped to the text actually shown. For a 10-unit text with start
        // 12 and length 5, at becomes 10 and length becomes 0, so the line draws plain rather than
        // cutting out of range.
        const qsizetype at = qBound<qsizetype>(0, start.toLongLong(), text.size());
        const qsizetype length = qBound<qsizetype>(0, index.data(MarkLengthRole).toLongLong(), text.size() - at);
        painter->save();
        // Clipping keeps a long line from spilling into the next column; the text is cut, not
        // elided.
        painter->setClipRect(area);
        // The style's own text drawing was skipped, so the pen has to follow the selection here.
        painter->setPen(
            opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        QFont bold = opt.font;
        bold.setBold(true);
        int x = area.left();
        // Each run gets the width left from x to the right edge. x then moves by the run's advance
        // in the font it was drawn with, so the bold run pushes the rest further right.
        const auto piece = [&](const QString& part, const QFont& font) {
            painter->setFont(font);
            painter->drawText(QRect(x, area.top(), area.right() - x + 1, area.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part);
            x += QFontMetrics(font).horizontalAdvance(part);
        };
        piece(text.left(at), opt.font);
        piece(text.mid(at, length), bold);
        piece(text.mid(at + length), opt.font);
        painter->restore();
    }
};
} // namespace

// The fields and the list are built before the layout that places m_results and m_status, which
// buildResults creates. clearResults runs last because it touches the list and the buttons. It
// sets the headers, hides the third column and sets which buttons are enabled.
BookSearchPanel::BookSearchPanel(QWidget* parent) : QDockWidget(QStringLiteral("全书查找"), parent)
{
    setObjectName(QStringLiteral("BookSearchPanel"));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    // The search is a child of the panel and ends with it.
    m_search = new BookSearch(this);

    auto* body = new QWidget(this);
    // The grid comes back without a parent; addLayout below takes it.
    QGridLayout* grid = buildFields(body);
    buildResults(body);

    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(4, 4, 4, 4);
    column->addLayout(grid);
    column->addWidget(m_results, 1);
    column->addWidget(m_status);
    setWidget(scrollingBody(body, this));

    connectParts();
    clearResults(Mode::Find);
}

QGridLayout* BookSearchPanel::buildFields(QWidget* body)
{
    auto* grid = new QGridLayout;
    m_findText = new QLineEdit(body);
    m_findText->setObjectName(QStringLiteral("findText"));
    m_findText->setAccessibleName(QStringLiteral("查找内容"));
    m_findText->setPlaceholderText(QStringLiteral("要查找的文字"));
    m_replaceText = new QLineEdit(body);
    m_replaceText->setObjectName(QStringLiteral("replaceText"));
    m_replaceText->setAccessibleName(QStringLiteral("替换为"));
    m_replaceText->setPlaceholderText(QStringLiteral("替换为（可以为空）"));
    m_replaceHint = new WrapLabel(kReplaceHint, body);
    m_replaceHint->setObjectName(QStringLiteral("replaceHint"));
    m_scope = new QComboBox(body);
    m_scope->setObjectName(QStringLiteral("scopeBox"));
    m_scope->setAccessibleName(QStringLiteral("查找范围"));
    m_scope->addItems({QStringLiteral("当前书籍"), QStringLiteral("整个书架")});
    m_regex = new QCheckBox(QStringLiteral("正则表达式"), body);
    m_regex->setObjectName(QStringLiteral("regexBox"));
    m_caseSensitive = new QCheckBox(QStringLiteral("区分大小写"), body);
    m_caseSensitive->setObjectName(QStringLiteral("caseBox"));
    // Ticked to match the default of SearchQuery::caseSensitive.
    m_caseSensitive->setChecked(true);
    m_outlines = new QCheckBox(QStringLiteral("包括大纲和细纲"), body);
    m_outlines->setObjectName(QStringLiteral("outlineBox"));
    m_findButton = new QPushButton(QStringLiteral("查找"), body);
    m_findButton->setObjectName(QStringLiteral("findButton"));
    m_stopButton = new QPushButton(QStringLiteral("停止"), body);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_previewButton = new QPushButton(QStringLiteral("替换预览"), body);
    m_previewButton->setObjectName(QStringLiteral("previewButton"));
    m_applyButton = new QPushButton(QStringLiteral("全部替换"), body);
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    for (QPushButton* b : {m_findButton, m_stopButton, m_previewButton, m_applyButton}) b->setAutoDefault(false);

    grid->addWidget(new QLabel(QStringLiteral("查找"), body), 0, 0);
    grid->addWidget(m_findText, 0, 1);
    grid->addWidget(m_findButton, 0, 2);
    grid->addWidget(m_stopButton, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("替换为"), body), 1, 0);
    grid->addWidget(m_replaceText, 1, 1);
    grid->addWidget(m_previewButton, 1, 2);
    grid->addWidget(m_applyButton, 1, 3);
    auto* options = new QHBoxLayout;
    options->addWidget(new QLabel(QStringLiteral("范围"), body));
    options->addWidget(m_scope);
    options->addWidget(m_regex);
    options->addWidget(m_caseSensitive);
    options->addWidget(m_outlines);
    options->addStretch();
    // The option row spans columns 1 to 3, under the two text fields and their buttons.
    grid->addLayout(options, 2, 1, 1, 3);
    grid->addWidget(m_replaceHint, 3, 1, 1, 3);
    // The hint starts hidden because the regex box starts unticked. The toggled connection then
    // keeps the two in step, also when showLiteralReplace unticks the box.
    m_replaceHint->setVisible(false);
    connect(m_regex, &QCheckBox::toggled, m_replaceHint, &QWidget::setVisible);
    grid->setColumnStretch(1, 1);
    return grid;
}

void BookSearchPanel::buildResults(QWidget* body)
{
    m_results = new QTreeWidget(body);
    m_results->setObjectName(QStringLiteral("resultList"));
    m_results->setAccessibleName(QStringLiteral("查找结果"));
    m_results->setColumnCount(3);
    m_results->setHeaderLabels({QStringLiteral("位置"), QStringLiteral("原文"), QStringLiteral("替换为")});
    m_results->setUniformRowHeights(true);
    m_results->setItemDelegate(new PlaceDelegate(m_results));
    m_results->header()->setStretchLastSection(true);
    // Only the first two widths are set; the third column takes the rest as the stretched last
    // section.
    m_results->setColumnWidth(PlaceColumn, 220);
    m_results->setColumnWidth(BeforeColumn, 360);
    m_status = new QLabel(body);
    m_status->setObjectName(QStringLiteral("searchStatus"));
    // Names and the author's search text are shown as written, never as markup.
    m_status->setTextFormat(Qt::PlainText);
}

void BookSearchPanel::connectParts()
{
    connect(m_findButton, &QPushButton::clicked, this, &BookSearchPanel::find);
    connect(m_findText, &QLineEdit::returnPressed, this, &BookSearchPanel::find);
    connect(m_previewButton, &QPushButton::clicked, this, &BookSearchPanel::previewReplace);
    connect(m_replaceText, &QLineEdit::returnPressed, this, &BookSearchPanel::previewReplace);
    connect(m_applyButton, &QPushButton::clicked, this, &BookSearchPanel::apply);
    connect(m_stopButton, &QPushButton::clicked, this, &BookSearchPanel::stop);
    connect(m_search, &BookSearch::found, this, &BookSearchPanel::addHits);
    connect(m_search, &BookSearch::finished, this, &BookSearchPanel::finish);
    // In a preview a click ticks; a double click (or Enter) opens the place.
    connect(m_results, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (m_mode == Mode::Find) itemChosen(item);
    });
    connect(m_results, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { itemChosen(item); });
}

// QTextCursor gives U+2029 for a paragraph break inside a selection. A selection spanning lines
// could never match, since matches never hold a break, so such a selection does not replace the
// field's text.
void BookSearchPanel::showForFinding(const QString& selected)
{
    show();
    raise();
    if (!selected.isEmpty() && !selected.contains(QChar(0x2029))) m_findText->setText(selected);
    m_findText->setFocus(Qt::ShortcutFocusReason);
    m_findText->selectAll();
}

// Every piece of the previous list goes together. Dropping m_replacer makes later previews replace
// through Matcher again. m_previewReady goes false, so Apply stays off until finish or
// previewTypeset turns it on.
void BookSearchPanel::clearResults(Mode mode)
{
    m_mode = mode;
    m_replacer = {};
    m_hits.clear();
    m_typesetHashes.clear();
    m_typesetChapters.clear();
    m_shown = 0;
    m_previewReady = false;
    m_results->clear();
    // The third column only has meaning for a replace or a typesetting preview.
    m_results->setColumnHidden(AfterColumn, mode == Mode::Find);
    m_results->setHeaderLabels({QStringLiteral("位置"), QStringLiteral("原文"),
                                mode == Mode::Typeset ? QStringLiteral("排版后") : QStringLiteral("替换为")});
    m_applyButton->setText(mode == Mode::Typeset ? QStringLiteral("应用排版") : QStringLiteral("全部替换"));
    updateButtons();
}

void BookSearchPanel::updateButtons()
{
    const bool busy = m_search->isRunning();
    m_stopButton->setEnabled(busy);
    // Apply needs a finished preview that was not stopped and has at least one row, and no search
    // running.
    m_applyButton->setEnabled(!busy && m_previewReady && m_results->topLevelItemCount() > 0);
}

void BookSearchPanel::find() { startSearch(Mode::Find); }

void BookSearchPanel::previewReplace() { startSearch(Mode::Replace); }

// This runs synchronously: places fills the summary and returns the hits. The order matters.
// discard silences any running search so its batches do not mix in. clearResults empties
// m_replacer, so replace is stored after it. The replacer must be set before finish, which counts
// unticked places only when a replacer is present.
void BookSearchPanel::previewPlaces(const QString& find, const QString& with, const PlaceFinder& places,
                                    PlaceReplacer replace)
{
    showLiteralReplace(find, with);
    m_search->discard();
    clearResults(Mode::Replace);
    if (m_hooks.beforeReading) m_hooks.beforeReading();
    // A literal, case-sensitive query that mirrors the fields showLiteralReplace filled. finish's
    // "not found" text and confirmBeyondEncoding read the pattern and the replacement from
    // m_query.
    m_query = SearchQuery{find, false, true, with};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SearchSummary summary;
    const QList<ChapterHits> hits = places(&summary);
    QApplication::restoreOverrideCursor();
    m_replacer = std::move(replace);
    addHits(hits);
    finish(summary);
}

void BookSearchPanel::previewReplaceOf(const QString& find, const QString& with, bool wholeShelf)
{
    showLiteralReplace(find, with);
    // Scope index 1 is the whole shelf, as in startSearch.
    m_scope->setCurrentIndex(wholeShelf ? 1 : 0);
    previewReplace();
}

void BookSearchPanel::showLiteralReplace(const QString& find, const QString& with)
{
    show();
    raise();
    m_findText->setText(find);
    m_replaceText->setText(with);
    m_regex->setChecked(false);
    m_caseSensitive->setChecked(true);
}

// The query is compiled once here before anything is discarded. A bad pattern therefore leaves the
// current list in place and only shows the error. A given chapter list wins over the chapters
// hook. With neither, the list is empty.
void BookSearchPanel::startSearch(Mode mode, const QList<Works::ChapterRef>* given)
{
    SearchQuery query;
    query.pattern = m_findText->text();
    query.regex = m_regex->isChecked();
    query.caseSensitive = m_caseSensitive->isChecked();
    // Only a preview carries a replacement, so a plain find produces no replacement text.
    if (mode == Mode::Replace) query.replacement = m_replaceText->text();
    const Matcher check(query);
    if (!check.isValid()) {
        m_status->setText(check.error());
        return;
    }
    m_search->discard();
    clearResults(mode);
    if (m_hooks.beforeReading) m_hooks.beforeReading();
    const QList<Works::ChapterRef> chapters =
        given              ? *given
        : m_hooks.chapters ? m_hooks.chapters(m_scope->currentIndex() == 1, m_outlines->isChecked())
                           : QList<Works::ChapterRef>();
    // Kept for finish's wording and for the closures plannedChanges builds.
    m_query = query;
    QString error;
    if (!m_search->start(chapters, query, &error)) {
        m_status->setText(error);
        return;
    }
    m_status->setText(QStringLiteral("正在查找……"));
    updateButtons();
}

// Each ChapterHits is appended to m_hits, and its rows record that position in HitRole. The rows
// are built detached and added in one call.
void BookSearchPanel::addHits(const QList<ChapterHits>& hits)
{
    const bool preview = m_mode == Mode::Replace;
    QList<QTreeWidgetItem*> items;
    for (const ChapterHits& h : hits) {
        const int hitIndex = int(m_hits.size());
        m_hits.append(h);
        auto* chapter = new QTreeWidgetItem;
        chapter->setData(PlaceColumn, KindRole, ChapterItem);
        chapter->setData(PlaceColumn, HitRole, hitIndex);
        // Rows for chapters that could not be read or were left out get no count, no children and
        // no tick state. A row without a tick state reads as Unchecked, so plannedChanges passes
        // it by.
        if (!h.error.isEmpty()) {
            chapter->setText(PlaceColumn, h.chapter.title);
            chapter->setText(BeforeColumn, h.leftOut ? QStringLiteral("没有查找：%1").arg(h.error)
                                                     : QStringLiteral("无法读取：%1").arg(h.error));
            items.append(chapter);
            continue;
        }
        chapter->setText(PlaceColumn, QStringLiteral("%1（%2 处）").arg(h.chapter.title).arg(h.count));
        if (h.failedLines > 0) {
            // Said on the row itself: "no place" would not be true of these lines.
            chapter->setText(BeforeColumn,
                             QStringLiteral("有 %1 行没有查完（从第 %2 行起）：表达式太复杂，查找引擎放弃了")
                                 .arg(h.failedLines)
                                 .arg(h.firstFailedLine + 1));
            chapter->setForeground(BeforeColumn, QColor(0xB0, 0x30, 0x00));
        }
        if (preview) {
            // With auto-tristate the chapter's tick follows its children: all ticked gives
            // Checked, some gives PartiallyChecked. Ticking the chapter ticks every child.
            chapter->setFlags(chapter->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            chapter->setCheckState(PlaceColumn, Qt::Checked);
        }
        // Only the listed matches (at most kMaxShownPerChapter) get rows. m is the index that
        // MatchRole keeps into h.matches.
        for (int m = 0; m < h.matches.size(); ++m) {
            const Match& match = h.matches.at(m);
            auto* item = new QTreeWidgetItem(chapter);
            item->setData(PlaceColumn, KindRole, MatchItem);
            item->setData(PlaceColumn, HitRole, hitIndex);
            item->setData(PlaceColumn, MatchRole, m);
            item->setText(PlaceColumn, QStringLiteral("第 %1 行").arg(match.line + 1));
            item->setText(BeforeColumn, shown(match.context));
            item->setData(BeforeColumn, MarkStartRole, match.contextAt);
            item->setData(BeforeColumn, MarkLengthRole, match.length);
            item->setToolTip(BeforeColumn, match.matched);
            if (preview) {
                // The After text is the context with the found span swapped. For the context
                // "他说好的" with contextAt 2, length 1 and replacement "坏", this gives "他说坏的". The
                // bold span there takes the replacement's length.
                QString after = match.context;
                after.replace(match.contextAt, match.length, match.replacement);
                item->setText(AfterColumn, shown(after));
                item->setData(AfterColumn, MarkStartRole, match.contextAt);
                item->setData(AfterColumn, MarkLengthRole, match.replacement.size());
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                // Places another rule declined come unticked, and their reason goes beside them.
                item->setCheckState(PlaceColumn, match.offered ? Qt::Checked : Qt::Unchecked);
                if (!match.note.isEmpty()) {
                    item->setText(PlaceColumn, QStringLiteral("第 %1 行（%2）").arg(match.line + 1).arg(match.note));
                    item->setToolTip(PlaceColumn, match.note);
                }
                if (match.beyondEncoding) {
                    // The warning label takes the place of the note's label; the note stays in the
                    // place column's tooltip.
                    item->setText(PlaceColumn, QStringLiteral("第 %1 行 ⚠").arg(match.line + 1));
                    item->setToolTip(AfterColumn, QStringLiteral("替换文字里有 GBK 编码没有的字，会存成 GB18030 "
                                                                 "四字节序列，只认 GBK 的程序读不出来"));
                    item->setForeground(AfterColumn, QColor(0xB0, 0x30, 0x00));
                }
            }
        }
        // A tick-box row without a tick state would leave the chapter's own tick unreadable, so the
        // note on matches not listed goes on the chapter's row.
        if (h.count > h.matches.size())
            chapter->setText(BeforeColumn,
                             preview
                                 ? QStringLiteral("另有 %1 处没有列出，随本章一起替换").arg(h.count - h.matches.size())
                                 : QStringLiteral("另有 %1 处没有列出").arg(h.count - h.matches.size()));
        items.append(chapter);
        // m_shown counts every match, listed or not. Rows for unread chapters add nothing, since
        // they leave the loop earlier.
        m_shown += h.count;
    }
    m_results->addTopLevelItems(items);
    // A short list opens up; a long one stays a list of chapters.
    if (m_results->topLevelItemCount() <= 20)
        for (QTreeWidgetItem* item : items) item->setExpanded(true);
    // When nothing is running, as in previewPlaces, finish writes the status instead.
    if (m_search->isRunning()) m_status->setText(QStringLiteral("正在查找…… 已找到 %1 处").arg(m_shown));
}

void BookSearchPanel::finish(const SearchSummary& summary)
{
    QString text = summary.matches == 0
                       ? QStringLiteral("没有找到“%1”").arg(m_query.pattern)
                       : QStringLiteral("共 %1 处，在 %2 个章节中").arg(summary.matches).arg(summary.chapters);
    text += QStringLiteral("（查了 %1 个章节，用时 %2 毫秒）").arg(summary.searched).arg(summary.elapsedMs);
    if (summary.unreadable > 0) text += QStringLiteral("，%1 个章节无法读取").arg(summary.unreadable);
    if (summary.leftOut > 0)
        text += QStringLiteral("，%1 个章节没有查找（名称是 GBK 编码，需先改名）").arg(summary.leftOut);
    if (summary.incomplete > 0)
        text += QStringLiteral("，%1 个章节没有查完（表达式太复杂，查找引擎放弃了，见列表）").arg(summary.incomplete);
    if (summary.beyondEncoding > 0)
        text += QStringLiteral("。⚠ 有 %1 处替换后含 GBK 编码没有的字").arg(summary.beyondEncoding);
    if (m_replacer) {
        int unticked = 0;
        for (const ChapterHits& h : std::as_const(m_hits))
            for (const Match& m : h.matches) unticked += m.offered ? 0 : 1;
        if (unticked > 0) text += QStringLiteral("。%1 处没有勾选，原因写在各处后面").arg(unticked);
    }
    if (summary.cancelled) text = QStringLiteral("已停止。") + text;
    m_status->setText(text);
    m_previewReady = m_mode == Mode::Replace && !summary.cancelled;
    updateButtons();
    emit searchFinished(summary);
}

void BookSearchPanel::stop()
{
    // cancel makes BookSearch send finished with the summary so far, marked cancelled, which runs
    // finish.
    m_search->cancel();
    updateButtons();
}

void BookSearchPanel::itemChosen(QTreeWidgetItem* item)
{
    // Typesetting rows hold indexes into m_typesetChapters, not m_hits, so they must never reach
    // the lookup below. The bounds check guards the stored indexes against a list that has
    // changed.
    if (!item || item->data(PlaceColumn, KindRole).toInt() != MatchItem || m_mode == Mode::Typeset) return;
    const int hit = item->data(PlaceColumn, HitRole).toInt();
    const int m = item->data(PlaceColumn, MatchRole).toInt();
    if (hit < 0 || hit >= m_hits.size() || m < 0 || m >= m_hits.at(hit).matches.size()) return;
    const Match& match = m_hits.at(hit).matches.at(m);
    if (m_hooks.showMatch) m_hooks.showMatch(m_hits.at(hit).chapter.path, match.line, match.column, match.length);
}

void BookSearchPanel::previewTypeset(const QList<Works::ChapterRef>& chapters, const TypesetOptions& options)
{
    m_search->discard();
    clearResults(Mode::Typeset);
    show();
    raise();
    if (m_hooks.beforeReading) m_hooks.beforeReading();
    m_typesetOptions = options;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int changes = 0, unreadable = 0, leftOut = 0;
    QList<QTreeWidgetItem*> items;
    for (const Works::ChapterRef& chapter : chapters) {
        // A chapter with a reason to be left out is not read at all.
        if (!chapter.leftOut.isEmpty()) {
            ++leftOut;
            continue;
        }
        QString why;
        const std::optional<ChapterText> decoded = ChapterFile::read(chapter.path, &why);
        if (!decoded) {
            ++unreadable;
            continue;
        }
        const QString& text = decoded->text;
        const Typeset done = typeset(text, options, decoded->lineEnd);
        if (done.changes == 0) continue;
        auto* item = new QTreeWidgetItem;
        item->setData(PlaceColumn, KindRole, ChapterItem);
        item->setData(PlaceColumn, HitRole, int(m_typesetChapters.size()));
        item->setText(PlaceColumn, QStringLiteral("%1（%2 处改动）").arg(chapter.title).arg(done.changes));
        item->setText(BeforeColumn, shown(text.left(kPreviewChars)));
        item->setText(AfterColumn, shown(done.text.left(kPreviewChars)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(PlaceColumn, Qt::Checked);
        items.append(item);
        m_typesetChapters.append(chapter);
        // The hash of the text read now lets apply refuse a chapter that has changed since this
        // preview.
        m_typesetHashes.append(textHash(text));
        changes += done.changes;
    }
    m_results->addTopLevelItems(items);
    QApplication::restoreOverrideCursor();
    QString text = items.isEmpty() ? QStringLiteral("%1 个章节都不需要排版").arg(chapters.size())
                                   : QStringLiteral("排版将改动 %1 处，在 %2 个章节中（共 %3 个章节）")
                                         .arg(changes)
                                         .arg(items.size())
                                         .arg(chapters.size());
    if (unreadable > 0) text += QStringLiteral("，%1 个章节无法读取").arg(unreadable);
    if (leftOut > 0) text += QStringLiteral("，%1 个章节没有排版（名称是 GBK 编码，需先改名）").arg(leftOut);
    m_status->setText(text);
    // Set even with no rows; updateButtons still keeps Apply off when the list is empty.
    m_previewReady = true;
    updateButtons();
}

QList<ChapterChange> BookSearchPanel::plannedChanges() const
{
    QList<ChapterChange> changes;
    for (int i = 0; i < m_results->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* chapter = m_results->topLevelItem(i);
        if (chapter->data(PlaceColumn, KindRole).toInt() != ChapterItem) continue;
        if (chapter->checkState(PlaceColumn) == Qt::Unchecked) continue;
        const int index = chapter->data(PlaceColumn, HitRole).toInt();
        if (m_mode == Mode::Typeset) {
            const TypesetOptions options = m_typesetOptions;
            const size_t hash = m_typesetHashes.at(index);
            changes.append(
                {m_typesetChapters.at(index),
                 [options, hash](const QString& text, LineEnd lineEnd, int* places) -> std::optional<QString> {
                     // A changed chapter is left alone. Otherwise typesetting runs again on the
                     // current text with that chapter's own line ending.
                     if (textHash(text) != hash) return std::nullopt;
                     Typeset done = typeset(text, options, lineEnd);
                     *places = done.changes;
                     return std::move(done.text);
                 }});
            continue;
        }
        const ChapterHits& hits = m_hits.at(index);
        if (!hits.error.isEmpty()) continue;
        // The unticked children become (line, column) places for replace to leave as they are.
        // Match rows have no tristate, so only Unchecked counts as unticked.
        QSet<std::pair<int, qsizetype>> skipped;
        for (int c = 0; c < chapter->childCount(); ++c) {
            const QTreeWidgetItem* item = chapter->child(c);
            if (item->data(PlaceColumn, KindRole).toInt() != MatchItem) continue;
            if (item->checkState(PlaceColumn) != Qt::Unchecked) continue;
            const Match& m = hits.matches.at(item->data(PlaceColumn, MatchRole).toInt());
            skipped.insert({m.line, m.column});
        }
        // A preview from previewPlaces replaces through its own rule rather than through the
        // query.
        if (m_replacer) {
            changes.append(
                {hits.chapter, [replace = m_replacer, hits, skipped](const QString& text, LineEnd, int* places) {
                     return replace(text, hits, skipped, places);
                 }});
            continue;
        }
        const SearchQuery query = m_query;
        changes.append({hits.chapter, [query, hits, skipped](const QString& text, LineEnd lineEnd, int* places) {
                            // A Matcher is compiled from the copied query each time the closure
                            // runs.
                            return Matcher(query).replace(text, hits, skipped, places, lineEnd);
                        }});
    }
    return changes;
}

void BookSearchPanel::apply()
{
    // Checked again here, since apply is connected directly to the button.
    if (!m_previewReady || m_search->isRunning()) return;
    QList<ChapterChange> changes = plannedChanges();
    // Only a replace is checked for characters beyond GBK; a no or a cancel leaves the preview as
    // it is.
    if (m_mode == Mode::Replace && !confirmBeyondEncoding(changes)) return;
    const OpenChapter open = m_hooks.openChapter ? m_hooks.openChapter() : OpenChapter{};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ChangeReport report = applyChanges(changes, open, m_keepVersion);
    QApplication::restoreOverrideCursor();
    const QString what = m_mode == Mode::Typeset ? QStringLiteral("排版") : QStringLiteral("替换");
    // The list showed the chapters as they were; what it says is no longer so.
    const Mode mode = m_mode;
    // The mode is kept, so the panel stays on the same kind of preview, now empty.
    clearResults(mode);
    m_status->setText(QStringLiteral("已%1 %2 处，涉及 %3 个章节。").arg(what).arg(report.places).arg(report.chapters));
    if (m_hooks.tell) m_hooks.tell(reportText(report, what));
    emit applied(report);
}

bool BookSearchPanel::confirmBeyondEncoding(QList<ChapterChange>& changes)
{
    QSet<QString> beyond;
    QString characters;
    for (const ChapterHits& h : std::as_const(m_hits)) {
        if (h.beyondEncoding == 0) continue;
        beyond.insert(h.chapter.path);
        for (const Match& m : h.matches)
            for (qsizetype i = 0; m.beyondEncoding && i < m.replacement.size() && characters.size() < 20; ++i) {
                const qsizetype n = m.replacement.at(i).isHighSurrogate() ? 2 : 1;
                const QString c = m.replacement.mid(i, n);
                if (!fitsEncoding(c, TextEncoding::Gbk) && !characters.contains(c)) characters += c;
                i += n - 1;
            }
    }
    // When no listed match gave a character, the query's own replacement is checked unit by unit
    // instead.
    if (characters.isEmpty() && m_query.replacement)
        for (const QChar c : *m_query.replacement)
            if (!fitsEncoding(QStringView(&c, 1), TextEncoding::Gbk) && !characters.contains(c)) characters += c;
    qsizetype affected = 0;
    for (const ChapterChange& c : std::as_const(changes)) affected += beyond.contains(c.chapter.path) ? 1 : 0;
    if (affected == 0) return true;
    const QString text =
        QStringLiteral("替换文字里有 GBK（代码页 936）没有的字：%1\r\n\r\n"
                       "要改的章节中有 %2 个是 GBK 编码的，这些字写进去会存成 GB18030 的四字节序列，"
                       "只认 GBK 的程序（如一些阅读器、旧版软件）会读不出来或显示成乱码。列表中已用 ⚠ 标出。")
            .arg(characters)
            .arg(affected);
    const int choice =
        m_hooks.choose ? m_hooks.choose(
            text, {QStringLiteral("照样替换"), QStringLiteral("跳过这些章节"), QStringLiteral("取消")}, 2, 2)
                       : 2;
    if (choice == 0) return true;
    if (choice != 1) return false;
    changes.removeIf([&](const ChapterChange& c) { return beyond.contains(c.chapter.path); });
    return true;
}
