/*
 * Builds the copy's name from the base, the bracketed label, a counter from 2 on and the suffix,
 * and tries each candidate with taken() until one is free.
 */
#include "toolkit/besidename.h"

QString besideName(const QString& fileName, const QString& label, const std::function<bool(const QString&)>& taken)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 ? fileName.left(dot) : fileName;
    // A name with no dot, a dot only at the start, or a dot at the end gets the suffix txt;
    // "notes." becomes "notes（label）.txt".
    const QString suffix = dot > 0 && dot + 1 < fileName.size() ? fileName.mid(dot + 1) : QStringLiteral("txt");
    for (int n = 1;; ++n) {
        const QString tail =
            QStringLiteral("（%1%2）.%3").arg(label, n > 1 ? QStringLiteral(" %1").arg(n) : QString(), suffix);
        // Within a file name's 255 bytes, with room for a save's temporary suffix.
        while (!base.isEmpty() && (base + tail).toUtf8().size() > 200) base.chop(1);
        if (!taken(base + tail)) return base + tail;
    }
}
