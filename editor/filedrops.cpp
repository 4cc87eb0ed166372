/*
 * Intercepts drags on one widget: a drag carrying files is accepted as a copy and kept from the
 * widget, and on the drop the file list is emitted later from the event loop.
 */
#include "editor/filedrops.h"

#include "toolkit/droppedfiles.h"

#include <QDropEvent>
#include <QWidget>

FileDrops::FileDrops(QWidget* target, QObject* parent) : QObject(parent), m_target(target)
{
    target->installEventFilter(this);
}

bool FileDrops::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = droppedFiles(drop->mimeData());
    // With no files, returning false lets the widget handle the drag as usual.
    if (files.isEmpty()) return false;
    // Taken here, so the text box neither moves its caret to the drop nor inserts anything.
    acceptAsCopy(drop);
    if (type == QEvent::Drop)
        QMetaObject::invokeMethod(
            this, [this, files] { emit filesDropped(files); }, Qt::QueuedConnection);
    return true;
}
