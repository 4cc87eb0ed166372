#pragma once
// The works tree widget TV: a right click never moves the selection (popup commands act on the
// node selected before), and every label edit ends in one place, AfterLabelEdit.
#include <QTreeWidget>

#include <functional>

class TreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TreeView(QWidget* parent = nullptr);

    // Starts in-place editing of the selected node's label.
    void StartLabelEdit();

    // A label edit is open; what else happens in the tree meanwhile must leave it alone.
    bool isEditingLabel() const { return m_editing || state() == EditingState; }

    // Called when a label edit ends: the node, the text typed, and whether the edit was cancelled.
    // Returns the text the label keeps.
    std::function<QString(QTreeWidgetItem* item, const QString& newText, bool cancelled)> afterLabelEdit;

signals:
    // The right mouse button was released over the tree.
    void rightButtonReleased(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class LabelDelegate;
    QTreeWidgetItem* m_editing = nullptr;
};
