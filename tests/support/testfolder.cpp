/*
 * Owns a QTemporaryDir for one test, points XDG_DATA_HOME into it for the whole process, and
 * writes, reads and checks files by paths relative to it. Byte-named paths go through POSIX calls
 * instead of QString, and the destructor removes the tree by bytes before QTemporaryDir's own
 * cleanup.
 */
#include "testfolder.h"

#include "toolkit/codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

TestFolder::TestFolder()
{
    // Deleted entries go to a trash inside the test's folder (.xdg-data), never the developer's.
    const QString data = m_dir.path() + QStringLiteral("/.xdg-data");
    QDir().mkpath(data);
    // Set for the process and not restored, so the most recently constructed TestFolder decides
    // where deleted entries go.
    qputenv("XDG_DATA_HOME", data.toUtf8());
}

TestFolder::~TestFolder()
{
    // Names that are not UTF-8 (made with raw bytes) are beyond QDir: remove everything by bytes,
    // never following a link.
    const QByteArray root = QFile::encodeName(m_dir.path());
    // A path of one byte or none, such as "/", is never walked.
    if (root.size() > 1)
        ::nftw(
            root.constData(),
            [](const char* path, const struct stat*, int, FTW*) {
                ::remove(path);
                // Returning 0 keeps the walk going past a failed remove; FTW_DEPTH visits contents
                // first, so each folder is already empty when removed.
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
}

void TestFolder::write(const QString& relative, const QByteArray& bytes) const
{
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

void TestFolder::mkdir(const QString& relative) const { QDir().mkpath(path(relative)); }

void TestFolder::writeBytesNamed(const QByteArray& relative, const QByteArray& bytes) const
{
    QByteArray at = QFile::encodeName(m_dir.path());
    const QList<QByteArray> names = relative.split('/');
    // Every name but the last is a folder, e.g. "a/b/c.txt" makes a and a/b, then writes c.txt; a
    // folder that already exists is left as it is.
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        at += '/' + names[i];
        ::mkdir(at.constData(), 0700);
    }
    at += '/' + names.constLast();
    if (FILE* f = std::fopen(at.constData(), "wb")) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
        std::fclose(f);
    }
}

QByteArray TestFolder::read(const QString& relative) const
{
    QFile f(path(relative));
    // A missing or unreadable file reads as empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TestFolder::exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }

QByteArray gbk(const QString& text) { return Codec::encodeGbk(text); }
