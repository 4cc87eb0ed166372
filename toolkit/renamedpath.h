#pragma once
// Where a rename reaches: every path the program keeps (the open chapter, versions, counts, tags,
// the last opened entry) follows a renamed file or folder through these two functions.
#include <QString>

// Whether path names entry itself or something inside it. Only whole names match: 卷1 does not hold
// 卷10/第一章. A trailing separator on entry is ignored.
bool isAtOrBelow(const QString& path, const QString& entry, QChar separator = QLatin1Char('/'));

// The path after oldPath was renamed to newPath: the new name for the entry itself or anything inside
// it, any other path unchanged.
QString pathAfterRename(const QString& path, const QString& oldPath, const QString& newPath,
                        QChar separator = QLatin1Char('/'));
