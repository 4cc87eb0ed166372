#include "toolkit/appfolder.h"

#include <QCoreApplication>
#include <QDir>

AppFolder::AppFolder(QString root) : m_root(QDir::cleanPath(std::move(root))) {}

AppFolder AppFolder::ofExecutable() { return AppFolder(QCoreApplication::applicationDirPath()); }

QString AppFolder::path(const QString& relative) const
{
    if (relative.isEmpty()) return m_root;
    return m_root + QLatin1Char('/') + relative;
}

QString AppFolder::toNative(const QString& backslashPath)
{
    QString s = backslashPath;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

QString AppFolder::toBackslash(const QString& nativePath)
{
    QString s = nativePath;
    s.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return s;
}
