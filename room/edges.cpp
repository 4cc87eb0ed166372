/*
 * Tracks which edge's thing is shown. pointerAt switches at once when the pointer reaches another
 * edge, and otherwise runs a single-shot hide timer while the pointer is off both the edge and the
 * place placeOf reports. When the timer fires, the keep hook can postpone the hide by a further
 * delay.
 */
#include "room/edges.h"

#include <QTimer>

EdgeReveal::EdgeReveal(QObject* parent) : QObject(parent), m_hide(new QTimer(this))
{
    m_hide->setSingleShot(true);
    m_hide->setInterval(kHideDelayMs);
    connect(m_hide, &QTimer::timeout, this, [this] {
        if (m_keep && m_keep()) {
            m_hide->start();
            return;
        }
        hideNow();
    });
}

int EdgeReveal::hideDelay() const { return m_hide->interval(); }

Edge EdgeReveal::edgeAt(QPoint p, QSize area, int margin)
{
    // A point outside the area, or an empty area, is no edge, and there is no right edge.
    if (area.isEmpty() || !QRect(QPoint(0, 0), area).contains(p)) return Edge::None;
    // The top wins in the corner: the menu bar is what a pointer thrown up-left looks for.
    if (p.y() < margin) return Edge::Top;
    if (p.x() < margin) return Edge::Left;
    // Example with height 600 and margin 4: y from 596 to 599 is the bottom edge.
    if (p.y() >= area.height() - margin) return Edge::Bottom;
    return Edge::None;
}

void EdgeReveal::pointerAt(QPoint p, QSize area)
{
    const Edge edge = edgeAt(p, area);
    // A different edge conceals the old thing before revealing the new one, with no delay.
    if (edge != Edge::None && edge != m_shown) {
        m_hide->stop();
        if (m_shown != Edge::None) emit conceal(m_shown);
        m_shown = edge;
        emit reveal(edge);
        return;
    }
    if (m_shown == Edge::None) return;
    const bool onIt = edge == m_shown || (m_placeOf && m_placeOf(m_shown).contains(p));
    // A running timer is not restarted, so the delay counts from the first moment off.
    if (onIt) m_hide->stop();
    else if (!m_hide->isActive()) m_hide->start();
}

void EdgeReveal::reset()
{
    m_hide->stop();
    if (m_shown != Edge::None) hideNow();
}

void EdgeReveal::hideNow()
{
    const Edge was = m_shown;
    m_shown = Edge::None;
    if (was != Edge::None) emit conceal(was);
}
