#pragma once
// A temporary application folder for one test, with helpers to make shelves and files in it.
#include "toolkit/appfolder.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    AppFolder app() const { return AppFolder(m_dir.path()); }
    QString root() const { return m_dir.path(); }
    // Where deleted entries went: the trash's files folder.
    QString trashFiles() const { return path(QStringLiteral(".xdg-data/Trash/files")); }
    QString path(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }
    // Writes bytes to relative path, making the folders on the way.
    void write(const QString& relative, const QByteArray& bytes) const;
    void mkdir(const QString& relative) const;
    // The same with the path as bytes on disk, for names that are not UTF-8 (a folder named in code
    // page 936, as archives made on Windows unpack: "Book/" + gbk("第二卷") + "/章.txt").
    void writeBytesNamed(const QByteArray& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};

// The bytes of text in code page 936.
QByteArray gbk(const QString& text);
