#include "textbox/textbox.h"

#include "textbox/piecemap.h"
#include "textbox/textboxedit.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>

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
    Q_OBJECT
public:
    explicit TextBoxIndex(QPlainTextEdit* edit)
        : QObject(edit), m_edit(edit), m_pieces(qobject_cast<TextBoxEdit*>(edit) != nullptr)
    {
        setObjectName(QStringLiteral("qh_TextBoxIndex"));
        // On the window's editor, the blocks still to lay out are laid out a few at a time while
        // the author does nothing, so that the caret status at the end of a long text is at hand.
        m_background.setInterval(0);
        connect(&m_background, &QTimer::timeout, this, &TextBoxIndex::layOutSome);
        // The background layout waits while the editor is hidden and goes on once it shows.
        if (m_pieces) edit->installEventFilter(this);
        attach();
    }

    bool pieces() const { return m_pieces; }

    // Block numbers of the blocks that follow a break between pieces, ascending.
    const std::vector<int>& pieceBlocks()
    {
        if (m_doc != m_edit->document()) attach();
        if (!m_piecesValid) {
            if (m_pieces) m_pieceMap.rebuild(m_doc);
            // Undo and redo bring marks back in blocks Qt makes anew.
            for (const int n : m_pieceMap.blocks()) known(m_doc->findBlockByNumber(n));
            m_piecesValid = true;
        }
        return m_pieceMap.blocks();
    }

    // Breaks between pieces before or at the start of block number n.
    int piecesUpTo(int n)
    {
        pieceBlocks();
        return m_pieceMap.upTo(n);
    }

    // The raw text without the breaks between pieces, kept until the next change.
    const QString& fileRaw()
    {
        const QString& raw = documentText();
        const std::vector<int>& starts = pieceBlocks();
        if (starts.empty()) return raw;
        if (m_fileRawStamp != m_changes) {
            m_fileRaw = QString();
            m_fileRaw.reserve(raw.size() - qsizetype(starts.size()));
            qsizetype from = 0;
            for (const int n : starts) {
                const qsizetype at = m_doc->findBlockByNumber(n).position() - 1;
                m_fileRaw.append(QStringView(raw).mid(from, at - from));
                from = at + 1;
            }
            m_fileRaw.append(QStringView(raw).mid(from));
            m_fileRawStamp = m_changes;
        }
        return m_fileRaw;
    }

    // Our own edits: their breaks between pieces are set as they are made. The map of pieces
    // follows them from the document's reports of their changes, as it does the author's.
    class Own {
    public:
        explicit Own(TextBoxIndex* index) : m_index(index) { ++m_index->m_own; }
        ~Own() { --m_index->m_own; }
        Own(const Own&) = delete;
        Own& operator=(const Own&) = delete;

    private:
        TextBoxIndex* m_index;
    };

    // Undo and redo bring the breaks back as they were; nothing of theirs is taken for new.
    void undoOrRedo(bool redo)
    {
        m_undoing = true;
        m_commandAdded = false;
        if (redo) m_edit->redo();
        else m_edit->undo();
        m_undoing = false;
    }

    // After an insertion of the text's own characters from from to to, inside the caller's edit
    // block: the blocks it made are lines of their own, and blocks grown too long are put in pieces.
    void settleInsertion(int from, int to)
    {
        if (!m_pieces) return;
        unmarkNewBlocks(from, to);
        QTextBlock first = m_doc->findBlock(from);
        QTextBlock last = m_doc->findBlock(to);
        if (!last.isValid()) last = m_doc->lastBlock();
        // From the end, so that splitting a block leaves the ones before it where they were.
        for (QTextBlock b = last; b.isValid(); b = b.previous()) {
            const bool done = b == first;
            splitIntoPieces(b);
            if (done) break;
        }
    }

    static void splitIntoPieces(const QTextBlock& b)
    {
        const QString text = b.text();
        const std::vector<qsizetype> points = piecePoints(text);
        if (points.empty()) return;
        QTextCursor c(b);
        for (auto it = points.rbegin(); it != points.rend(); ++it) {
            c.setPosition(b.position() + int(*it));
            c.insertBlock(pieceFormat(b.blockFormat(), true));
            known(c.block());
        }
    }

    // Qt reports an input method's change, or one of formats alone, as reaching over whole
    // blocks with their breaks, so the range of a change cannot tell which breaks in it are new.
    // The blocks can: Qt makes each with state -1, and a break it inserts ends the first part of
    // the block it splits, so the block after a break the author made is always a new one.
    static constexpr int kKnownBlock = 0x2029;
    static void known(QTextBlock b)
    {
        if (b.userState() != kKnownBlock) b.setUserState(kKnownBlock);
    }
    static bool isKnown(const QTextBlock& b) { return b.userState() == kKnownBlock; }

    static QTextBlockFormat pieceFormat(const QTextBlockFormat& f, bool piece) { return PieceMap::withMark(f, piece); }

    // Marks the blocks with these numbers as following breaks between pieces, as one step.
    void markPieceBreaks(const std::vector<int>& blocks)
    {
        const Own own(this);
        const QScopedValueRollback<bool> marking(m_marking, true);
        QTextCursor c(m_doc);
        c.beginEditBlock();
        for (const int n : blocks) {
            const QTextBlock b = m_doc->findBlockByNumber(n);
            c.setPosition(b.position());
            c.setBlockFormat(pieceFormat(b.blockFormat(), true));
            known(b);
        }
        c.endEditBlock();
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
        layOutTarget(layout, target);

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

    // Lays out target, and the blocks above it as ensureLaidOut does when they hold no more than
    // kStepBudget characters still to lay out. Otherwise, on a shown editor whose background
    // layout gets there soon (laidOutSome tells), those are left to it and the answer is false.
    bool ensureLaidOutSoon(const QTextBlock& target)
    {
        if (m_doc != m_edit->document()) attach();
        QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
        if (!target.isValid() || !layout) return true;
        if (m_pieces && m_edit->isVisible()) {
            layOutTarget(layout, target);
            const int t = target.blockNumber();
            qint64 stale = 0;
            for (const Range& r : m_dirty) {
                if (r.first >= t) break;
                const QTextBlock first = m_doc->findBlockByNumber(r.first);
                const QTextBlock last = m_doc->findBlockByNumber(std::min(r.last, t - 1));
                stale += last.position() + last.length() - first.position();
                if (stale > kStepBudget) {
                    m_wanted = std::max(m_wanted, t);
                    scheduleLayout();
                    return false;
                }
            }
        }
        ensureLaidOut(target);
        return true;
    }

    // Characters a single step lays out above the caret at most: about 25 ms of Chinese here, so
    // that an ordinary chapter has its line number at once even right after it opens.
    static constexpr qint64 kStepBudget = 16 * TextBox::kPieceLength;

    // The document's text, piece breaks included, brought up to date by reading only the stretch
    // that changed since last time. fileRaw() is this without the piece breaks.
    const QString& documentText()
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

signals:
    // The background layout laid out another stretch.
    void laidOutSome();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_edit && event->type() == QEvent::Show) scheduleLayout();
        return QObject::eventFilter(watched, event);
    }

private:
    struct Range {
        int first;
        int last;
    };

    // Lays out target with the document's present key and width; a change of either makes every
    // block stale.
    void layOutTarget(QAbstractTextDocumentLayout* layout, const QTextBlock& target)
    {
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
    }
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
        connect(m_doc, &QTextDocument::undoCommandAdded, this, [this] { m_commandAdded = true; });
        m_piecesValid = false;
        m_before = pieceBlocks();
        ++m_changes;
        m_key = Key();
        m_lineWidth = -1;
        m_wanted = -1;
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
        scheduleLayout();
    }

    // The background layout runs only up to a block whose line someone asked for and could not
    // have at once: laying out a whole long chapter on opening would cost most of a second for
    // line numbers nobody looks at. What is shown lays itself out as it is painted.
    void scheduleLayout()
    {
        if (m_pieces && wantedStale() && !m_background.isActive()) m_background.start();
    }

    bool wantedStale() const { return !m_dirty.empty() && m_dirty.front().first <= m_wanted; }

    // One slice of the layout in the background: blocks from the first stale one on, up to the
    // wanted one, for a few milliseconds, each one exact as ensureLaidOut makes it.
    void layOutSome()
    {
        if (m_doc != m_edit->document()) attach();
        if (!wantedStale() || !m_edit->isVisible()) {
            m_background.stop();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        while (wantedStale() && clock.elapsed() < kSliceMs) {
            const Range& r = m_dirty.front();
            ensureLaidOut(m_doc->findBlockByNumber(std::min({r.last, r.first + 3, m_wanted})));
        }
        if (!wantedStale()) {
            m_background.stop();
            m_wanted = -1;
        }
        emit laidOutSome();
    }

    static constexpr int kSliceMs = 8;

    // Runs before the layout hears of the change. The blocks from the one holding pos to the one
    // holding the first character after the change may have lost their layout; stale ranges
    // further down move with the blocks inserted or removed.
    void contentsChange(int pos, int removed, int added)
    {
        ++m_changes;
        noteRawChange(pos, removed, added);
        const int count = m_doc->blockCount();
        const int diff = count - m_blocks;
        // The map of pieces follows the change from its own blocks, as it stood before it.
        const bool follow = m_piecesValid && m_pieces;
        const bool byAuthor = m_commandAdded || !m_doc->isUndoRedoEnabled();
        m_commandAdded = false;
        if (m_pieces && !m_undoing && !m_marking) {
            // The break before pos is no part of the change, yet when the change takes away whole
            // blocks from pos on, the block left there is one from further down, with its format.
            const QTextBlock at = m_doc->findBlock(pos);
            const bool keep =
                pos > 0 && at.position() == pos
                && PieceMap::isPieceBreak(at) != std::binary_search(m_before.begin(), m_before.end(), at.blockNumber());
            // A block the editor splits off takes the format of the block it came from, the mark
            // of a break between pieces included; a break typed or pasted by the author is a line
            // break.
            const bool fresh = m_own == 0 && byAuthor && added > 0;
            const int freshTo = removed == added && diff == 0 ? pos + added - 1 : pos + added;
            // An edit block of our own inside the report makes Qt's layout hear of the change a
            // second time with no position, and repaint everything: only when a block needs it.
            if (keep || (fresh && hasUnmarkedNewBlock(pos, freshTo))) {
                const Own own(this);
                const QSignalBlocker quiet(m_doc.data());
                QTextCursor c(m_doc);
                c.joinPreviousEditBlock();
                if (keep) {
                    QTextCursor k(at);
                    k.setBlockFormat(pieceFormat(at.blockFormat(), !PieceMap::isPieceBreak(at)));
                    known(at);
                }
                // A change of formats alone covers the break at its end, which it did not make.
                if (fresh) unmarkNewBlocks(pos, freshTo);
                c.endEditBlock();
                m_commandAdded = false;
            }
        }
        if (follow) {
            for (const QTextBlock& b : m_pieceMap.changed(m_doc, pos, added, diff)) known(b);
            m_piecesValid = true;
        } else {
            m_piecesValid = false;
        }
        markStale(pos, removed, added, count, diff);
        if (m_pieces) m_before = pieceBlocks();
    }

    // Whether a block after the one holding from and starting at most at to is marked as a piece
    // the author did not make.
    bool hasUnmarkedNewBlock(int from, int to) const
    {
        for (QTextBlock b = m_doc->findBlock(from).next(); b.isValid() && b.position() <= to; b = b.next())
            if (PieceMap::isPieceBreak(b) && !isKnown(b)) return true;
        return false;
    }

    void unmarkNewBlocks(int from, int to)
    {
        QTextBlock b = m_doc->findBlock(from);
        for (b = b.next(); b.isValid() && b.position() <= to; b = b.next()) {
            if (!PieceMap::isPieceBreak(b) || isKnown(b)) continue;
            QTextCursor c(b);
            c.setBlockFormat(pieceFormat(b.blockFormat(), false));
        }
    }

    void markStale(int pos, int removed, int added, int count, int diff)
    {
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
        scheduleLayout();
    }

    QPlainTextEdit* m_edit;
    bool m_pieces;
    int m_own = 0;
    bool m_undoing = false;
    // A new undo step came since the last change: the change was made, not undone or redone.
    bool m_commandAdded = false;
    PieceMap m_pieceMap;
    bool m_piecesValid = false;
    // While the text box itself marks breaks as between pieces.
    bool m_marking = false;
    // The blocks after breaks between pieces as the last change left them.
    std::vector<int> m_before;
    quint64 m_changes = 0;
    QString m_fileRaw;
    quint64 m_fileRawStamp = ~quint64(0);
    QTimer m_background;
    QPointer<QTextDocument> m_doc;
    int m_blocks = 0;
    std::vector<Range> m_dirty; // sorted, disjoint block-number ranges
    // The last block the background layout works up to; -1 when nobody waits for one.
    int m_wanted = -1;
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

std::vector<qsizetype> piecePoints(QStringView line)
{
    std::vector<qsizetype> points;
    if (line.size() <= TextBox::kLongLine) return points;
    // A piece ends where a sentence does when one ends in its last half, so that the short display
    // line it leaves reads like the end of a paragraph.
    static const QString kEnds = QStringLiteral("。！？…!?");
    static const QString kClosers = QStringLiteral("”’」』）)\"'");
    const qsizetype piece = TextBox::kPieceLength;
    qsizetype start = 0;
    while (line.size() - start > piece + piece / 2) {
        qsizetype cut = start + piece;
        for (qsizetype i = start + piece; i > start + piece / 2; --i) {
            const QChar before = line[i - 1];
            if (kEnds.contains(before) || (kClosers.contains(before) && kEnds.contains(line[i - 2]))) {
                if (!kEnds.contains(line[i]) && !kClosers.contains(line[i])) {
                    cut = i;
                    break;
                }
            }
        }
        // Never between the halves of a surrogate pair, nor before a combining mark.
        while (cut > start + 1 && (line[cut].isLowSurrogate() || line[cut].isMark())) --cut;
        points.push_back(cut);
        start = cut;
    }
    return points;
}

TextBox::TextBox(QPlainTextEdit* edit) : m_edit(edit), m_index(TextBoxIndex::of(edit)) {}

TextBox::LineAround TextBox::lineAround(const QTextBlock& block, int reach)
{
    LineAround line;
    if (!block.isValid()) return line;
    line.parts.append({block, 0, block.length() - 1, 0});
    line.startsLine = !PieceMap::isPieceBreak(block);
    line.endsLine = !PieceMap::isPieceBreak(block.next());
    const QTextDocument* doc = block.document();
    // Whole pieces while reach is not met, then the edge of the next one.
    int need = reach;
    for (QTextBlock b = block; need > 0 && PieceMap::isPieceBreak(b);) {
        b = b.previous();
        const int length = b.length() - 1;
        int from = std::max(0, length - need);
        if (from > 0 && doc->characterAt(b.position() + from).isLowSurrogate()) ++from;
        if (from < length) {
            line.parts.prepend({b, from, length, 0});
            ++line.own;
        }
        if (from > 0) break;
        need -= length;
    }
    need = reach;
    for (QTextBlock b = block.next(); need > 0 && PieceMap::isPieceBreak(b); b = b.next()) {
        const int length = b.length() - 1;
        int to = std::min(length, need);
        if (to < length && to > 0 && doc->characterAt(b.position() + to - 1).isHighSurrogate()) --to;
        if (to > 0) line.parts.append({b, 0, to, 0});
        if (to < length) break;
        need -= length;
    }
    qsizetype at = 0;
    for (LineAround::Part& p : line.parts) {
        p.at = at;
        at += p.to - p.from;
    }
    return line;
}

QString TextBox::LineAround::text() const
{
    if (parts.size() == 1) return parts.front().block.text();
    QString out;
    for (const Part& p : parts) out += p.block.text().mid(p.from, p.to - p.from);
    return out;
}

int TextBox::LineAround::positionOf(qsizetype i) const
{
    auto p = parts.cend();
    while (p != parts.cbegin() && (p - 1)->at > i) --p;
    if (p == parts.cbegin()) return parts.isEmpty() ? 0 : parts.front().block.position() + parts.front().from;
    --p;
    return p->block.position() + p->from + int(i - p->at);
}

qsizetype TextBox::LineAround::indexOf(int position) const
{
    for (const Part& p : parts) {
        const int start = p.block.position() + p.from;
        if (position >= start && position <= start + (p.to - p.from)) return p.at + (position - start);
    }
    return -1;
}

int TextBox::pieceBreaks() const { return int(m_index->pieceBlocks().size()); }

void TextBox::asOwnStep(const std::function<void()>& edit)
{
    const TextBoxIndex::Own own(m_index);
    edit();
}

void TextBox::undo() { m_index->undoOrRedo(false); }

void TextBox::redo() { m_index->undoOrRedo(true); }

QString TextBox::rawText() const { return m_index->fileRaw(); }

bool TextBox::rawIsText(QStringView raw) { return !holdsStandIn(raw) && !hasLoneBreakHalf(raw); }

QString TextBox::Text() const { return toCrLf(m_index->fileRaw()); }

void TextBox::forEachLine(const std::function<void(QStringView line)>& take) const
{
    const QStringView raw = m_index->fileRaw();
    if (hasLoneBreakHalf(raw)) {
        // The editor keeps no CR or LF of its own; should one be there, it is a break, as a file
        // written from Text() makes it.
        const QString text = Text();
        const QStringView all(text);
        for (qsizetype i = 0, from = 0;; ++i) {
            if (i == all.size()) return take(all.mid(from));
            if (all[i] != u'\r' && all[i] != u'\n') continue;
            take(all.mid(from, i - from));
            if (all[i] == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
            from = i + 1;
        }
    }
    const bool standIns = holdsStandIn(raw);
    for (qsizetype from = 0;;) {
        const qsizetype at = raw.indexOf(QChar(kBreak), from);
        const QStringView line = raw.mid(from, (at < 0 ? raw.size() : at) - from);
        if (standIns && holdsStandIn(line)) take(withSeparators(line.toString()));
        else take(line);
        if (at < 0) return;
        from = at + 1;
    }
}

void TextBox::setText(const QString& text)
{
    QString raw = toEditorBreaks(text);
    if (!m_index->pieces() || raw.size() <= kLongLine) {
        m_edit->setPlainText(raw);
        return;
    }
    // Long lines go in as their pieces, so that no block of the new text is one huge line even
    // for a moment; the breaks between pieces are marked before anyone hears of the new text.
    std::vector<int> pieceBlocks;
    QString pieced;
    pieced.reserve(raw.size() + raw.size() / kPieceLength + 1);
    int block = 0;
    qsizetype from = 0;
    while (from <= raw.size()) {
        qsizetype to = raw.indexOf(QLatin1Char('\n'), from);
        if (to < 0) to = raw.size();
        const QStringView line = QStringView(raw).mid(from, to - from);
        qsizetype at = 0;
        for (const qsizetype point : piecePoints(line)) {
            pieced.append(line.mid(at, point - at));
            pieced.append(QLatin1Char('\n'));
            pieceBlocks.push_back(++block);
            at = point;
        }
        pieced.append(line.mid(at));
        if (to < raw.size()) {
            pieced.append(QLatin1Char('\n'));
            ++block;
        }
        from = to + 1;
    }
    raw = QString();
    {
        const QSignalBlocker blocker(m_edit);
        const TextBoxIndex::Own own(m_index);
        m_edit->setPlainText(pieced);
        pieced = QString();
        QTextDocument* doc = m_edit->document();
        const bool undoable = doc->isUndoRedoEnabled();
        // Only the text as it was loaded is there to undo: nothing.
        doc->setUndoRedoEnabled(false);
        m_index->markPieceBreaks(pieceBlocks);
        doc->setUndoRedoEnabled(undoable);
        doc->setModified(false);
    }
    emit m_edit->cursorPositionChanged();
    emit m_edit->textChanged();
}

void TextBox::setTextUndoable(const QString& text) { setRawUndoable(withStandIns(text)); }

void TextBox::setRawUndoable(const QString& raw)
{
    {
        // The editor's own change signal waits until the caret stands at the start.
        const QSignalBlocker blocker(m_edit);
        const TextBoxIndex::Own own(m_index);
        QTextCursor c(m_edit->document());
        c.beginEditBlock();
        c.select(QTextCursor::Document);
        c.insertText(raw); // takes CR LF, CR, LF and the raw break alike
        m_index->settleInsertion(0, c.position());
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
    return doc->characterCount() - 1 + (doc->blockCount() - 1) - 2 * qint64(m_index->pieceBlocks().size());
}

QString TextBox::rawBetween(int from, int to) const
{
    QTextCursor c(m_edit->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    QString text = c.selectedText();
    const std::vector<int>& starts = m_index->pieceBlocks();
    if (starts.empty() || text.isEmpty()) return text;
    const QTextDocument* doc = m_edit->document();
    const int first = doc->findBlock(from).blockNumber();
    const int last = doc->findBlock(to).blockNumber();
    // From the end, so that the indexes still to remove stay where they were.
    auto lo = std::upper_bound(starts.begin(), starts.end(), first);
    auto hi = std::upper_bound(starts.begin(), starts.end(), last);
    for (auto it = hi; it != lo;) {
        --it;
        const qsizetype at = doc->findBlockByNumber(*it).position() - 1 - from;
        if (at >= 0 && at < text.size()) text.remove(at, 1);
    }
    return text;
}

QString TextBox::mid(qint64 start, qint64 len) const
{
    if (len <= 0) return QString();
    return toCrLf(rawBetween(toPosition(start), toPosition(start + len)));
}

// A block's first offset: its position, plus one for each line break above it (counted twice),
// less one for each break between pieces above it (not counted at all).
qint64 TextBox::toOffset(int position) const
{
    const QTextDocument* doc = m_edit->document();
    const QTextBlock b = doc->findBlock(position);
    const int n = b.isValid() ? b.blockNumber() : doc->blockCount() - 1;
    return qint64(position) + n - 2 * qint64(m_index->piecesUpTo(n));
}

int TextBox::toPosition(qint64 offset) const
{
    const QTextDocument* doc = m_edit->document();
    if (offset <= 0) return 0;
    const qint64 total = length();
    if (offset >= total) return doc->characterCount() - 1;
    // A block's first offset never falls as the block number grows: binary search for the last
    // block starting at or before offset (at the border of two pieces, the start of the second).
    int lo = 0, hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int midBlock = (lo + hi + 1) / 2;
        const QTextBlock b = doc->findBlockByNumber(midBlock);
        if (qint64(b.position()) + midBlock - 2 * qint64(m_index->piecesUpTo(midBlock)) <= offset) lo = midBlock;
        else hi = midBlock - 1;
    }
    const QTextBlock b = doc->findBlockByNumber(lo);
    const qint64 blockOffset = qint64(b.position()) + lo - 2 * qint64(m_index->piecesUpTo(lo));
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

QString TextBox::SelText() const
{
    const QTextCursor c = m_edit->textCursor();
    if (!c.hasSelection()) return QString();
    return toCrLf(rawBetween(c.selectionStart(), c.selectionEnd()));
}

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
    if (!m_index->pieces()) {
        c.insertText(withStandIns(text)); // CR LF, CR and LF each become one break
        m_edit->setTextCursor(c);
        return;
    }
    {
        const TextBoxIndex::Own own(m_index);
        c.beginEditBlock();
        const int from = c.selectionStart();
        c.insertText(withStandIns(text));
        m_index->settleInsertion(from, c.position());
        c.endEditBlock();
    }
    m_edit->setTextCursor(c);
}

bool TextBox::composing() const
{
    const QTextBlock block = m_edit->textCursor().block();
    return block.isValid() && block.layout() && !block.layout()->preeditAreaText().isEmpty();
}

qint64 TextBox::selEnd() const { return toOffset(m_edit->textCursor().selectionEnd()); }

TextBox::LinePlace TextBox::lineOf(qint64 offset) const { return lineAtPosition(toPosition(offset)); }

TextBox::LinePlace TextBox::selEndLineSoon() const { return lineAtPosition(m_edit->textCursor().selectionEnd(), true); }

void TextBox::onLaidOut(QObject* context, const std::function<void()>& f) const
{
    QObject::connect(m_index, &TextBoxIndex::laidOutSome, context, f);
}

TextBox::LinePlace TextBox::lineAtPosition(int pos, bool soon) const
{
    const QTextBlock block = m_edit->document()->findBlock(pos);
    if (!block.isValid()) return {};
    bool known = true;
    if (soon) known = m_index->ensureLaidOutSoon(block);
    else m_index->ensureLaidOut(block);
    LinePlace place{known ? block.firstLineNumber() : 0, toOffset(block.position())};
    const QTextLayout* tl = block.layout();
    if (tl && tl->lineCount() > 0) {
        const QTextLine line = tl->lineForTextPosition(pos - block.position());
        if (line.isValid()) {
            place.line += line.lineNumber();
            place.lineStart += line.textStart();
        }
    }
    if (!known) place.line = -1;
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
    // Searched without the breaks between pieces; an index there is an offset less one for each
    // line break before it.
    const QTextDocument* doc = m_edit->document();
    const int startBlock = doc->findBlock(pos).blockNumber();
    const QString& raw = m_index->fileRaw();
    const qsizetype hit = findText(raw, needle, pos - m_index->piecesUpTo(startBlock));
    if (hit < 0) return -1;
    // Line breaks before the hit: binary search over blocks for the last whose text starts there or before.
    int lo = 0, hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int midBlock = (lo + hi + 1) / 2;
        if (doc->findBlockByNumber(midBlock).position() - m_index->piecesUpTo(midBlock) <= hit) lo = midBlock;
        else hi = midBlock - 1;
    }
    return hit + (lo - m_index->piecesUpTo(lo));
}

qsizetype TextBox::replaceAll(QStringView what, QStringView with)
{
    qsizetype count = 0;
    QString needle;
    if (toRawNeedle(what, &needle))
        setRawUndoable(replacedText(m_index->fileRaw(), needle, withStandIns(with.toString()), &count));
    else setTextUndoable(replacedText(Text(), what, with, &count));
    return count;
}

#include "textbox.moc"
