#pragma once
// Lists everything under a folder, to prove what an operation wrote and what it left alone.
// Header-only: the fuzz targets use it too, and they do not link the test support library.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Every path under root, relative and sorted, folders with a trailing "/", symbolic links with a
// trailing "@" (a link to a folder is not followed).
inline QStringList folderTree(const QString& root)
{
    QStringList all;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo info(p);
        QString rel = base.relativeFilePath(p);
        if (info.isSymLink()) rel += QLatin1Char('@');
        else if (info.isDir()) rel += QLatin1Char('/');
        all.append(rel);
    }
    all.sort();
    return all;
}

// Every entry below root (links not followed) with its kind and size: a file's size, "link" for a
// symbolic link, so a test can tell that nothing changed.
inline QStringList folderListing(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo i = it.fileInfo();
        out << i.filePath() + QLatin1Char(' ') + (i.isSymLink() ? QStringLiteral("link") : QString::number(i.size()));
    }
    out.sort();
    return out;
}
