/*
 * Formats the status bar texts from the text box: the caret's line and column, the total length
 * and the selection length.
 */
#include "editor/caretstatus.h"

#include "textbox/textbox.h"

CaretStatus caretStatus(const TextBox& box)
{
    const qint64 p = box.selEnd();
    const TextBox::LinePlace place = box.selEndLineSoon();
    const bool known = place.line >= 0;
    const QString line = known ? QString::number(place.line + 1) : QStringLiteral("…");
    // The column counts from the line start, so a selection end 4 characters past lineStart reads
    // column 5.
    return {QStringLiteral("行：%1 列：%2").arg(line).arg(p - place.lineStart + 1),
            QStringLiteral("总长度：%1").arg(box.length()), known};
}

QString selectionStatus(const TextBox& box) { return QStringLiteral("选择字节：%1").arg(box.selLength()); }
