#pragma once
// The changes the 全书大纲 window makes to 细纲 files: a header's 状态 set (only that line's value
// rewritten, every other byte as it was), and a 细纲 whose chapter is gone moved to the chapter
// that took its place.
#include "outline/outlineheader.h"

#include <QString>

namespace Outline {
inline const QString kStatusWritten = QStringLiteral("已写");

// The text below a 细纲's header: the summary and what follows it.
QString bodyOf(const QString& text, const OutlineHeader& header);
// Sets the value of the 细纲's 状态 line to status. Refused (nothing written, the reason in
// *error) when the file has no 状态 line in its header, or when its bytes would not come back as
// they are (a file this program cannot write back unchanged).
bool setStatus(const QString& path, const QString& status, QString* error);
// Moves a 细纲 file to another chapter's place, making its folders; never over a file there.
bool moveOutline(const QString& from, const QString& to, QString* error);
} // namespace Outline
