#pragma once
// The works tree widget TV: a right click never moves the selection (popup commands act on the
// node selected before), and every label edit ends in one place, AfterLabelEdit. Names are never
// cut: the column is as wide as the widest row and the tree scrolls sideways; a tooltip shows the
// whole name. An empty shelf shows a hint in place of nodes.
#include "toolkit/files.h"

#include <QList>
#include <QTreeWidget>

#include <functional>

class TreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TreeView(QWidget* parent = nullptr);

    // A figure beside a node's name: its owner keeps a value in FigureRole and says how it is
    // written, at the right of the row and quieter than the name (figureText), and as a line added
    // to the node's tooltip (figureTip). Only rows in view are written, when they are painted.
    static constexpr int FigureRole = Qt::UserRole + 40;
    std::function<QString(const QVariant& value)> figureText;
    std::function<QString(const QVariant& value)> figureTip;
    QString figureTextOf(const QTreeWidgetItem* item) const;
    QString figureTipOf(const QTreeWidgetItem* item) const;
    // Rows keep room for a figure.
    void setFiguresShown(bool on);

    // A scan (LoadShelfTree) tells the figures' owner what it lists, so that nothing is looked at
    // twice: the nodes of one folder (its path) just before they join the tree, with what the
    // listing saw of each chapter's file (its name in the folder; not exists when the listing could
    // not tell or the file is not Node::chapterFile of the Tag); and the end of the scan.
    struct ListedChapter {
        QTreeWidgetItem* item;
        QString name;
        FileStamp stamp;
    };
    std::function<void(const QString& folder, const QList<QTreeWidgetItem*>& items,
                       const QList<ListedChapter>& chapters)>
        aboutToAddListed;
    std::function<void()> scanEnded;
    // A listed folder's nodes and everything below them are in the tree (null for the top of a
    // scan of the whole tree): its sums can be made without walking it again.
    std::function<void(QTreeWidgetItem* folder)> folderScanned;

    // Starts in-place editing of the selected node's label.
    void StartLabelEdit();

    // A label edit is open; what else happens in the tree meanwhile must leave it alone.
    bool isEditingLabel() const { return m_editing || state() == EditingState; }

    // The hint drawn while the tree has no node; empty when it has some.
    QString hint() const;

    // Called when a label edit ends: the node, the text typed, and whether the edit was cancelled.
    // Returns the text the label keeps.
    std::function<QString(QTreeWidgetItem* item, const QString& newText, bool cancelled)> afterLabelEdit;

signals:
    // The right mouse button was released over the tree.
    void rightButtonReleased(const QPoint& globalPos);

protected:
    void updateGeometries() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void fitColumn();

    friend class LabelDelegate;
    QTreeWidgetItem* m_editing = nullptr;
    bool m_figures = false;
};
