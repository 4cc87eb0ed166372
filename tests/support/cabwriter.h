#pragma once
// Writes uncompressed Microsoft Cabinet files for tests, with entry names given as raw bytes so that
// hostile names (paths, "..", other encodings) can be crafted.
#include <QByteArray>
#include <QList>
#include <QString>

class CabWriter {
public:
    // Entry name in UTF-8 with the cabinet's UTF-8 flag set.
    CabWriter& add(const QString& name, const QByteArray& content);
    // Entry name as raw bytes; utf8Flag sets the flag that marks the name as UTF-8.
    CabWriter& addRaw(const QByteArray& name, const QByteArray& content, bool utf8Flag);
    // Leave the data blocks without checksums (a checksum of 0 means "none").
    CabWriter& withoutChecksums();

    QByteArray bytes() const;
    // Writes bytes() to path, making the folders on the way; false when it cannot.
    bool save(const QString& path) const;

    // The size of a cabinet whose entries add up to payload bytes, for a body of an exact length.
    static int overhead(const QList<QByteArray>& names, qint64 payload);

    // Offset of the first data byte of the first block, for tests that damage the data.
    static int firstDataOffset(const QByteArray& cab);

private:
    struct Entry {
        QByteArray name;
        QByteArray content;
        bool utf8 = false;
    };
    QList<Entry> m_entries;
    bool m_checksums = true;
};
