#include "works/treeview.h"

#include "toolkit/droppedfiles.h"
#include "works/node.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QtMath>

#include <QToolTip>
#include <memory>

class LabelDelegate : public QStyledItemDelegate {
public:
    explicit LabelDelegate(TreeView* view) : QStyledItemDelegate(view), m_view(view) {}

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        QTreeWidgetItem* item = m_view->m_editing;
        if (!line || !item) return;
        m_view->m_editing = nullptr;
        const QString typed = line->text();
        const QString keep = m_view->afterLabelEdit ? m_view->afterLabelEdit(item, typed, false) : typed;
        model->setData(index, keep, Qt::EditRole);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_view->m_writer) size.rwidth() += painted(option.font).room;
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString figure = m_view->m_writer ? m_view->figureTextOf(m_view->itemFromIndex(index)) : QString();
        if (figure.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QVariant itemFont = index.data(Qt::FontRole);
        const QFont font = itemFont.isValid() ? qvariant_cast<QFont>(itemFont).resolve(option.font) : option.font;
        Painted& p = painted(font);
        const QStaticText& text = p.figure(figure);
        const int width = qCeil(text.size().width());
        // Right-aligned in the part of the row that is in view; the name ends before it, shortened
        // with "…" where it is too long (the tooltip shows it whole).
        const int right = qMin(option.rect.right(), m_view->viewport()->width() - p.gap);
        const int left = qMax(option.rect.left(), right - width);
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        const QWidget* widget = m_view;
        QStyle* style = widget->style();
        // The row's background (and selection) across the whole row, then the picture and the name
        // in the part left of the figure.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &row, painter, widget);
        row.rect.setRight(qMax(row.rect.left(), left - p.gap));
        row.textElideMode = Qt::ElideRight;
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);
        const qreal top = option.rect.top() + (option.rect.height() - text.size().height()) / 2;
        const bool selected = option.state & QStyle::State_Selected;
        QColor quiet = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        quiet.setAlphaF(0.55f);
        painter->save();
        painter->setFont(font);
        painter->setPen(quiet);
        painter->drawStaticText(QPointF(left + width - text.size().width(), top), text);
        painter->restore();
    }

private:
    // What sizing and painting figures needs again and again, for the font it was made with: a
    // scan lays out and paints the rows in view once per folder, each time with the same figures
    // and names.
    struct Painted {
        QFont font;
        int gap = 0;
        int room = 0; // what a row keeps for its figure
        QHash<QString, QStaticText> figures;

        const QStaticText& figure(const QString& text)
        {
            if (figures.size() > 4096) figures.clear();
            auto it = figures.find(text);
            if (it == figures.end()) {
                it = figures.insert(text, QStaticText(text));
                it->setTextFormat(Qt::PlainText);
                it->prepare(QTransform(), font);
            }
            return *it;
        }
    };
    Painted& painted(const QFont& font) const
    {
        if (!m_painted || m_painted->font != font) {
            m_painted = std::make_unique<Painted>();
            m_painted->font = font;
            const QFontMetrics fm(font);
            m_painted->gap = fm.horizontalAdvance(QLatin1Char(' '));
            m_painted->room = fm.horizontalAdvance(QStringLiteral(" 999.9万 "));
        }
        return *m_painted;
    }

    TreeView* m_view;
    mutable std::unique_ptr<Painted> m_painted;
};

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new LabelDelegate(this));
    // The one column is as wide as the viewport (fitColumn): a name too long for its row is cut
    // with "…" before its figure, and the tree never scrolls sideways.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Files from a file manager are copied in as chapters (the drop events below).
    setAcceptDrops(true);
    connect(this, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) { Node::refreshIcon(item); });
    connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) { Node::refreshIcon(item); });
}

void TreeView::StartLabelEdit()
{
    QTreeWidgetItem* item = currentItem();
    if (!item || !item->isSelected()) return;
    m_editing = item;
    scrollToItem(item);
    editItem(item, 0);
}

QString TreeView::figureTextOf(const QTreeWidgetItem* item) const
{
    const Works::Entry* entry = Node::entry(item);
    return entry && m_writer ? m_writer->figureText(*entry) : QString();
}

QString TreeView::figureTipOf(const QTreeWidgetItem* item) const
{
    const Works::Entry* entry = Node::entry(item);
    return entry && m_writer ? m_writer->figureTip(*entry) : QString();
}

void TreeView::redrawFigure(const Works::Entry& entry)
{
    if (const QTreeWidgetItem* item = Node::item(&entry); item && item->treeWidget() == this)
        viewport()->update(visualItemRect(item));
}

void TreeView::setFigureWriter(const FigureWriter* writer)
{
    if (m_writer == writer) return;
    const bool room = (m_writer != nullptr) != (writer != nullptr);
    m_writer = writer;
    if (room) scheduleDelayedItemsLayout();
    else viewport()->update();
}

bool TreeView::listingHeard() const { return isSignalConnected(QMetaMethod::fromSignal(&TreeView::aboutToAddListed)); }

QString TreeView::hint() const { return topLevelItemCount() == 0 ? QStringLiteral("右键单击此处新建书籍") : QString(); }

void TreeView::fitColumn()
{
    // Rows reach across the tree, for selecting and editing a label, and end at its right edge,
    // where the figures are written.
    const int wanted = viewport()->width();
    if (header()->sectionSize(0) != wanted) header()->resizeSection(0, wanted);
}

void TreeView::updateGeometries()
{
    // Runs after every change of the rows shown and of the viewport's size.
    fitColumn();
    QTreeWidget::updateGeometries();
}

bool TreeView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const QTreeWidgetItem* item = itemAt(help->pos())) {
            const QString figure = figureTipOf(item);
            const QString tip = figure.isEmpty() ? item->text(0) : item->text(0) + QLatin1Char('\n') + figure;
            QToolTip::showText(help->globalPos(), tip, viewport(), visualItemRect(item));
        } else QToolTip::hideText();
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

void TreeView::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    const QString text = hint();
    if (text.isEmpty()) return;
    // Drawn, not a node: nothing the commands could select, nothing written anywhere.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int margin = fontMetrics().height() / 2;
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

void TreeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void TreeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        emit rightButtonReleased(event->globalPosition().toPoint());
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void TreeView::dragEnterEvent(QDragEnterEvent* event)
{
    // Where a file may go is told as the drag moves.
    if (droppedFiles(event->mimeData()).isEmpty()) event->ignore();
    else acceptAsCopy(event);
}

void TreeView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedFiles(event->mimeData()).isEmpty() && itemAt(event->position().toPoint())) acceptAsCopy(event);
    else event->ignore();
}

void TreeView::dropEvent(QDropEvent* event)
{
    const QStringList files = droppedFiles(event->mimeData());
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (files.isEmpty() || !target) {
        event->ignore();
        return;
    }
    acceptAsCopy(event);
    // The node may go before the drop's end is told (a scan, another program's change).
    const QPersistentModelIndex index(indexFromItem(target));
    QMetaObject::invokeMethod(
        this,
        [this, index, files] {
            if (QTreeWidgetItem* item = itemFromIndex(index); item && index.isValid()) emit filesDropped(item, files);
        },
        Qt::QueuedConnection);
}

void TreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (hint == QAbstractItemDelegate::RevertModelCache && m_editing) {
        QTreeWidgetItem* item = m_editing;
        m_editing = nullptr;
        if (afterLabelEdit) afterLabelEdit(item, item->text(0), true);
    }
    QTreeWidget::closeEditor(editor, hint);
}
