/*
 * Shows today's writing in a sunken status-bar label, and emits clicked when a left-button release
 * lands inside it.
 */
#include "stats/statspanel.h"

#include <QMouseEvent>

StatsPanel::StatsPanel(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("SBToday"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setCursor(Qt::PointingHandCursor);
}

void StatsPanel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
