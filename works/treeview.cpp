#include "works/treeview.h"

#include "works/node.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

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

private:
    TreeView* m_view;
};

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new LabelDelegate(this));
    // The one column is sized by fitColumn, never stretched to the viewport and cut with "…".
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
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

QString TreeView::hint() const { return topLevelItemCount() == 0 ? QStringLiteral("右键单击此处新建书籍") : QString(); }

void TreeView::fitColumn()
{
    // The widest visible row, or the viewport where rows are narrower, so that selecting and
    // editing a label still reach across the tree.
    const int wanted = qMax(sizeHintForColumn(0), viewport()->width());
    if (header()->sectionSize(0) != wanted) header()->resizeSection(0, wanted);
}

void TreeView::updateGeometries()
{
    // Runs after every change of the rows shown and of the viewport's size.
    fitColumn();
    QTreeWidget::updateGeometries();
}

void TreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QTreeWidget::dataChanged(topLeft, bottomRight, roles);
    // A renamed node may be the widest.
    fitColumn();
}

bool TreeView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const QTreeWidgetItem* item = itemAt(help->pos()))
            QToolTip::showText(help->globalPos(), item->text(0), viewport(), visualItemRect(item));
        else QToolTip::hideText();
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

void TreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (hint == QAbstractItemDelegate::RevertModelCache && m_editing) {
        QTreeWidgetItem* item = m_editing;
        m_editing = nullptr;
        if (afterLabelEdit) afterLabelEdit(item, item->text(0), true);
    }
    QTreeWidget::closeEditor(editor, hint);
}
