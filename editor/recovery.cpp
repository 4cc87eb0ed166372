#include "editor/recovery.h"

#include "toolkit/files.h"

#include <QFile>
#include <QUrl>

namespace {
const QByteArray kMagic = QByteArrayLiteral("qinghe-recovery 1");

bool writeRecord(const QString& file, const RecoveryCopy::Record& record)
{
    return bool(writeFileAtomically(file, RecoveryCopy::encode(record)));
}
} // namespace

RecoveryCopy::RecoveryCopy(const AppFolder& folder) : m_file(folder.path(QStringLiteral(".recovery")))
{
    // One worker: jobs run in the order they were queued.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

RecoveryCopy::~RecoveryCopy() { wait(); }

QByteArray RecoveryCopy::encode(const Record& record)
{
    // A name on Linux may hold a line break; the path is percent-encoded so the header stays lines.
    QByteArray out = kMagic;
    out += '\n';
    out += QUrl::toPercentEncoding(record.chapter, "/");
    out += '\n';
    out += record.when.toUTC().toString(Qt::ISODateWithMs).toLatin1();
    out += "\n\n";
    out += record.text.toUtf8();
    return out;
}

std::optional<RecoveryCopy::Record> RecoveryCopy::decode(const QByteArray& bytes)
{
    qsizetype at = 0;
    QByteArrayList header;
    while (header.size() < 4) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) return std::nullopt;
        header.append(bytes.mid(at, end - at));
        at = end + 1;
    }
    if (header.at(0) != kMagic || !header.at(3).isEmpty()) return std::nullopt;
    Record r;
    r.chapter = QString::fromUtf8(QByteArray::fromPercentEncoding(header.at(1)));
    r.when = QDateTime::fromString(QString::fromLatin1(header.at(2)), Qt::ISODateWithMs);
    r.text = QString::fromUtf8(bytes.mid(at));
    return r;
}

void RecoveryCopy::keep(const QString& chapter, const QString& text)
{
    Record r{chapter, QDateTime::currentDateTimeUtc(), text};
    const QString file = m_file;
    m_worker.start([file, r = std::move(r)] { writeRecord(file, r); });
}

void RecoveryCopy::remove()
{
    const QString file = m_file;
    m_worker.start([file] { QFile::remove(file); });
}

bool RecoveryCopy::keepNow(const QString& chapter, const QString& text)
{
    wait();
    return writeRecord(m_file, Record{chapter, QDateTime::currentDateTimeUtc(), text});
}

void RecoveryCopy::wait() { m_worker.waitForDone(); }

std::optional<RecoveryCopy::Record> RecoveryCopy::read() const
{
    const std::optional<QByteArray> bytes = readWholeFile(m_file);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}
