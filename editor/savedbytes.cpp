#include "editor/savedbytes.h"

#include "textbox/textbox.h"
#include "toolkit/chapterfile.h"

#include <QHashFunctions>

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

// Lines of a and b (as hashes) that stay, as pairs of indexes in rising order, by the shortest
// edit script; false when more than maxEdits lines were put in or taken out.
bool sameLines(const std::vector<size_t>& a, const std::vector<size_t>& b, qsizetype maxEdits,
               std::vector<std::pair<qsizetype, qsizetype>>& pairs)
{
    const qsizetype n = qsizetype(a.size()), m = qsizetype(b.size());
    maxEdits = std::min(maxEdits, n + m);
    const qsizetype off = maxEdits + 1;
    // v[k + off]: how far along a the furthest path on diagonal k reaches.
    std::vector<qsizetype> v(size_t(2 * maxEdits + 3), 0);
    std::vector<std::vector<qsizetype>> trace;
    for (qsizetype d = 0; d <= maxEdits; ++d) {
        trace.push_back(v);
        for (qsizetype k = -d; k <= d; k += 2) {
            qsizetype x = (k == -d || (k != d && v[size_t(k - 1 + off)] < v[size_t(k + 1 + off)]))
                              ? v[size_t(k + 1 + off)]
                              : v[size_t(k - 1 + off)] + 1;
            qsizetype y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) ++x, ++y;
            v[size_t(k + off)] = x;
            if (x != n || y != m) continue;
            // Back along the path, collecting the diagonal steps.
            pairs.clear();
            qsizetype px = n, py = m;
            for (qsizetype e = d; e > 0; --e) {
                const std::vector<qsizetype>& w = trace[size_t(e)];
                const qsizetype kk = px - py;
                const bool down = kk == -e || (kk != e && w[size_t(kk - 1 + off)] < w[size_t(kk + 1 + off)]);
                const qsizetype prevK = down ? kk + 1 : kk - 1;
                const qsizetype sx = w[size_t(prevK + off)], sy = sx - prevK;
                const qsizetype snakeFrom = down ? sx : sx + 1;
                for (; px > snakeFrom; --px, --py) pairs.emplace_back(px - 1, py - 1);
                px = sx, py = sy;
            }
            for (; px > 0; --px, --py) pairs.emplace_back(px - 1, py - 1);
            std::reverse(pairs.begin(), pairs.end());
            return true;
        }
    }
    return false;
}

size_t lineHash(QStringView line) { return qHash(line, 0x1e5); }
} // namespace

void SavedBytes::forget()
{
    m_kept = false;
    m_bytesStale = false;
    m_raw = QString();
    m_bytes = QByteArray();
    m_rawStarts = {};
    m_byteStarts = {};
    m_ends = {};
    m_newRawStarts = {};
    m_newByteStarts = {};
    m_newEnds = {};
    m_changedEnds = {};
}

void SavedBytes::setForm(TextEncoding encoding, LineEnd lineEnd)
{
    m_encoding = encoding;
    m_lineEnd = lineEnd;
    const LineEnd styles[] = {LineEnd::CrLf, LineEnd::Lf, LineEnd::Cr};
    for (int i = 0; i < 3; ++i) {
        m_breaks[i].clear();
        Codec::encodeInto(Codec::lineBreak(styles[i]), encoding, m_breaks[i]);
    }
    m_breaks[int(End::None)].clear();
}

SavedBytes::End SavedBytes::usual() const
{
    switch (m_lineEnd) {
    case LineEnd::Lf: return End::Lf;
    case LineEnd::Cr: return End::Cr;
    case LineEnd::CrLf: break;
    }
    return End::CrLf;
}

void SavedBytes::seed(const TextBox& box, const ChapterText& read, LineEnd lineEnd)
{
    forget();
    setForm(read.encoding, lineEnd);
    // The breaks as the text box splits the text: CR LF, then a lone CR or LF.
    const QStringView text(read.text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            m_ends.push_back(End::CrLf);
            ++i;
        } else if (text[i] == u'\r') {
            m_ends.push_back(End::Cr);
        } else if (text[i] == u'\n') {
            m_ends.push_back(End::Lf);
        }
    }
    End last = End::None;
    if (read.finalBreak == u"\r\n") last = End::CrLf;
    else if (read.finalBreak == u"\n") last = End::Lf;
    else if (read.finalBreak == u"\r") last = End::Cr;
    // An empty file is one the program made (or as good as new): its text ends with a break.
    else if (read.text.isEmpty()) last = usual();
    m_ends.push_back(last);
    // Encoded at the first save: a chapter only read costs no more than its text.
    makeWhole(box.rawText(), false);
}

// Encodes raw, lines separated by kBreak, each followed by its end from ends; notes where each line
// starts (raw positions counted from rawStart, bytes from byteStart for the start of out) and how
// it ends in the scratch tables.
void SavedBytes::encodeLines(QStringView raw, const End* ends, qsizetype rawStart, qsizetype byteStart, QByteArray& out)
{
    for (qsizetype from = 0, i = 0;; ++i) {
        const qsizetype at = raw.indexOf(QChar(TextBox::kBreak), from);
        m_newRawStarts.push_back(rawStart + from);
        m_newByteStarts.push_back(byteStart + out.size());
        Codec::encodeInto(raw.mid(from, (at < 0 ? raw.size() : at) - from), m_encoding, out);
        out += m_breaks[int(ends[i])];
        m_newEnds.push_back(ends[i]);
        if (at < 0) return;
        from = at + 1;
    }
}

bool SavedBytes::makeWhole(const QString& raw, bool encode)
{
    if (!TextBox::rawIsText(raw)) return false;
    const qsizetype lines = raw.count(QChar(TextBox::kBreak)) + 1;
    if (qsizetype(m_ends.size()) != lines) m_ends.assign(size_t(lines), usual());
    // A last line left empty shows as a line of its own only with a break after it.
    if (m_ends.back() == End::None && lines > 1 && raw.endsWith(QChar(TextBox::kBreak))) m_ends.back() = usual();
    if (!encode) {
        m_rawStarts.clear();
        m_rawStarts.reserve(size_t(lines) + 1);
        for (qsizetype at = 0;; ++at) {
            m_rawStarts.push_back(at);
            at = raw.indexOf(QChar(TextBox::kBreak), at);
            if (at < 0) break;
        }
        m_rawStarts.push_back(raw.size() + 1);
        m_raw = QStringView(raw).toString();
        m_bytes = QByteArray();
        m_byteStarts = {};
        m_kept = true;
        m_bytesStale = true;
        return true;
    }
    QByteArray out = Codec::byteOrderMark(m_encoding);
    // Two bytes a character is what Chinese takes in code page 936 and UTF-16; UTF-8 takes three.
    const bool utf8 = m_encoding == TextEncoding::Utf8 || m_encoding == TextEncoding::Utf8Bom;
    out.reserve(out.size() + (utf8 ? 3 : 2) * raw.size() + 2 * lines);
    m_newRawStarts.clear();
    m_newByteStarts.clear();
    m_newEnds.clear();
    encodeLines(raw, m_ends.data(), 0, 0, out);
    m_newRawStarts.push_back(raw.size() + 1);
    m_newByteStarts.push_back(out.size());
    // A copy of our own: sharing the box's would make it copy the whole text at its next change.
    m_raw = QStringView(raw).toString();
    m_bytes = out;
    m_rawStarts.swap(m_newRawStarts);
    m_byteStarts.swap(m_newByteStarts);
    m_ends.swap(m_newEnds);
    m_kept = true;
    m_bytesStale = false;
    return true;
}

void SavedBytes::endsForChange(QStringView oldRaw, qsizetype a, qsizetype c, QStringView middle,
                               std::vector<End>& out) const
{
    std::vector<qsizetype> starts;
    for (qsizetype at = 0;; ++at) {
        starts.push_back(at);
        at = middle.indexOf(QChar(TextBox::kBreak), at);
        if (at < 0) break;
    }
    const qsizetype newLines = qsizetype(starts.size());
    starts.push_back(middle.size() + 1);
    out.assign(size_t(newLines), usual());
    // The break after the stretch was not touched.
    out.back() = m_ends[size_t(c - 1)];
    // The breaks inside it: a line that is still there keeps its break; where lines changed, the
    // last breaks of a run of new lines take those of the old run they replace (a break typed in a
    // line comes before the one that ended it), and what is left over is new.
    const qsizetype oldInner = c - 1 - a, newInner = newLines - 1;
    if (oldInner == 0 || newInner == 0) return;
    std::vector<size_t> was, now;
    was.reserve(size_t(oldInner));
    now.reserve(size_t(newInner));
    for (qsizetype i = a; i < c - 1; ++i)
        was.push_back(
            lineHash(oldRaw.mid(m_rawStarts[size_t(i)], m_rawStarts[size_t(i) + 1] - 1 - m_rawStarts[size_t(i)])));
    for (qsizetype j = 0; j < newInner; ++j)
        now.push_back(lineHash(middle.mid(starts[size_t(j)], starts[size_t(j) + 1] - 1 - starts[size_t(j)])));
    std::vector<std::pair<qsizetype, qsizetype>> pairs;
    // Past so many changed lines the change is a command over the whole text (a replace, the
    // typesetting), which keeps the number of lines: breaks go in order.
    constexpr qsizetype kMaxEdits = 64;
    if (!sameLines(was, now, kMaxEdits, pairs)) {
        for (qsizetype k = 0; k < std::min(oldInner, newInner); ++k) out[size_t(k)] = m_ends[size_t(a + k)];
        return;
    }
    pairs.emplace_back(oldInner, newInner);
    qsizetype i = 0, j = 0;
    for (const auto& [pi, pj] : pairs) {
        for (qsizetype t = 1; pi - t >= i && pj - t >= j; ++t) out[size_t(pj - t)] = m_ends[size_t(a + pi - t)];
        if (pi < oldInner) out[size_t(pj)] = m_ends[size_t(a + pi)];
        i = pi + 1;
        j = pj + 1;
    }
}

QByteArray SavedBytes::make(const TextBox& box, TextEncoding encoding, LineEnd lineEnd)
{
    const QString raw = box.rawText();
    if (!m_kept || encoding != m_encoding || lineEnd != m_lineEnd) {
        if (encoding != m_encoding || lineEnd != m_lineEnd || m_breaks[0].isEmpty()) {
            forget();
            setForm(encoding, lineEnd);
        }
        if (makeWhole(raw)) return m_bytes;
        // Text in another form: made line by line as the box gives it, the lines ending as they
        // ended when last known, and not kept.
        QByteArray out = Codec::byteOrderMark(encoding);
        size_t i = 0;
        const size_t known = m_ends.empty() ? 0 : m_ends.size() - 1;
        box.forEachLine([&](QStringView line) {
            if (i > 0) out += m_breaks[int(i - 1 < known ? m_ends[i - 1] : usual())];
            Codec::encodeInto(line, encoding, out);
            ++i;
        });
        End last = m_ends.empty() ? usual() : m_ends.back();
        if (last == End::None && i > 1 && raw.endsWith(QChar(TextBox::kBreak))) last = usual();
        out += m_breaks[int(last)];
        return out;
    }
    // The text as loaded gets its bytes now, from the breaks it was read with.
    if (m_bytesStale) makeWhole(QString(m_raw));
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
    endsForChange(before, a, c, middle, m_changedEnds);
    // A last line left empty shows as a line of its own only with a break after it.
    if (c == lines && m_changedEnds.back() == End::None && (a > 0 || m_changedEnds.size() > 1)
        && (middle.isEmpty() || middle.endsWith(QChar(TextBox::kBreak))))
        m_changedEnds.back() = usual();
    // Characters kept in another form may only have come in with the change.
    if (!TextBox::rawIsText(middle)) {
        // The lines keep their ends for the next whole make, which may find the text whole again.
        m_newEnds.assign(m_ends.begin(), m_ends.begin() + a);
        m_newEnds.insert(m_newEnds.end(), m_changedEnds.begin(), m_changedEnds.end());
        m_newEnds.insert(m_newEnds.end(), m_ends.begin() + c, m_ends.end());
        m_ends.swap(m_newEnds);
        m_kept = false;
        return make(box, encoding, lineEnd);
    }
    const qsizetype headBytes = m_byteStarts[size_t(a)];
    const qsizetype oldTailBytes = m_byteStarts[size_t(c)];
    m_newRawStarts.assign(m_rawStarts.begin(), m_rawStarts.begin() + a);
    m_newByteStarts.assign(m_byteStarts.begin(), m_byteStarts.begin() + a);
    m_newEnds.assign(m_ends.begin(), m_ends.begin() + a);
    QByteArray changed;
    encodeLines(middle, m_changedEnds.data(), from, headBytes, changed);
    m_newEnds.insert(m_newEnds.end(), m_ends.begin() + c, m_ends.end());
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
    m_ends.swap(m_newEnds);
    return m_bytes;
}
