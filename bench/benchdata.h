#pragma once
// Pieces the benchmarks share: made-up Chinese text and the memory the process holds.
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QRandomGenerator>

// count random characters from the code page 936 level-one hanzi block, as GBK bytes.
inline QByteArray randomHanzi(QRandomGenerator& random, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out.append(char(0xB0 + random.bounded(0xD7 - 0xB0 + 1)));
        out.append(char(0xA1 + random.bounded(0xFE - 0xA1 + 1)));
    }
    return out;
}

// The process's resident memory in KB, 0 when it cannot be read.
inline qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The most resident memory the process has held, in KB (0 when it cannot be read); the mark goes
// back to the present by resetPeakResident, where the system allows it.
inline qint64 peakResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

inline bool resetPeakResident()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}
