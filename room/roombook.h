#pragma once
// The book 小黑屋 keeps the author in, and the one rule for opening a chapter while it holds: a
// chapter may open when it lies in that book. The book is the folder of the chapter open when the
// room was entered (shelf folder, then book folder); it follows renames of itself or of the shelf
// made in the tree, and the open chapter's moves when they carry its whole book along.
#include <QString>

class RoomBook {
public:
    // root: the application folder; shelves and their books lie in it.
    explicit RoomBook(QString root);

    // The book of the chapter at chapterPath; none for untitled text or a file outside the shelves.
    void enterWith(const QString& chapterPath);
    void clear() { m_folder.clear(); }
    // The book's folder; empty when there is none.
    QString folder() const { return m_folder; }

    // Whether the chapter at path lies in the book.
    bool holds(const QString& path) const;

    // A file or folder of the tree was renamed.
    void entryRenamed(const QString& oldPath, const QString& newPath);
    // The open chapter now lives at newPath: when it kept its place inside its book, the book went
    // with it (renamed or moved as a whole).
    void chapterMoved(const QString& oldPath, const QString& newPath);

    // The book folder (root/shelf/book) of a chapter's path; empty when it lies in no book.
    QString bookOf(const QString& path) const;

private:
    QString m_root;
    QString m_folder;
};
