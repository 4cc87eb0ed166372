/*
 * Turns the writing log's daily rows into the text of a days file, and reads such text back.
 * writeDaysFile adds up the rows of each valid date, puts the computer name on one line, and
 * writes the day lines between kHead/kName and kEnd. readDaysFile first checks that frame. It then
 * parses each day line into four tab-separated fields, and a single bad line fails the whole file.
 */
#include "stats/daysfile.h"

#include <QMap>

namespace {
const QByteArray kHead = "青禾写作 每日字数 1";
const QByteArray kName = "电脑\t";
const QByteArray kEnd = "完";
} // namespace

QByteArray writeDaysFile(const QString& computerName, const QList<DayRow>& rows)
{
    // QMap keeps its dates sorted, so the day lines come out in date order, and rows of one date
    // are added together: two rows for the same day with 1200 and 300 added give one line with
    // 1500.
    QMap<QDate, ComputerDay> days;
    for (const DayRow& r : rows) {
        if (!r.day.isValid()) continue;
        ComputerDay& d = days[r.day];
        d.day = r.day;
        d.added += r.added;
        d.removed += r.removed;
        d.activeSeconds += r.activeSeconds;
    }
    QString name = computerName;
    // Tabs and line breaks inside the name would move the field and line splits that readDaysFile
    // relies on.
    name.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QByteArray out = kHead + '\n' + kName + name.trimmed().toUtf8() + '\n';
    for (const ComputerDay& d : std::as_const(days))
        out += d.day.toString(Qt::ISODate).toLatin1() + '\t' + QByteArray::number(d.added) + '\t'
               + QByteArray::number(d.removed) + '\t' + QByteArray::number(d.activeSeconds) + '\n';
    return out + kEnd + '\n';
}

std::optional<ComputerDays> readDaysFile(const QByteArray& bytes)
{
    // Text ending in '\n' splits with an empty last element, and the frame check requires that
    // element.
    const QList<QByteArray> lines = bytes.split('\n');
    // The head, the name, the days, the closing line and the empty rest after its line break.
    if (lines.size() < 4 || lines[0] != kHead || !lines[1].startsWith(kName) || lines[lines.size() - 2] != kEnd
        || !lines.back().isEmpty())
        return std::nullopt;
    ComputerDays out;
    out.name = QString::fromUtf8(lines[1].mid(kName.size())).trimmed();
    // The loop stops before kEnd and the empty rest; a file of exactly four lines yields no days.
    for (qsizetype i = 2; i + 2 < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        if (f.size() != 4) return std::nullopt;
        ComputerDay d;
        d.day = QDate::fromString(QString::fromLatin1(f[0]), Qt::ISODate);
        // Each flag must be set true by its toLongLong, so an empty or non-numeric field fails the
        // file.
        bool ok[3] = {};
        d.added = f[1].toLongLong(&ok[0]);
        d.removed = f[2].toLongLong(&ok[1]);
        d.activeSeconds = f[3].toLongLong(&ok[2]);
        if (!d.day.isValid() || !ok[0] || !ok[1] || !ok[2]) return std::nullopt;
        out.days.append(d);
    }
    return out;
}
