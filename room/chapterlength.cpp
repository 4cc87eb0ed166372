/*
 * Remembers, per chapter path, whether its count was at or past the length when last seen, so that
 * update reports only an upward crossing of a chapter already seen. setLength forgets everything.
 */
#include "room/chapterlength.h"

#include <QLocale>

void ChapterLength::setLength(qint64 length)
{
    const qint64 clamped = qBound<qint64>(0, length, kMaxLength);
    if (clamped == m_length) return;
    m_length = clamped;
    // A new length: every chapter is measured against it afresh, quietly.
    m_past.clear();
}

bool ChapterLength::update(const QString& path, qint64 zi)
{
    if (m_length <= 0) return false;
    const bool past = zi >= m_length;
    const auto it = m_past.constFind(path);
    const bool first = it == m_past.constEnd();
    const bool wasPast = !first && *it;
    m_past.insert(path, past);
    // Example with length 3000: 3012 seen first gives false; 2900 then 3012 gives true; 3050 next
    // gives false.
    return past && !first && !wasPast;
}

QString ChapterLength::passedText(qint64 zi) const
{
    const QLocale c(QLocale::Chinese, QLocale::China);
    return QStringLiteral("本章已写到 %1 字，到了分章长度 %2 字").arg(c.toString(zi), c.toString(m_length));
}
