#include "room/roombook.h"

#include "toolkit/renamedpath.h"

#include <QDir>
#include <QStringList>

RoomBook::RoomBook(QString root) : m_root(QDir::cleanPath(std::move(root))) {}

QString RoomBook::bookOf(const QString& path) const
{
    if (path.isEmpty() || !isAtOrBelow(QDir::cleanPath(path), m_root)) return {};
    const QStringList parts = QDir::cleanPath(path).mid(m_root.size() + 1).split(QLatin1Char('/'));
    // A shelf, a book and at least the chapter's file.
    if (parts.size() < 3 || parts.contains(QStringLiteral("..")) || parts.at(0).isEmpty() || parts.at(1).isEmpty())
        return {};
    return m_root + QLatin1Char('/') + parts.at(0) + QLatin1Char('/') + parts.at(1);
}

void RoomBook::enterWith(const QString& chapterPath) { m_folder = bookOf(chapterPath); }

bool RoomBook::holds(const QString& path) const
{
    return !m_folder.isEmpty() && path != m_folder && isAtOrBelow(QDir::cleanPath(path), m_folder);
}

void RoomBook::entryRenamed(const QString& oldPath, const QString& newPath)
{
    if (m_folder.isEmpty()) return;
    m_folder = pathAfterRename(m_folder, QDir::cleanPath(oldPath), QDir::cleanPath(newPath));
}

void RoomBook::chapterMoved(const QString& oldPath, const QString& newPath)
{
    if (!holds(oldPath)) return;
    const QString inside = QDir::cleanPath(oldPath).mid(m_folder.size());
    const QString moved = QDir::cleanPath(newPath);
    const QString book = bookOf(moved);
    // The same place inside a book that now has another folder: the book itself was moved.
    if (!book.isEmpty() && moved.mid(book.size()) == inside) m_folder = book;
}
