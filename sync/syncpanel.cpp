/*
 * A status-bar label that starts hidden, shows the last sync's text with a tip that always ends in
 * the click hint, and emits clicked() on a left-button release.
 */
#include "sync/syncpanel.h"

#include <QMouseEvent>

namespace Sync {

SyncPanel::SyncPanel(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("SBSync"));
    setAccessibleName(QStringLiteral("同步"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setCursor(Qt::PointingHandCursor);
    hide();
}

void SyncPanel::showStatus(const QString& text, const QString& tip)
{
    setText(text);
    setToolTip(tip.isEmpty() ? QStringLiteral("点击立即同步") : tip + QStringLiteral("\n点击立即同步"));
    setVisible(!text.isEmpty());
}

void SyncPanel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A press that is released outside the label is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

} // namespace Sync
