#pragma once
// What a drag from a file manager carries: text/uri-list, often with the same addresses as
// text/plain beside it. Drops of files are told apart from drops of text by the list alone.
#include <QStringList>

class QDropEvent;
class QMimeData;

// The local files (and folders) a drag carries, in its order; empty when it carries none, as text
// dragged from another program does.
QStringList droppedFiles(const QMimeData* data);

// Takes a drag or drop as a copy: the files stay where they are.
void acceptAsCopy(QDropEvent* event);
