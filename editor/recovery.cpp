/*
 * Keeps a recovery copy file in a fixed layout: a magic line, the percent-encoded chapter path,
 * the UTC save time, a form line giving encoding, line end, body size and an optional save-failed
 * flag, a blank line, then the body bytes. keep and remove queue jobs on a single-thread pool,
 * keepNow drains that queue and then writes on the calling thread, and read decodes whatever file
 * is there. Copies from the first, text-only format are still decoded but never written.
 */
#include "editor/recovery.h"

#include "toolkit/chapterfile.h"
#include "toolkit/files.h"

#include <QFile>
#include <QUrl>

namespace {
// The first copies held only the text, as UTF-8; they are still read.
const QByteArray kMagicText = QByteArrayLiteral("qinghe-recovery 1");
const QByteArray kMagic = QByteArrayLiteral("qinghe-recovery 2");

struct FormName {
    TextEncoding encoding;
    const char* name;
};
// These names are written in the form line, and decode accepts only an exact match with one of
// them.
constexpr FormName kEncodings[] = {{TextEncoding::Gbk, "gbk"},
                                   {TextEncoding::Utf8, "utf-8"},
                                   {TextEncoding::Utf8Bom, "utf-8-bom"},
                                   {TextEncoding::Utf16Le, "utf-16le"},
                                   {TextEncoding::Utf16Be, "utf-16be"}};
struct LineEndName {
    LineEnd lineEnd;
    const char* name;
};
constexpr LineEndName kLineEnds[] = {{LineEnd::CrLf, "crlf"}, {LineEnd::Lf, "lf"}, {LineEnd::Cr, "cr"}};

// Returns an empty name for a value not in the table, and decode then rejects the copy as having
// an unknown encoding.
QByteArray nameOf(TextEncoding encoding)
{
    for (const FormName& f : kEncodings)
        if (f.encoding == encoding) return f.name;
    return {};
}

QByteArray nameOf(LineEnd lineEnd)
{
    for (const LineEndName& l : kLineEnds)
        if (l.lineEnd == lineEnd) return l.name;
    return {};
}

bool writeRecord(const QString& file, const RecoveryCopy::Record& record)
{
    return bool(writeFileAtomically(file, RecoveryCopy::encode(record)));
}
} // namespace

RecoveryCopy::RecoveryCopy(const AppFolder& folder, const QString& name) : m_file(folder.path(name))
{
    // One worker: jobs run in the order they were queued.
    m_worker.setMaxThreadCount(1);
    // A negative timeout keeps the single worker thread alive instead of letting it expire between
    // jobs.
    m_worker.setExpiryTimeout(-1);
}

// Queued writes and removals finish before the pool and the file name are destroyed.
RecoveryCopy::~RecoveryCopy() { wait(); }

QByteArray RecoveryCopy::encode(const Record& record)
{
    // The same bytes a save writes, so nothing the codec keeps is lost on the way.
    const QByteArray body =
        record.hasFileForm() ? record.bytes : ChapterFile::encode(record.text, record.encoding, record.lineEnd);
    // A name on Linux may hold a line break; the path is percent-encoded so the header stays lines.
    QByteArray out = kMagic;
    out += '\n';
    // Slashes stay readable; line breaks and other unsafe bytes become %XX escapes.
    out += QUrl::toPercentEncoding(record.chapter, "/");
    out += '\n';
    out += record.when.toUTC().toString(Qt::ISODateWithMs).toLatin1();
    out += '\n';
    // Gives a form line such as "utf-8 crlf 1234", with " save-failed" added when that flag is
    // set.
    out += nameOf(record.encoding) + ' ' + nameOf(record.lineEnd) + ' ' + QByteArray::number(body.size());
    if (record.saveFailed) out += " save-failed";
    // The second newline leaves an empty header line, which decode requires as the header's last
    // line.
    out += "\n\n";
    out += body;
    return out;
}

std::optional<RecoveryCopy::Record> RecoveryCopy::decode(const QByteArray& bytes)
{
    qsizetype at = 0;
    QByteArrayList header;
    // Takes the bytes up to the next newline as one header line and moves at past it; returns
    // false if no newline is left.
    auto nextLine = [&]() -> bool {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) return false;
        header.append(bytes.mid(at, end - at));
        at = end + 1;
        return true;
    };
    if (!nextLine()) return std::nullopt;
    const bool textOnly = header.at(0) == kMagicText;
    if (!textOnly && header.at(0) != kMagic) return std::nullopt;
    // The old format has magic, chapter, time and a blank line (4 lines); the new one adds the
    // form line (5 lines).
    const int lines = textOnly ? 4 : 5;
    while (header.size() < lines)
        if (!nextLine()) return std::nullopt;
    if (!header.constLast().isEmpty()) return std::nullopt;
    Record r;
    r.chapter = QString::fromUtf8(QByteArray::fromPercentEncoding(header.at(1)));
    r.when = QDateTime::fromString(QString::fromLatin1(header.at(2)), Qt::ISODateWithMs);
    if (textOnly) {
        r.text = QString::fromUtf8(bytes.mid(at));
        return r;
    }
    const QList<QByteArray> form = header.at(3).split(' ');
    // The form line has three fields, or four when the fourth is save-failed; any other count
    // rejects the copy.
    if (form.size() == 4 && form.at(3) == "save-failed") r.saveFailed = true;
    else if (form.size() != 3) return std::nullopt;
    bool knownEncoding = false, knownLineEnd = false, isNumber = false;
    for (const FormName& f : kEncodings) {
        if (form.at(0) != f.name) continue;
        r.encoding = f.encoding;
        knownEncoding = true;
    }
    for (const LineEndName& l : kLineEnds) {
        if (form.at(1) != l.name) continue;
        r.lineEnd = l.lineEnd;
        knownLineEnd = true;
    }
    const qsizetype size = form.at(2).toLongLong(&isNumber);
    // A copy cut short is no copy: what it holds is not what the author wrote.
    if (!knownEncoding || !knownLineEnd || !isNumber || size != bytes.size() - at) return std::nullopt;
    r.bytes = bytes.mid(at);
    const QByteArray mark = Codec::byteOrderMark(r.encoding);
    if (!r.bytes.startsWith(mark)) return std::nullopt;
    // The break a save adds (if the chapter has one) is no part of the text.
    r.text = Codec::withLineEnds(ChapterFile::decodeAs(r.bytes, r.encoding).text, LineEnd::CrLf);
    return r;
}

void RecoveryCopy::keep(const QString& chapter, const QByteArray& bytes, TextEncoding encoding, LineEnd lineEnd)
{
    // The record's text stays empty, so encode writes these bytes as the body.
    Record r{chapter, QDateTime::currentDateTimeUtc(), {}, encoding, lineEnd, bytes};
    const QString file = m_file;
    m_worker.start([file, r = std::move(r)] { writeRecord(file, r); });
}

void RecoveryCopy::remove()
{
    const QString file = m_file;
    m_worker.start([file] { QFile::remove(file); });
}

bool RecoveryCopy::keepNow(const QString& chapter, const QByteArray& bytes, TextEncoding encoding, LineEnd lineEnd,
                           bool saveFailed)
{
    // Draining the queue first stops an older queued keep or remove from running after this write
    // and undoing it.
    wait();
    return writeRecord(m_file,
                       Record{chapter, QDateTime::currentDateTimeUtc(), {}, encoding, lineEnd, bytes, saveFailed});
}

void RecoveryCopy::wait() { m_worker.waitForDone(); }

std::optional<RecoveryCopy::Record> RecoveryCopy::read() const
{
    const std::optional<QByteArray> bytes = readWholeFile(m_file);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}
