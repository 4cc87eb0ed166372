#pragma once
// A thin strip between two side-by-side panes that the pointer drags sideways. It only tells where
// the drag has brought it and when the drag ends; the window places the panes (and this strip).
#include <QWidget>

class PaneEdge : public QWidget {
    Q_OBJECT
public:
    explicit PaneEdge(QWidget* parent = nullptr);

signals:
    // The strip's left edge would now be at x, in its parent's coordinates.
    void dragged(int x);
    // The button was let go after a drag.
    void released();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Where in the strip the pointer took hold of it; -1 while no drag runs.
    int m_hold = -1;
};
