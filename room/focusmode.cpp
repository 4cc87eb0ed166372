#include "room/focusmode.h"

#include <QWidget>

FocusMode::FocusMode(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {}

void FocusMode::setChrome(const QList<QWidget*>& chrome)
{
    m_chrome.clear();
    for (QWidget* w : chrome)
        if (w) m_chrome.append(w);
}

void FocusMode::setLeaveGuard(std::function<bool()> guard) { m_guard = std::move(guard); }

void FocusMode::enter()
{
    if (m_active || !m_window) return;
    m_saved = {};
    m_saved.geometry = m_window->saveGeometry();
    m_saved.states = m_window->windowState();
    for (const QPointer<QWidget>& w : std::as_const(m_chrome)) {
        if (!w || !w->isVisibleTo(m_window)) continue;
        m_saved.shown.append(w);
        w->hide();
    }
    m_active = true;
    // Minimised or not, the room opens on the screen.
    m_window->setWindowState((m_saved.states & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    m_window->show();
    emit entered();
}

bool FocusMode::leave()
{
    if (!m_active) return true;
    if (m_guard && !m_guard()) return false;
    forceLeave();
    return true;
}

void FocusMode::forceLeave()
{
    if (!m_active) return;
    m_active = false;
    if (m_window) {
        // Out of full screen first: a window manager keeps a full-screen window's size.
        m_window->setWindowState(m_saved.states & ~Qt::WindowFullScreen);
        // The saved geometry holds the place and size, and the normal ones under a maximised state.
        m_window->restoreGeometry(m_saved.geometry);
        m_window->setWindowState(m_saved.states);
    }
    for (const QPointer<QWidget>& w : std::as_const(m_saved.shown))
        if (w) w->show();
    m_saved = {};
    emit left();
}
