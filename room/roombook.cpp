/*
 * Keeps the cleaned folder of the book the room was entered with and answers whether a path lies
 * strictly inside it. Renames in the tree rewrite the folder through pathAfterRename. A move of
 * the open chapter moves the book only when the chapter keeps the same path relative to its book.
 */
#include "room/roombook.h"

#include "toolkit/renamedpath.h"
#include "works/shelves.h"

#include <QDir>

RoomBook::RoomBook(QString root) : m_root(QDir::cleanPath(std::move(root))) {}

QString RoomBook::bookOf(const QString& path) const { return Works::bookOf(m_root, path).folder(m_root); }

void RoomBook::enterWith(const QString& chapterPath) { m_folder = bookOf(chapterPath); }

bool RoomBook::holds(const QString& path) const
{
    // An empty folder holds nothing, and the book's folder itself is not a chapter it holds.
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
    // If the folder is root/s/b and the old path is root/s/b/c.txt, inside is "/c.txt". A new path
    // of root/s/b2/c.txt has book root/s/b2 with the same tail, so the folder becomes root/s/b2.
    const QString inside = QDir::cleanPath(oldPath).mid(m_folder.size());
    const QString moved = QDir::cleanPath(newPath);
    const QString book = bookOf(moved);
    // The same place inside a book that now has another folder: the book itself was moved.
    if (!book.isEmpty() && moved.mid(book.size()) == inside) m_folder = book;
}
