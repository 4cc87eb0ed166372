#include "editor/caretstatus.h"

#include "toolkit/textbox.h"

CaretStatus caretStatus(const TextBox& box)
{
    const qint64 p = box.selEnd();
    const TextBox::LinePlace place = box.selEndLine();
    return {QStringLiteral("行：%1 列：%2").arg(place.line + 1).arg(p - place.lineStart + 1),
            QStringLiteral("总长度：%1").arg(box.length())};
}

QString selectionStatus(const TextBox& box) { return QStringLiteral("选择字节：%1").arg(box.SelLength()); }
