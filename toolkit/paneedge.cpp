/*
 * Turns a left-button drag into dragged signals giving the strip's new left edge, then released;
 * m_hold stores the grab offset from press to release.
 */
#include "toolkit/paneedge.h"

#include <QMouseEvent>

PaneEdge::PaneEdge(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
    setToolTip(QStringLiteral("拖动可以改变宽度"));
}

void PaneEdge::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_hold = qRound(event->position().x());
    event->accept();
}

void PaneEdge::mouseMoveEvent(QMouseEvent* event)
{
    if (m_hold < 0) return QWidget::mouseMoveEvent(event);
    // Taking off the grab offset keeps the strip under the same pointer spot: held at 3, pointer
    // at parent x 203, dragged(200).
    emit dragged(mapToParent(event->position().toPoint()).x() - m_hold);
    event->accept();
}

void PaneEdge::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_hold < 0) return QWidget::mouseReleaseEvent(event);
    emit dragged(mapToParent(event->position().toPoint()).x() - m_hold);
    m_hold = -1;
    emit released();
    event->accept();
}
