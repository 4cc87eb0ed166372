#pragma once
// The folder that holds the program and everything it stores. Tests make one from a temporary folder.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class AppFolder {
public:
    explicit AppFolder(QString root);
    // The folder holding the running executable, found from its path as bytes. nullopt with the
    // reason in *why when that folder cannot be used; never some other folder instead.
    static std::optional<AppFolder> ofExecutable(QString* why);
    // The same for an executable at exePath. A folder whose path is not UTF-8 (code page 936 bytes
    // from a Windows archive) is reached through a descriptor held open for the program's life.
    static std::optional<AppFolder> ofExecutablePath(const QByteArray& exePath, QString* why);

    const QString& root() const { return m_root; }
    // root + "/" + names joined with "/".
    QString path(const QString& relative) const;

    // Tree paths and stored paths use "\" as in files written on Windows; on disk we use "/".
    static QString toBackslash(const QString& nativePath);

private:
    QString m_root;
};
