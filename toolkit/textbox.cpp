#include "toolkit/textbox.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <iterator>
#include <vector>

// Offsets count each break twice, positions once: block n starts at offset position + n. QTextDocument
// keeps positions and per-block line counts summed in its block tree, so a block's number, position
// and first display line each cost O(log n).

// What the editor's document needs beyond the document itself: the blocks whose layout (and so
// line count) may be stale, and a copy of the raw text for searches, patched from the one stretch
// that changed since it was last read. One per editor, a child of it, shared by every TextBox made
// on that editor.
class TextBoxIndex : public QObject {
public:
    explicit TextBoxIndex(QPlainTextEdit* edit) : QObject(edit), m_edit(edit)
    {
        setObjectName(QStringLiteral("qh_TextBoxIndex"));
        attach();
    }

    static TextBoxIndex* of(QPlainTextEdit* edit)
    {
        if (!edit) return nullptr;
        for (QObject* child : edit->children()) {
            if (child->objectName() == QLatin1String("qh_TextBoxIndex"))
                if (auto* index = dynamic_cast<TextBoxIndex*>(child)) return index;
        }
        return new TextBoxIndex(edit);
    }

    // Lays out every block up to and including target that may be stale, so that the document's
    // line counts above target, and target's own lines, are those the editor shows.
    void ensureLaidOut(const QTextBlock& target)
    {
        if (m_doc != m_edit->document()) attach();
        QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
        if (!target.isValid() || !layout) return;

        const Key key = currentKey();
        if (!(key == m_key)) {
            m_key = key;
            markAll();
        }
        layOut(layout, target);
        // A new text width relays out the whole document without telling anyone; any block laid
        // out since carries the new width in its lines.
        const QTextLayout* tl = target.layout();
        const qreal width = tl && tl->lineCount() > 0 ? tl->lineAt(0).width() : -1;
        if (width != m_lineWidth) {
            m_lineWidth = width;
            markAll();
        }

        const int t = target.blockNumber();
        if (m_dirty.empty() || m_dirty.front().first > t) return;
        const int before = m_doc->lineCount();
        int laidOut = 0;
        {
            // One size change for the scroll bars instead of one per block.
            const QSignalBlocker blocker(layout);
            while (!m_dirty.empty() && m_dirty.front().first <= t) {
                Range& r = m_dirty.front();
                const int last = std::min(r.last, t);
                QTextBlock b = m_doc->findBlockByNumber(r.first);
                for (int n = r.first; n <= last && b.isValid(); ++n, b = b.next()) {
                    if (layOut(layout, b)) ++laidOut;
                }
                if (r.last > t) r.first = t + 1;
                else m_dirty.erase(m_dirty.begin());
            }
        }
        if (laidOut > 0 && m_doc->lineCount() != before) emit layout->documentSizeChanged(layout->documentSize());
    }

    // The raw text, brought up to date by reading only the stretch that changed since last time.
    const QString& rawText()
    {
        if (m_doc != m_edit->document()) attach();
        if (m_rawValid && m_rawDirty) {
            const qsizetype stale = m_copyEnd - m_from;
            const qsizetype fresh = m_docEnd - m_from;
            if (fresh + stale <= m_raw.size() / 4 + 4096) {
                QTextCursor c(m_doc);
                c.setPosition(int(m_from));
                c.setPosition(int(m_docEnd), QTextCursor::KeepAnchor);
                m_raw.replace(m_from, stale, c.selectedText());
                m_rawDirty = false;
            } else {
                invalidateRaw();
            }
        }
        if (!m_rawValid) {
            m_raw = m_doc->toRawText();
            m_rawValid = true;
            m_rawDirty = false;
        }
        return m_raw;
    }

private:
    struct Range {
        int first;
        int last;
    };
    // What the layout of every block depends on besides the text width.
    struct Key {
        QFont font;
        int wrap = -1;
        qreal tabStop = -1;
        int flags = 0;
        qreal margin = -1;
        bool operator==(const Key& o) const
        {
            return wrap == o.wrap && tabStop == o.tabStop && flags == o.flags && margin == o.margin && font == o.font;
        }
    };

    Key currentKey() const
    {
        const QTextOption o = m_doc->defaultTextOption();
        return Key{m_doc->defaultFont(), int(o.wrapMode()), o.tabStopDistance(), int(o.flags()),
                   m_doc->documentMargin()};
    }

    static bool layOut(QAbstractTextDocumentLayout* layout, const QTextBlock& b)
    {
        const QTextLayout* tl = b.layout();
        if (tl && tl->lineCount() > 0) return false;
        layout->blockBoundingRect(b); // the plain-text layout lays the block out when it has no lines
        return true;
    }

    void attach()
    {
        if (m_doc) disconnect(m_doc, nullptr, this, nullptr);
        m_doc = m_edit->document();
        m_blocks = m_doc->blockCount();
        connect(m_doc, &QTextDocument::contentsChange, this, &TextBoxIndex::contentsChange);
        m_key = Key();
        m_lineWidth = -1;
        markAll();
        invalidateRaw();
    }

    void invalidateRaw()
    {
        m_rawValid = false;
        m_rawDirty = false;
        m_raw = QString();
    }

    // Widens the one changed stretch to hold this change too: before it the copy and the document
    // agree, and after it they agree again, shifted.
    void noteRawChange(int pos, int removed, int added)
    {
        if (!m_rawValid) return;
        if (!m_rawDirty) {
            m_from = m_docEnd = m_copyEnd = pos;
            m_rawDirty = true;
        }
        const qsizetype agreeFrom = std::max<qsizetype>(m_docEnd, qsizetype(pos) + removed);
        m_copyEnd += agreeFrom - m_docEnd;
        m_docEnd = agreeFrom + added - removed;
        m_from = std::min<qsizetype>(m_from, pos);
        // Counts that do not add up (the document's last break is counted in some signals) leave
        // nothing to patch: read it all again.
        const qsizetype length = m_doc->characterCount() - 1;
        if (m_from < 0 || m_copyEnd > m_raw.size() || m_docEnd > length || m_from > m_docEnd || m_from > m_copyEnd
            || m_raw.size() - (m_copyEnd - m_from) + (m_docEnd - m_from) != length)
            invalidateRaw();
    }

    void markAll()
    {
        m_dirty.clear();
        m_dirty.push_back({0, m_doc->blockCount() - 1});
    }

    // Runs before the layout hears of the change. The blocks from the one holding pos to the one
    // holding the first character after the change may have lost their layout; stale ranges
    // further down move with the blocks inserted or removed.
    void contentsChange(int pos, int removed, int added)
    {
        noteRawChange(pos, removed, added);
        const int count = m_doc->blockCount();
        const int diff = count - m_blocks;
        m_blocks = count;
        const int end = m_doc->characterCount();
        const int first = m_doc->findBlock(std::clamp(pos, 0, end - 1)).blockNumber();
        // Like the layout itself: a change reaching the end dirties every block to the end.
        const int far = pos + removed + added - 1;
        const int last =
            far >= end - 1 ? count - 1 : std::max(m_doc->findBlock(std::max(far, pos + added)).blockNumber(), first);
        const int oldLast = last - diff; // in the numbering before the change
        std::vector<Range> next;
        next.reserve(m_dirty.size() + 1);
        Range merged{first, last};
        for (const Range& r : m_dirty) {
            if (r.last < first) next.push_back(r);
            else if (r.first > oldLast) next.push_back({r.first + diff, r.last + diff});
            else merged = {std::min(merged.first, r.first), std::max(merged.last, r.last + diff)};
        }
        next.push_back(merged);
        std::sort(next.begin(), next.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
        m_dirty.clear();
        for (const Range& r : next) {
            const int lo = std::max(r.first, 0);
            const int hi = std::min(r.last, count - 1);
            if (lo > hi) continue;
            if (!m_dirty.empty() && lo <= m_dirty.back().last + 1)
                m_dirty.back().last = std::max(m_dirty.back().last, hi);
            else m_dirty.push_back({lo, hi});
        }
    }

    QPlainTextEdit* m_edit;
    QPointer<QTextDocument> m_doc;
    int m_blocks = 0;
    std::vector<Range> m_dirty; // sorted, disjoint block-number ranges
    Key m_key;
    qreal m_lineWidth = -1;
    QString m_raw;
    bool m_rawValid = false;
    bool m_rawDirty = false;
    // While dirty, document [m_from, m_docEnd) stands where the copy holds [m_from, m_copyEnd).
    qsizetype m_from = 0;
    qsizetype m_docEnd = 0;
    qsizetype m_copyEnd = 0;
};

namespace {

// The document turns U+2029 and its frame marks U+FDD0 and U+FDD1 into block breaks. In the editor
// they stand as noncharacters of their own, which Unicode leaves to a program's inside use, and
// the text read back holds them as they were.
constexpr char16_t kSeparators[] = {0x2029, 0xFDD0, 0xFDD1};
constexpr char16_t kStandIns[] = {0xFDD2, 0xFDD3, 0xFDD4};

QString withStandIns(QString text)
{
    // Each replace only scans when the character is absent.
    for (size_t i = 0; i < std::size(kSeparators); ++i) text.replace(QChar(kSeparators[i]), QChar(kStandIns[i]));
    return text;
}

QString withSeparators(QString raw)
{
    for (size_t i = 0; i < std::size(kStandIns); ++i) raw.replace(QChar(kStandIns[i]), QChar(kSeparators[i]));
    return raw;
}

bool holdsStandIn(QStringView s)
{
    for (const char16_t c : kStandIns)
        if (s.contains(QChar(c))) return true;
    return false;
}

QString toEditorBreaks(QString text)
{
    text = withStandIns(std::move(text));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString toCrLf(QString raw)
{
    raw.replace(QChar(TextBox::kBreak), QStringLiteral("\r\n"));
    return withSeparators(std::move(raw));
}

bool hasLoneBreakHalf(QStringView s) { return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')); }

// A needle in CR LF terms as it reads in the raw text; false when it cannot be put so, because a CR or
// LF stands apart from its partner (it could still match half of a break) or it holds a stand-in
// (which the raw text holds for another character).
bool toRawNeedle(QStringView what, QString* raw)
{
    if (holdsStandIn(what)) return false;
    QString r = withStandIns(what.toString());
    r.replace(QStringLiteral("\r\n"), QString(QChar(TextBox::kBreak)));
    if (hasLoneBreakHalf(r)) return false;
    *raw = r;
    return true;
}

} // namespace

qsizetype findText(QStringView text, QStringView what, qsizetype from)
{
    const qsizetype n = what.size();
    if (n == 0 || from < 0) return -1;
    // Scan for the first character (vectorised in QStringView), then compare the rest.
    const QChar first = what.front();
    const QStringView rest = what.mid(1);
    for (qsizetype i = from; i + n <= text.size(); ++i) {
        i = text.indexOf(first, i);
        if (i < 0 || i + n > text.size()) return -1;
        if (text.mid(i + 1, n - 1) == rest) return i;
    }
    return -1;
}

QString replacedText(QStringView text, QStringView what, QStringView with, qsizetype* count)
{
    if (count) *count = 0;
    if (what.isEmpty()) return text.toString();
    // Matches first, then one allocation and straight copies.
    std::vector<qsizetype> hits;
    for (qsizetype i = findText(text, what, 0); i >= 0; i = findText(text, what, i + what.size())) hits.push_back(i);
    if (count) *count = qsizetype(hits.size());
    if (hits.empty()) return text.toString();
    QString out;
    out.resize(text.size() + qsizetype(hits.size()) * (with.size() - what.size()));
    QChar* dst = out.data();
    qsizetype from = 0;
    for (const qsizetype hit : hits) {
        dst = std::copy(text.data() + from, text.data() + hit, dst);
        dst = std::copy(with.data(), with.data() + with.size(), dst);
        from = hit + what.size();
    }
    std::copy(text.data() + from, text.data() + text.size(), dst);
    return out;
}

TextBox::TextBox(QPlainTextEdit* edit) : m_edit(edit), m_index(TextBoxIndex::of(edit)) {}

QString TextBox::rawText() const { return m_index->rawText(); }

QString TextBox::Text() const { return toCrLf(m_index->rawText()); }

void TextBox::setText(const QString& text) { m_edit->setPlainText(toEditorBreaks(text)); }

void TextBox::setTextUndoable(const QString& text) { setRawUndoable(withStandIns(text)); }

void TextBox::setRawUndoable(const QString& raw)
{
    {
        // The editor's own change signal waits until the caret stands at the start.
        const QSignalBlocker blocker(m_edit);
        QTextCursor c(m_edit->document());
        c.beginEditBlock();
        c.select(QTextCursor::Document);
        c.insertText(raw); // takes CR LF, CR, LF and the raw break alike
        c.endEditBlock();
        QTextCursor caret(m_edit->document());
        m_edit->setTextCursor(caret);
    }
    emit m_edit->cursorPositionChanged();
    emit m_edit->textChanged();
}

qint64 TextBox::length() const
{
    const QTextDocument* doc = m_edit->document();
    return doc->characterCount() - 1 + (doc->blockCount() - 1);
}

QString TextBox::mid(qint64 start, qint64 len) const
{
    if (len <= 0) return QString();
    QTextCursor c(m_edit->document());
    c.setPosition(toPosition(start));
    c.setPosition(toPosition(start + len), QTextCursor::KeepAnchor);
    return toCrLf(c.selectedText());
}

qint64 TextBox::toOffset(int position) const
{
    const QTextBlock b = m_edit->document()->findBlock(position);
    return qint64(position) + (b.isValid() ? b.blockNumber() : m_edit->document()->blockCount() - 1);
}

int TextBox::toPosition(qint64 offset) const
{
    const QTextDocument* doc = m_edit->document();
    if (offset <= 0) return 0;
    const qint64 total = length();
    if (offset >= total) return doc->characterCount() - 1;
    // Block n starts at offset position + n, which grows with n: binary search over block numbers.
    int lo = 0, hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int midBlock = (lo + hi + 1) / 2;
        const QTextBlock b = doc->findBlockByNumber(midBlock);
        if (qint64(b.position()) + midBlock <= offset) lo = midBlock;
        else hi = midBlock - 1;
    }
    const QTextBlock b = doc->findBlockByNumber(lo);
    const qint64 blockOffset = qint64(b.position()) + lo;
    qint64 inBlock = offset - blockOffset;
    // An offset inside a CR LF pair lands before the break.
    if (inBlock > b.length() - 1) inBlock = b.length() - 1;
    return int(b.position() + inBlock);
}

qint64 TextBox::SelStart() const { return toOffset(m_edit->textCursor().selectionStart()); }

qint64 TextBox::SelLength() const
{
    const QTextCursor c = m_edit->textCursor();
    return toOffset(c.selectionEnd()) - toOffset(c.selectionStart());
}

QString TextBox::SelText() const { return toCrLf(m_edit->textCursor().selectedText()); }

void TextBox::setSelStart(qint64 start)
{
    QTextCursor c = m_edit->textCursor();
    c.setPosition(toPosition(start));
    m_edit->setTextCursor(c);
}

void TextBox::setSelLength(qint64 len) { select(SelStart(), len); }

void TextBox::select(qint64 start, qint64 len)
{
    QTextCursor c = m_edit->textCursor();
    const int from = toPosition(start);
    c.setPosition(from);
    c.setPosition(len > 0 ? toPosition(start + len) : from, QTextCursor::KeepAnchor);
    m_edit->setTextCursor(c);
}

void TextBox::setSelText(const QString& text)
{
    QTextCursor c = m_edit->textCursor();
    if (text.isEmpty() && !c.hasSelection()) return;
    c.insertText(withStandIns(text)); // CR LF, CR and LF each become one break
    m_edit->setTextCursor(c);
}

bool TextBox::composing() const
{
    const QTextBlock block = m_edit->textCursor().block();
    return block.isValid() && block.layout() && !block.layout()->preeditAreaText().isEmpty();
}

qint64 TextBox::selEnd() const { return toOffset(m_edit->textCursor().selectionEnd()); }

TextBox::LinePlace TextBox::lineOf(qint64 offset) const { return lineAtPosition(toPosition(offset)); }

TextBox::LinePlace TextBox::selEndLine() const { return lineAtPosition(m_edit->textCursor().selectionEnd()); }

TextBox::LinePlace TextBox::lineAtPosition(int pos) const
{
    const QTextBlock block = m_edit->document()->findBlock(pos);
    if (!block.isValid()) return {};
    m_index->ensureLaidOut(block);
    LinePlace place{block.firstLineNumber(), qint64(block.position()) + block.blockNumber()};
    const QTextLayout* tl = block.layout();
    if (tl && tl->lineCount() > 0) {
        const QTextLine line = tl->lineForTextPosition(pos - block.position());
        if (line.isValid()) {
            place.line += line.lineNumber();
            place.lineStart += line.textStart();
        }
    }
    return place;
}

int TextBox::lineFromChar(qint64 offset) const { return lineOf(offset).line; }

qint64 TextBox::lineIndex(int line) const
{
    const QTextDocument* doc = m_edit->document();
    if (line < 0) return -1;
    // Lines above a block are exact once the blocks above it are laid out; laying them out can
    // only push the line further down, so follow it until it holds still.
    QTextBlock b = doc->findBlockByLineNumber(line);
    for (;;) {
        if (!b.isValid()) b = doc->lastBlock();
        m_index->ensureLaidOut(b);
        const QTextBlock again = doc->findBlockByLineNumber(line);
        if (!again.isValid() || again.blockNumber() <= b.blockNumber()) {
            if (again.isValid()) b = again;
            break;
        }
        b = again;
    }
    const int inBlock = line - b.firstLineNumber();
    const QTextLayout* tl = b.layout();
    if (inBlock < 0 || !tl || inBlock >= tl->lineCount()) return inBlock < 0 ? toOffset(b.position()) : -1;
    return toOffset(b.position() + tl->lineAt(inBlock).textStart());
}

qint64 TextBox::find(QStringView what, qint64 from) const
{
    if (what.isEmpty()) return -1;
    from = std::max<qint64>(from, 0);
    QString needle;
    if (!toRawNeedle(what, &needle)) {
        // Rare: a lone CR or LF can only meet half of a break, so search the CR LF text itself.
        const QString text = Text();
        return from > text.size() ? -1 : findText(text, what, from);
    }
    int pos = toPosition(from);
    // From the LF of a break on, that break is behind us.
    if (toOffset(pos) < from) ++pos;
    const QString& raw = m_index->rawText();
    const qsizetype hit = findText(raw, needle, pos);
    return hit < 0 ? -1 : toOffset(int(hit));
}

qsizetype TextBox::replaceAll(QStringView what, QStringView with)
{
    qsizetype count = 0;
    QString needle;
    if (toRawNeedle(what, &needle))
        setRawUndoable(replacedText(m_index->rawText(), needle, withStandIns(with.toString()), &count));
    else setTextUndoable(replacedText(Text(), what, with, &count));
    return count;
}
