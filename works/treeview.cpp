#include "works/treeview.h"

#include "works/node.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>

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
