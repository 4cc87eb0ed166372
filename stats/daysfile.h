#pragma once
// This computer's days of writing as a small plain-text file it keeps on the sync target beside
// those of the other computers, and such a file read back. One line a day over all books
// ("2026-12-14\t1200\t30\t3600": added, removed, active seconds), the computer's name on top and a
// closing line, so a file cut short is never read as fewer days. Never a database file.
#include "stats/statsdb.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

QByteArray writeDaysFile(const QString& computerName, const QList<DayRow>& rows);
// nullopt when the file is not whole or not such a file.
std::optional<ComputerDays> readDaysFile(const QByteArray& bytes);
