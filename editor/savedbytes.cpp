#include "editor/savedbytes.h"

#include "toolkit/textbox.h"

#include <algorithm>
#include <cstring>

namespace {
// Where a and b first differ, comparing a block at a time with memcmp; the shorter length when one
// begins the other.
qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    constexpr qsizetype kBlock = 4096;
    qsizetype i = 0;
    while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock * sizeof(QChar)) == 0) i += kBlock;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// How many characters at the ends of a and b are the same, at most limit.
qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit)
{
    constexpr qsizetype kBlock = 4096;
    qsizetype k = 0;
    while (k + kBlock <= limit
           && std::memcmp(a.data() + a.size() - k - kBlock, b.data() + b.size() - k - kBlock, kBlock * sizeof(QChar))
                  == 0)
        k += kBlock;
    while (k < limit && a[a.size() - 1 - k] == b[b.size() - 1 - k]) ++k;
    return k;
}
} // namespace

void SavedBytes::forget()
{
    m_kept = false;
    m_raw = QString();
    m_bytes = QByteArray();
    m_rawStarts = {};
    m_byteStarts = {};
    m_newRawStarts = {};
    m_newByteStarts = {};
}

// Encodes raw, lines separated by kBreak, each followed by the break; notes where each line starts
// (raw positions counted from rawStart, bytes from byteStart for the start of out) in the scratch
// tables.
void SavedBytes::encodeLines(QStringView raw, qsizetype rawStart, qsizetype byteStart, QByteArray& out)
{
    for (qsizetype from = 0;;) {
        const qsizetype at = raw.indexOf(QChar(TextBox::kBreak), from);
        m_newRawStarts.push_back(rawStart + from);
        m_newByteStarts.push_back(byteStart + out.size());
        Codec::encodeInto(raw.mid(from, (at < 0 ? raw.size() : at) - from), m_encoding, out);
        out += m_lineBreak;
        if (at < 0) return;
        from = at + 1;
    }
}

bool SavedBytes::makeWhole(const QString& raw)
{
    if (!TextBox::rawIsText(raw)) return false;
    QByteArray out = Codec::byteOrderMark(m_encoding);
    // Two bytes a character is what Chinese takes in code page 936 and UTF-16; UTF-8 takes three.
    const bool utf8 = m_encoding == TextEncoding::Utf8 || m_encoding == TextEncoding::Utf8Bom;
    out.reserve(out.size() + (utf8 ? 3 : 2) * raw.size() + m_lineBreak.size());
    m_newRawStarts.clear();
    m_newByteStarts.clear();
    encodeLines(raw, 0, 0, out);
    m_newRawStarts.push_back(raw.size() + 1);
    m_newByteStarts.push_back(out.size());
    // A copy of our own: sharing the box's would make it copy the whole text at its next change.
    m_raw = QStringView(raw).toString();
    m_bytes = out;
    m_rawStarts.swap(m_newRawStarts);
    m_byteStarts.swap(m_newByteStarts);
    m_kept = true;
    return true;
}

QByteArray SavedBytes::make(const TextBox& box, TextEncoding encoding, LineEnd lineEnd)
{
    const QString raw = box.rawText();
    if (!m_kept || encoding != m_encoding || lineEnd != m_lineEnd) {
        forget();
        m_encoding = encoding;
        m_lineEnd = lineEnd;
        m_lineBreak.clear();
        Codec::encodeInto(Codec::lineBreak(lineEnd), encoding, m_lineBreak);
        if (makeWhole(raw)) return m_bytes;
        // Text in another form: made line by line as the box gives it, and not kept.
        QByteArray out = Codec::byteOrderMark(encoding);
        box.forEachLine([&](QStringView line) {
            Codec::encodeInto(line, encoding, out);
            out += m_lineBreak;
        });
        return out;
    }
    // The stretch that differs: [p, oldEnd) of the old text became [p, newEnd) of the new one.
    const QStringView before(m_raw), now(raw);
    const qsizetype p = commonPrefix(before, now);
    if (p == before.size() && p == now.size()) return m_bytes;
    const qsizetype s = commonSuffix(before, now, std::min(before.size(), now.size()) - p);
    const qsizetype oldEnd = before.size() - s;
    const qsizetype delta = now.size() - before.size();
    // Lines [0, a) end, break and all, before p; lines from c on start after a break at or after
    // oldEnd, so they and the break before them are the same text, moved by delta.
    const qsizetype lines = qsizetype(m_rawStarts.size()) - 1;
    const qsizetype a = std::upper_bound(m_rawStarts.begin(), m_rawStarts.begin() + lines, p) - m_rawStarts.begin() - 1;
    const qsizetype c =
        std::lower_bound(m_rawStarts.begin() + a + 1, m_rawStarts.begin() + lines, oldEnd + 1) - m_rawStarts.begin();
    const qsizetype from = m_rawStarts[size_t(a)];
    const qsizetype to = c < lines ? m_rawStarts[size_t(c)] - 1 + delta : now.size();
    const QStringView middle = now.mid(from, to - from);
    // Characters kept in another form may only have come in with the change.
    if (!TextBox::rawIsText(middle)) {
        forget();
        return make(box, encoding, lineEnd);
    }
    const qsizetype headBytes = m_byteStarts[size_t(a)];
    const qsizetype oldTailBytes = m_byteStarts[size_t(c)];
    m_newRawStarts.assign(m_rawStarts.begin(), m_rawStarts.begin() + a);
    m_newByteStarts.assign(m_byteStarts.begin(), m_byteStarts.begin() + a);
    QByteArray changed;
    encodeLines(middle, from, headBytes, changed);
    const qsizetype byteDelta = headBytes + changed.size() - oldTailBytes;
    for (size_t i = size_t(c); i < m_rawStarts.size(); ++i) {
        m_newRawStarts.push_back(m_rawStarts[i] + delta);
        m_newByteStarts.push_back(m_byteStarts[i] + byteDelta);
    }
    // Both copies change in place: a new block of the text's size would have its pages cleared by
    // the system first.
    m_raw.replace(p, oldEnd - p, now.data() + p, oldEnd + delta - p);
    m_bytes.replace(headBytes, oldTailBytes - headBytes, changed);
    m_rawStarts.swap(m_newRawStarts);
    m_byteStarts.swap(m_newByteStarts);
    return m_bytes;
}
