#include "room/typewriter.h"

#include <QGuiApplication>
#include <QPlainTextEdit>

Typewriter::Typewriter(QPlainTextEdit* edit, QObject* parent) : QObject(parent), m_edit(edit)
{
    connect(edit, &QPlainTextEdit::cursorPositionChanged, this, &Typewriter::follow);
}

void Typewriter::setOn(bool on)
{
    if (!m_edit || on == m_on) return;
    m_on = on;
    if (on) {
        // Space below the last line, so that it too can stand in the middle.
        m_centerOnScroll = m_edit->centerOnScroll();
        m_edit->setCenterOnScroll(true);
        m_edit->centerCursor();
    } else {
        m_edit->setCenterOnScroll(m_centerOnScroll);
    }
}

void Typewriter::follow()
{
    if (!m_on || !m_edit || QGuiApplication::mouseButtons() != Qt::NoButton) return;
    m_edit->centerCursor();
}
