/*
 * Builds an uncompressed cabinet in memory from the entries collected by add and addRaw. bytes()
 * joins all contents into one payload and cuts it into blocks of at most kBlock bytes. It works
 * out every size and offset first, then writes the header, a single folder record, one file record
 * per entry and the data blocks, in that order. overhead and firstDataOffset repeat the same
 * layout arithmetic, so tests can size a body exactly or find a byte to damage.
 */
#include "cabwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr int kBlock = 32768; // most uncompressed bytes one data block may hold
constexpr int kHeader = 36, kFolder = 8, kFileFixed = 16, kDataHeader = 8;

// Little-endian, as every multi-byte field of the format is written.
void put16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}
void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v & 0xffff));
    put16(b, quint16(v >> 16));
}

// The cabinet data-block checksum: 32-bit little-endian words folded with XOR, the tail bytes
// taken most significant first.
quint32 checksum(const char* data, int bytes, quint32 seed)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    quint32 sum = seed;
    // Example: 6 bytes fold one word, then case 2 puts byte 4 in bits 8–15 and byte 5 in bits 0–7.
    for (int n = bytes / 4; n > 0; --n, p += 4)
        sum ^= quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    quint32 tail = 0;
    switch (bytes & 3) {
    case 3: tail |= quint32(*p++) << 16; [[fallthrough]];
    case 2: tail |= quint32(*p++) << 8; [[fallthrough]];
    case 1: tail |= quint32(*p);
    }
    return sum ^ tail;
}
} // namespace

CabWriter& CabWriter::add(const QString& name, const QByteArray& content)
{
    return addRaw(name.toUtf8(), content, true);
}

CabWriter& CabWriter::addRaw(const QByteArray& name, const QByteArray& content, bool utf8Flag)
{
    m_entries.append({name, content, utf8Flag});
    return *this;
}

CabWriter& CabWriter::withoutChecksums()
{
    m_checksums = false;
    return *this;
}

QByteArray CabWriter::bytes() const
{
    QByteArray payload;
    for (const Entry& e : m_entries) payload += e.content;
    // Rounds up: 70000 bytes give 3 blocks, an empty payload gives none.
    const int blocks = int((payload.size() + kBlock - 1) / kBlock);

    int filesSize = 0;
    // Each file record is 16 fixed bytes, the name and its NUL, so "a.txt" takes 22.
    for (const Entry& e : m_entries) filesSize += kFileFixed + int(e.name.size()) + 1;
    const int filesOffset = kHeader + kFolder;
    const int dataOffset = filesOffset + filesSize;
    // Example: one entry "a.txt" of 10 bytes gives dataOffset 36+8+22 = 66 and total 66+8+10 = 84.
    const int total = dataOffset + blocks * kDataHeader + int(payload.size());

    QByteArray b;
    b.append("MSCF", 4);
    put32(b, 0);
    put32(b, quint32(total));
    put32(b, 0);
    put32(b, quint32(filesOffset));
    put32(b, 0);
    b.append(char(3)); // version 1.3
    b.append(char(1));
    put16(b, 1); // one folder
    put16(b, quint16(m_entries.size()));
    put16(b, 0);      // no flags: not part of a set, no reserved space
    put16(b, 0x5148); // set id
    put16(b, 0);

    put32(b, quint32(dataOffset));
    put16(b, quint16(blocks));
    put16(b, 0); // stored, no compression

    // Each entry's start within the joined payload: the running sum of the earlier contents'
    // sizes.
    quint32 offset = 0;
    for (const Entry& e : m_entries) {
        put32(b, quint32(e.content.size()));
        put32(b, offset);
        put16(b, 0);      // folder 0
        put16(b, 0x5a21); // 2025-01-01
        put16(b, 0x6000); // 12:00:00
        // The attribute word always carries 0x20, with 0x80 added when the entry is flagged as
        // UTF-8.
        put16(b, quint16(0x20 | (e.utf8 ? 0x80 : 0)));
        b.append(e.name);
        b.append('\0');
        offset += quint32(e.content.size());
    }

    for (int i = 0; i < blocks; ++i) {
        const QByteArray chunk = payload.mid(qsizetype(i) * kBlock, kBlock);
        QByteArray sizes;
        // Both size fields get the chunk's length, because stored data is as long compressed as
        // uncompressed.
        put16(sizes, quint16(chunk.size()));
        put16(sizes, quint16(chunk.size()));
        quint32 sum = 0;
        // The chunk's checksum becomes the seed for the block's 4 size bytes; without checksums
        // the field stays 0.
        if (m_checksums) sum = checksum(sizes.constData(), 4, checksum(chunk.constData(), int(chunk.size()), 0));
        put32(b, sum);
        b.append(sizes);
        b.append(chunk);
    }
    return b;
}

bool CabWriter::save(const QString& path) const
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray b = bytes();
    // A short write also counts as failure.
    return f.write(b) == b.size();
}

// Example: names {"a.txt"} and payload 10 give 44+22+8 = 74, so the whole cabinet is 84 bytes.
int CabWriter::overhead(const QList<QByteArray>& names, qint64 payload)
{
    int size = kHeader + kFolder;
    for (const QByteArray& n : names) size += kFileFixed + int(n.size()) + 1;
    return size + int((payload + kBlock - 1) / kBlock) * kDataHeader;
}

int CabWriter::firstDataOffset(const QByteArray& cab)
{
    if (cab.size() < kHeader + kFolder) return -1;
    const auto* p = reinterpret_cast<const unsigned char*>(cab.constData()) + kHeader;
    // Reads the data offset from the folder record just after the header, then skips the first
    // block's 8-byte header. Returns -1 only when the input is too short to hold that record.
    return int(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24) + kDataHeader;
}
