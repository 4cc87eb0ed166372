/*
 * Rewrites paths by whole names: trailing separators are dropped so "a/" and "a" compare alike, a
 * path counts when it names the entry or lies inside it, and only that leading part is swapped for
 * the new name.
 */
#include "toolkit/renamedpath.h"

namespace {
QStringView withoutTrailing(const QString& path, QChar separator)
{
    QStringView view(path);
    while (view.endsWith(separator)) view.chop(1);
    return view;
}
} // namespace

bool isAtOrBelow(const QString& path, const QString& entry, QChar separator)
{
    const QStringView e = withoutTrailing(entry, separator);
    if (e.isEmpty() || !QStringView(path).startsWith(e)) return false;
    // The next character must be a separator, so entry "a/b" matches "a/b/c" but not "a/bc".
    return path.size() == e.size() || path.at(e.size()) == separator;
}

QString pathAfterRename(const QString& path, const QString& oldPath, const QString& newPath, QChar separator)
{
    if (!isAtOrBelow(path, oldPath, separator)) return path;
    QString after = withoutTrailing(newPath, separator).toString();
    // The tail keeps its separator: path "a/b/c", oldPath "a/", newPath "x" gives "x" + "/b/c".
    return after.append(QStringView(path).mid(withoutTrailing(oldPath, separator).size()));
}
