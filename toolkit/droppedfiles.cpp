#include "toolkit/droppedfiles.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

QStringList droppedFiles(const QMimeData* data)
{
    QStringList files;
    // Only the list counts: text/plain beside it repeats the addresses, and text alone is text.
    if (!data || !data->hasFormat(QStringLiteral("text/uri-list"))) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files << url.toLocalFile();
    return files;
}

void acceptAsCopy(QDropEvent* event)
{
    if (event->possibleActions() & Qt::CopyAction) event->setDropAction(Qt::CopyAction);
    event->accept();
}
