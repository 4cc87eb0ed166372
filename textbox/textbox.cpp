/*
 * Shows a QPlainTextEdit as text with CR LF breaks, in offsets where a line break counts two
 * characters and a break between pieces none, while the document keeps long lines split into
 * pieces. Reads come from the index's raw text and from Offsets, which convert between offsets and
 * the editor's positions. Writes run inside edit blocks while EditOrigin counts them as the
 * program's own; Pieces::settleInsertion then splits any line grown too long, and closeStep can
 * end the undo step with a StepEnd. Queries about display lines first have the background layout
 * lay the blocks out. findText and replacedText search and replace in plain strings.
 */
#include "textbox/textbox.h"

#include "textbox/editorform.h"
#include "textbox/offsets.h"
#include "textbox/piecemap.h"
#include "textbox/textboxindex.h"

#include <QAbstractUndoItem>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <vector>

using namespace EditorForm;

namespace {
// The last item of a step of the program's. It changes nothing; being no insertion, it keeps the
// editor from adding the letters typed next to the step.
class StepEnd : public QAbstractUndoItem {
public:
    void undo() override {}
    void redo() override {}
};
} // namespace

// The first index at or after from where what begins, or -1; an empty needle or a negative from
// gives -1.
qsizetype findText(QStringView text, QStringView what, qsizetype from)
{
    const qsizetype n = what.size();
    if (n == 0 || from < 0) return -1;
    // Scan for the first character (vectorised in QStringView), then compare the rest.
    const QChar first = what.front();
    const QStringView rest = what.mid(1);
    for (qsizetype i = from; i + n <= text.size(); ++i) {
        // Jumps straight to the next place the first character occurs, then fails early when what
        // no longer fits.
        i = text.indexOf(first, i);
        if (i < 0 || i + n > text.size()) return -1;
        // For example, "ab" in "xabab" from 2: indexOf finds 'a' at 3, the rest "b" matches, and 3
        // is returned.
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
    // Each search resumes after the previous match, so matches never overlap: "aa" occurs once in
    // "aaa".
    for (qsizetype i = findText(text, what, 0); i >= 0; i = findText(text, what, i + what.size())) hits.push_back(i);
    if (count) *count = qsizetype(hits.size());
    if (hits.empty()) return text.toString();
    QString out;
    // The exact final size: three hits of "ab" replaced by "xyz" make the text three characters
    // longer.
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

// The index belonging to edit is looked up once and kept.
TextBox::TextBox(QPlainTextEdit* edit) : m_edit(edit), m_index(TextBoxIndex::of(edit)) {}

TextBox::LineAround TextBox::lineAround(const QTextBlock& block, int reach)
{
    LineAround line;
    if (!block.isValid()) return line;
    // The block's own part covers its whole text; length() - 1 leaves out its break.
    line.parts.append({block, 0, block.length() - 1, 0});
    line.startsLine = !PieceMap::isPieceBreak(block);
    const QTextBlock next = block.next();
    // next may be invalid at the document's end; isPieceBreak is false for it, so the last block
    // always ends a line.
    line.endsLine = !PieceMap::isPieceBreak(next);
    const QTextDocument* doc = block.document();
    // Whole pieces while reach is not met, then the edge of the next one.
    int need = line.startsLine ? 0 : reach;
    // Walks back only while pieces continue the line. The block's own break was a piece break, so
    // the first previous block exists, and each further step needs another piece break.
    for (QTextBlock b = block.previous(); need > 0; b = b.previous()) {
        const int length = b.length() - 1;
        // Takes the last need characters: a block of 100 with need 30 gives from 70. A cut on a
        // low surrogate moves one forward so that no pair is split.
        int from = std::max(0, length - need);
        if (from > 0 && doc->characterAt(b.position() + from).isLowSurrogate()) ++from;
        if (from < length) {
            line.parts.insert(line.parts.cbegin(), {b, from, length, 0});
            // own goes up by one for each part put in front of the block's own part.
            ++line.own;
        }
        // Stops once the reach is met inside this block, or when this block starts the line.
        if (from > 0 || !PieceMap::isPieceBreak(b)) break;
        need -= length;
    }
    need = line.endsLine ? 0 : reach;
    for (QTextBlock b = next; need > 0; b = b.next()) {
        const int length = b.length() - 1;
        int to = std::min(length, need);
        // A cut just after a high surrogate moves one back so that the pair stays whole.
        if (to < length && to > 0 && doc->characterAt(b.position() + to - 1).isHighSurrogate()) --to;
        if (to > 0) line.parts.append({b, 0, to, 0});
        if (to < length || !PieceMap::isPieceBreak(b.next())) break;
        need -= length;
    }
    qsizetype at = 0;
    // at is where each part begins in the joined text that text() returns.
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
    // Finds the last part that begins at or before i. An index before every part gives the start
    // of the first part, and an index past the end counts on from the last part.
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
        // The end of a part counts as inside it, so a position where two parts meet gives the
        // first part's end, the same index as the next part's start.
        if (position >= start && position <= start + (p.to - p.from)) return p.at + (position - start);
    }
    return -1;
}

int TextBox::pieceBreaks() const { return int(m_index->pieceBlocks().size()); }

void TextBox::asOwnStep(const std::function<void()>& edit)
{
    // The Own guard holds for the whole call, so every change edit makes counts as the program's
    // own.
    const EditOrigin::Own own(m_index->origin());
    edit();
}

void TextBox::undo() { m_index->origin().undoOrRedo(m_edit, false); }

void TextBox::setStepsClosed(bool closed) { m_index->setStepsClosed(closed); }

void TextBox::closeStep(bool wanted) const
{
    // Ends the step only when the caller wants it and steps are kept closed; the document takes
    // ownership of the item.
    if (wanted && m_index->stepsClosed()) m_edit->document()->appendUndoItem(new StepEnd);
}

void TextBox::redo() { m_index->origin().undoOrRedo(m_edit, true); }

// The Offsets keep a reference to the index's piece map and read it on each call.
Offsets TextBox::offsets() const { return Offsets(m_edit->document(), m_index->pieceMap()); }

QString TextBox::rawText() const { return m_index->fileRaw(); }

bool TextBox::rawIsText(QStringView raw) { return !holdsStandIn(raw) && !hasLoneBreakHalf(raw); }

QString TextBox::text() const { return toCrLf(m_index->fileRaw()); }

void TextBox::forEachLine(const std::function<void(QStringView line)>& take) const
{
    const QStringView raw = m_index->fileRaw();
    // With a lone CR or LF present, the lines are cut from the CR LF text instead of the raw text.
    if (hasLoneBreakHalf(raw)) {
        // The editor keeps no CR or LF of its own; should one be there, it is a break, as a file
        // written from text() makes it.
        const QString whole = text();
        const QStringView all(whole);
        for (qsizetype i = 0, from = 0;; ++i) {
            // The text after the last break is always passed on, even when empty.
            if (i == all.size()) return take(all.mid(from));
            if (all[i] != u'\r' && all[i] != u'\n') continue;
            take(all.mid(from, i - from));
            // A CR followed by an LF is a single break.
            if (all[i] == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
            from = i + 1;
        }
    }
    const bool standIns = holdsStandIn(raw);
    for (qsizetype from = 0;;) {
        const qsizetype at = raw.indexOf(QChar(kBreak), from);
        const QStringView line = raw.mid(from, (at < 0 ? raw.size() : at) - from);
        // Only lines that hold these characters are rebuilt through withSeparators; all others are
        // passed on as views into the raw text.
        if (standIns && holdsStandIn(line)) take(withSeparators(line.toString()));
        else take(line);
        if (at < 0) return;
        from = at + 1;
    }
}

void TextBox::setText(const QString& text)
{
    QString raw = toEditorBreaks(text);
    // If the whole text is no longer than kLongLine, no line in it can be longer either.
    if (!m_index->pieces().on() || raw.size() <= kLongLine) {
        m_edit->setPlainText(raw);
        return;
    }
    // Long lines go in as their pieces, so that no block of the new text is one huge line even
    // for a moment; the breaks between pieces are marked before anyone hears of the new text.
    std::vector<int> pieceBlocks;
    QString pieced;
    // Room for about one added break per kPieceLength characters.
    pieced.reserve(raw.size() + raw.size() / kPieceLength + 1);
    int block = 0;
    qsizetype from = 0;
    // With <=, a text ending in a break still yields a last empty line; the loop ends once from
    // passes the end.
    while (from <= raw.size()) {
        qsizetype to = raw.indexOf(QLatin1Char('\n'), from);
        if (to < 0) to = raw.size();
        const QStringView line = QStringView(raw).mid(from, to - from);
        qsizetype at = 0;
        for (const qsizetype point : piecePoints(line)) {
            pieced.append(line.mid(at, point - at));
            pieced.append(QLatin1Char('\n'));
            // The number of the block that follows each break between pieces, counted as the text
            // is built.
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
        // Signals stay blocked until the marks are set; the two signals are emitted by hand below.
        const QSignalBlocker blocker(m_edit);
        const EditOrigin::Own own(m_index->origin());
        m_edit->setPlainText(pieced);
        pieced = QString();
        QTextDocument* doc = m_edit->document();
        const bool undoable = doc->isUndoRedoEnabled();
        // Only the text as it was loaded is there to undo: nothing.
        doc->setUndoRedoEnabled(false);
        m_index->pieces().markBreaks(m_index->document(), pieceBlocks);
        doc->setUndoRedoEnabled(undoable);
        // The text just loaded counts as unmodified.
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
        const EditOrigin::Own own(m_index->origin());
        QTextCursor c(m_edit->document());
        // Replacing everything, settling the pieces and closing the step all go into one edit
        // block, so a single undo takes it all back.
        c.beginEditBlock();
        c.select(QTextCursor::Document);
        c.insertText(raw); // takes CR LF, CR, LF and the raw break alike
        // After insertText the cursor stands at the end of the inserted text.
        m_index->pieces().settleInsertion(m_index->document(), 0, c.position());
        closeStep(true);
        c.endEditBlock();
        QTextCursor caret(m_edit->document());
        // A new cursor stands at position 0.
        m_edit->setTextCursor(caret);
    }
    emit m_edit->cursorPositionChanged();
    emit m_edit->textChanged();
}

qint64 TextBox::length() const { return offsets().length(); }

QString TextBox::rawBetween(int from, int to) const
{
    QTextCursor c(m_edit->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    QString text = c.selectedText();
    const std::vector<int>& starts = m_index->pieceBlocks();
    if (starts.empty() || text.isEmpty()) return text;
    const QTextDocument* doc = m_edit->document();
    // Only blocks after the first one and up to the last one have their break inside the range.
    const int first = doc->findBlock(from).blockNumber();
    const int last = doc->findBlock(to).blockNumber();
    // From the end, so that the indexes still to remove stay where they were.
    auto lo = std::upper_bound(starts.begin(), starts.end(), first);
    auto hi = std::upper_bound(starts.begin(), starts.end(), last);
    for (auto it = hi; it != lo;) {
        --it;
        // The break sits one before the block's start; with from 10 and a block starting at 50,
        // that is index 39 of the text.
        const qsizetype at = doc->findBlockByNumber(*it).position() - 1 - from;
        if (at >= 0 && at < text.size()) text.remove(at, 1);
    }
    return text;
}

QString TextBox::mid(qint64 start, qint64 len) const
{
    if (len <= 0) return QString();
    // Both ends go through toPosition, so an end that falls inside a CR LF pair stops before the
    // break.
    return toCrLf(rawBetween(toPosition(start), toPosition(start + len)));
}

qint64 TextBox::toOffset(int position) const { return offsets().offsetOf(position); }

int TextBox::toPosition(qint64 offset) const { return offsets().positionOf(offset); }

qint64 TextBox::selStart() const { return toOffset(m_edit->textCursor().selectionStart()); }

qint64 TextBox::selLength() const
{
    const QTextCursor c = m_edit->textCursor();
    // Measured in offsets, so each line break in the selection counts two and each break between
    // pieces none.
    return toOffset(c.selectionEnd()) - toOffset(c.selectionStart());
}

QString TextBox::selText() const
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

void TextBox::setSelLength(qint64 len) { select(selStart(), len); }

void TextBox::select(qint64 start, qint64 len)
{
    QTextCursor c = m_edit->textCursor();
    const int from = toPosition(start);
    c.setPosition(from);
    // A length of zero or less leaves a bare caret at start.
    c.setPosition(len > 0 ? toPosition(start + len) : from, QTextCursor::KeepAnchor);
    m_edit->setTextCursor(c);
}

// Closes the step; setSelTextTypedOn leaves it open, and setSelTextInLastStep joins the previous
// edit block.
void TextBox::setSelText(const QString& text) { replaceSelection(text, true); }

void TextBox::setSelTextTypedOn(const QString& text) { replaceSelection(text, false); }

void TextBox::setSelTextInLastStep(const QString& text) { replaceSelection(text, true, true); }

void TextBox::replaceSelection(const QString& text, bool closeIt, bool join)
{
    QTextCursor c = m_edit->textCursor();
    // Inserting nothing over no selection changes nothing.
    if (text.isEmpty() && !c.hasSelection()) return;
    if (!m_index->pieces().on()) {
        // Without pieces, an edit block is opened only to join the last step or to close one;
        // otherwise the insertion stays a plain edit the editor may run together with typing.
        const bool block = join || (closeIt && m_index->stepsClosed());
        if (join) c.joinPreviousEditBlock();
        else if (block) c.beginEditBlock();
        c.insertText(withStandIns(text)); // CR LF, CR and LF each become one break
        closeStep(block);
        if (block) c.endEditBlock();
        m_edit->setTextCursor(c);
        return;
    }
    {
        const EditOrigin::Own own(m_index->origin());
        if (join) c.joinPreviousEditBlock();
        else c.beginEditBlock();
        // Read before insertText, which removes the selection.
        const int from = c.selectionStart();
        c.insertText(withStandIns(text));
        m_index->pieces().settleInsertion(m_index->document(), from, c.position());
        closeStep(closeIt);
        c.endEditBlock();
    }
    m_edit->setTextCursor(c);
}

bool TextBox::composing() const
{
    const QTextBlock block = m_edit->textCursor().block();
    // A non-empty preedit text in the caret's block means an input method is still composing.
    return block.isValid() && block.layout() && !block.layout()->preeditAreaText().isEmpty();
}

qint64 TextBox::selEnd() const { return toOffset(m_edit->textCursor().selectionEnd()); }

TextBox::LinePlace TextBox::lineOf(qint64 offset) const { return lineAtPosition(toPosition(offset)); }

TextBox::LinePlace TextBox::selEndLineSoon() const { return lineAtPosition(m_edit->textCursor().selectionEnd(), true); }

void TextBox::onLaidOut(QObject* context, const std::function<void()>& f) const
{
    QObject::connect(&m_index->layout(), &BackgroundLayout::laidOutSome, context, f);
}

TextBox::LinePlace TextBox::lineAtPosition(int pos, bool soon) const
{
    const QTextBlock block = m_edit->document()->findBlock(pos);
    if (!block.isValid()) return {};
    // With soon, the block may not be laid out yet; the line is then given as -1, while lineStart
    // is still worked out.
    bool known = true;
    if (soon) known = m_index->layout().ensureLaidOutSoon(block);
    else m_index->layout().ensureLaidOut(block);
    // The block's first display line plus the line within the block, and the block's offset plus
    // where that line starts in it.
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
        // A line beyond the document's end falls back to the last block.
        if (!b.isValid()) b = doc->lastBlock();
        m_index->layout().ensureLaidOut(b);
        const QTextBlock again = doc->findBlockByLineNumber(line);
        // Stops once the block holding the line no longer moves further down.
        if (!again.isValid() || again.blockNumber() <= b.blockNumber()) {
            if (again.isValid()) b = again;
            break;
        }
        b = again;
    }
    const int inBlock = line - b.firstLineNumber();
    const QTextLayout* tl = b.layout();
    // A line before the block's first gives the block's start; one past the block's lines, or a
    // block with no layout, gives -1.
    if (inBlock < 0 || !tl || inBlock >= tl->lineCount()) return inBlock < 0 ? toOffset(b.position()) : -1;
    return toOffset(b.position() + tl->lineAt(inBlock).textStart());
}

qint64 TextBox::find(QStringView what, qint64 from) const
{
    if (what.isEmpty()) return -1;
    from = std::max<qint64>(from, 0);
    QString needle;
    // toRawNeedle fails where what cannot be searched in raw form.
    if (!toRawNeedle(what, &needle)) {
        // Rare: a lone CR or LF can only meet half of a break, so search the CR LF text itself.
        const QString whole = text();
        return from > whole.size() ? -1 : findText(whole, what, from);
    }
    // Searched without the breaks between pieces.
    const QString& raw = m_index->fileRaw();
    const Offsets offsets = this->offsets();
    // For example, from on the LF of a CR LF pair gives the position before the break, whose
    // offset is smaller than from, so the position steps past it.
    int pos = offsets.positionOf(from);
    // From the LF of a break on, that break is behind us.
    if (offsets.offsetOf(pos) < from) ++pos;
    const qsizetype hit = findText(raw, needle, offsets.rawIndexOf(pos));
    // The raw index found is turned back into an offset.
    return hit < 0 ? -1 : offsets.offsetOfRawIndex(hit);
}

qsizetype TextBox::replaceAll(QStringView what, QStringView with)
{
    qsizetype count = 0;
    QString needle;
    // The whole text is replaced in one undoable step, and count comes from replacedText; when the
    // needle has no raw form, the CR LF text is replaced instead.
    if (toRawNeedle(what, &needle))
        setRawUndoable(replacedText(m_index->fileRaw(), needle, withStandIns(with.toString()), &count));
    else setTextUndoable(replacedText(text(), what, with, &count));
    return count;
}
