#pragma once
// The works tree widget TV: a right click never moves the selection (popup commands act on the
// node selected before), and every label edit ends in one place, AfterLabelEdit. Rows end at the
// tree's right edge, where each node's figure is written; a name too long for the rest of its row
// is shortened with "…", and a tooltip shows it whole. An empty shelf shows a hint in place of nodes.
#include "toolkit/files.h"
#include "works/node.h"

#include <QList>
#include <QTreeWidget>

#include <functional>

// The figure beside an entry's name, kept by whoever writes it: written at the right of the row and
// quieter than the name (text), and as a line added to the node's tooltip (tip). Only rows in view
// are written, when they are painted; the tree keeps no figure of its own.
class FigureWriter {
public:
    virtual ~FigureWriter() = default;
    virtual QString figureText(const Works::Entry& entry) const = 0;
    virtual QString figureTip(const Works::Entry& entry) const = 0;
};

class TreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TreeView(QWidget* parent = nullptr);

    // A figure beside a node's name, written by its writer. While a writer is set, rows keep room
    // for a figure; the writer outlives its use here or is unset.
    void setFigureWriter(const FigureWriter* writer);
    const FigureWriter* figureWriter() const { return m_writer; }
    QString figureTextOf(const QTreeWidgetItem* item) const;
    QString figureTipOf(const QTreeWidgetItem* item) const;
    // The writer's figure of an entry of this tree changed: its row is drawn again.
    void redrawFigure(const Works::Entry& entry);

    // A scan (LoadShelfTree) tells what it lists, so that nothing is looked at twice (see the
    // signals); it only gathers what it tells while someone listens.
    struct ListedChapter {
        QTreeWidgetItem* item;
        QString name;
        FileStamp stamp;
    };
    bool listingHeard() const;

    // The shelf shown, as the works other subsystems read.
    const Works::Entry& shelfEntry() const { return m_shelf; }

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
    // A scan's nodes of one folder (its path) just before they join the tree, with what the listing
    // saw of each chapter's file (its name in the folder; not exists when the listing could not
    // tell or the file is not Node::chapterFile of the Tag).
    void aboutToAddListed(const QString& folder, const QList<QTreeWidgetItem*>& items,
                          const QList<TreeView::ListedChapter>& chapters);
    // A listed folder's nodes and everything below them are in the tree (null for the top of a
    // scan of the whole tree): its sums can be made without walking it again.
    void folderScanned(QTreeWidgetItem* folder);
    // A scan ended.
    void scanEnded();
    // Files were dropped on a node; told once the drop has ended, so that questions may follow.
    void filesDropped(QTreeWidgetItem* target, const QStringList& files);

protected:
    void updateGeometries() override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Files from a file manager may be dropped on a node; nothing else is dropped on the tree.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void fitColumn();

    friend class LabelDelegate;
    QTreeWidgetItem* m_editing = nullptr;
    const FigureWriter* m_writer = nullptr;
    Node::ShelfEntry m_shelf{this};
};
