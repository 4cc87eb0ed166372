#pragma once
// The folder that holds the program and everything it stores. Tests make one from a temporary folder.
#include <QString>
#include <QStringList>

class AppFolder {
public:
    explicit AppFolder(QString root);
    // The folder holding the running executable.
    static AppFolder ofExecutable();

    const QString& root() const { return m_root; }
    // root + "/" + names joined with "/".
    QString path(const QString& relative) const;

    // Tree paths and stored paths use "\" as in files written on Windows; on disk we use "/".
    static QString toNative(const QString& backslashPath);
    static QString toBackslash(const QString& nativePath);

private:
    QString m_root;
};
