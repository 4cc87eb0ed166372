#include "textbox/textboxedit.h"

#include "textbox/piecemap.h"
#include "textbox/textbox.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

TextBoxEdit::TextBoxEdit(QWidget* parent, QPlainTextDocumentLayout* (*makeLayout)(QTextDocument*))
    : QPlainTextEdit(parent)
{
    if (makeLayout) {
        // Before anything below connects to the document.
        auto* doc = new QTextDocument(this);
        doc->setDocumentLayout(makeLayout(doc));
        setDocument(doc);
    }
    // The editor's text control asks for repaints through a private slot of QPlainTextEdit; the
    // document layout asks for the whole document on every change. Rewired only when the slot is
    // there to be disconnected: otherwise Qt's own handler stays and repaints everything.
    QObject* control = nullptr;
    for (QObject* child : children())
        if (child->inherits("QWidgetTextControl")) control = child;
    m_fromChange =
        control && QObject::disconnect(control, SIGNAL(updateRequest(QRectF)), this, SLOT(_q_repaintContents(QRectF)));
    if (m_fromChange) {
        connect(control, SIGNAL(updateRequest(QRectF)), this, SLOT(repaintContents(QRectF)));
        // The document reports a change, has the layout ask for its repaint, and then reports
        // that its contents changed: only a request in between is the change's own. A document
        // set later reports nothing here, and its changes repaint everything.
        connect(document(), &QTextDocument::contentsChange, this, &TextBoxEdit::noteChange);
        connect(document(), &QTextDocument::contentsChanged, this, [this] {
            m_changedFrom = -1;
            m_linesBefore = -1;
            m_insertion = false;
            m_blocks = document()->blockCount();
        });
        m_blocks = document()->blockCount();
    }
}

void TextBoxEdit::setPageMargins(const QMargins& margins)
{
    if (viewportMargins() == margins) return;
    // The margins are the box's own area, drawn in the page's colour as the viewport is.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(!margins.isNull());
    setViewportMargins(margins);
}

QVariant TextBoxEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Qt's editor answers in its viewport's coordinates, which lie inside the frame and the page
    // margins; the input method reads them as the box's own.
    QVariant v = QPlainTextEdit::inputMethodQuery(query);
    // The clip rectangle is the box's own already.
    if (query == Qt::ImInputItemClipRectangle) return v;
    const QPoint at = viewport()->pos();
    switch (v.userType()) {
    case QMetaType::QRectF: return v.toRectF().translated(at);
    case QMetaType::QRect: return v.toRect().translated(at);
    case QMetaType::QPointF: return v.toPointF() + at;
    case QMetaType::QPoint: return v.toPoint() + at;
    default: return v;
    }
}

// Runs before the layout hears of the change, while the changed blocks still hold their old lines.
void TextBoxEdit::noteChange(int pos, int removed, int added)
{
    const bool first = m_changedFrom < 0;
    m_changedFrom = first ? pos : std::min(m_changedFrom, pos);
    m_insertion = false;
    if (!first || document()->blockCount() != m_blocks) {
        m_linesBefore = -1;
        return;
    }
    // An input method's change is reported over its whole block and the break after it, for
    // which Qt's layout asks for the whole document to be repainted: the lines those blocks had
    // tell afterwards whether anything below them moved.
    m_firstChanged = document()->findBlock(pos).blockNumber();
    // The break at the end of such a report is no change to the block after it.
    m_lastChanged = document()->findBlock(std::max(pos, pos + added - 1)).blockNumber();
    if (std::exchange(m_inputPending, false) && m_firstChanged == m_inputBlock && m_lastChanged == m_inputBlock)
        noteInput();
    m_linesBefore = 0;
    for (QTextBlock b = document()->findBlockByNumber(m_firstChanged);; b = b.next()) {
        const QTextLayout* layout = b.isValid() ? b.layout() : nullptr;
        if (!layout || layout->lineCount() == 0 || m_lastChanged - m_firstChanged > 2) {
            m_linesBefore = -1;
            return;
        }
        m_linesBefore += layout->lineCount();
        if (b.blockNumber() >= m_lastChanged) break;
    }
    // Text typed into one paragraph: its lines before, to tell afterwards which ones it left as
    // they were. A preedit's characters would stand among the block's in those lines.
    const QTextBlock block = document()->findBlockByNumber(m_firstChanged);
    if (m_insertion || removed != 0 || added <= 0 || m_firstChanged != m_lastChanged
        || !block.layout()->preeditAreaText().isEmpty())
        return;
    noteLines(block.layout(), m_lineBefore);
    m_insertion = true;
    m_takenPreedit.clear();
    m_changedAt = pos - block.position();
    m_changedTo = m_changedAt + added;
    m_shift = added;
}

void TextBoxEdit::noteLines(const QTextLayout* layout, std::vector<LineBefore>& lines)
{
    lines.clear();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        lines.push_back({line.textStart(), line.textLength(), line.y(), line.height()});
    }
}

// An input-method event's change, once the document reports it: the commit went in where the old
// preedit stood and the new preedit follows it, so in the text the block's layout holds the old
// preedit became commit and new preedit. Checked against the block as it now is.
void TextBoxEdit::noteInput()
{
    const QTextBlock block = document()->findBlockByNumber(m_inputBlock);
    const int added = block.length() - m_inputLength;
    const QTextLayout* layout = block.layout();
    const QTextCursor c = textCursor();
    const int at = c.position() - block.position() - added;
    const QString preedit = layout->preeditAreaText();
    if (added < 0 || at < 0 || c.hasSelection() || c.block() != block || preedit != m_inputPreedit
        || (!preedit.isEmpty() && layout->preeditAreaPosition() != at + added))
        return;
    m_lineBefore.swap(m_inputLines);
    m_insertion = true;
    m_changedAt = at;
    m_changedTo = at + added + int(preedit.size());
    m_shift = added + int(preedit.size()) - int(m_takenPreedit.size());
}

// The viewport's y of the bottom of the block with that number, when it is on screen and the
// blocks from first to it have together as many lines as before the change; -1 otherwise.
int TextBoxEdit::unmovedBottom(int first, int last, int linesBefore)
{
    if (linesBefore < 0 || document()->blockCount() != m_blocks) return -1;
    const int bottom = viewport()->height();
    QTextBlock b = firstVisibleBlock();
    if (!b.isValid() || b.blockNumber() > first) return -1;
    QPointF offset = contentOffset();
    int lines = 0;
    for (; b.isValid() && offset.y() <= bottom; b = b.next()) {
        const QRectF r = blockBoundingRect(b).translated(offset); // lays the block out
        offset.ry() += r.height();
        if (b.blockNumber() < first) continue;
        lines += b.layout() ? b.layout()->lineCount() : 0;
        if (b.blockNumber() == last) return lines == linesBefore ? int(std::ceil(r.bottom())) : -1;
    }
    return -1;
}

void TextBoxEdit::repaintContents(const QRectF& rect)
{
    // While the document reports a change, the layout asks for the whole document to be
    // repainted (a billion pixels from the top) or for the changed paragraph, however long.
    // Nothing above the display line before the change's first one has changed: the request
    // starts there. Any other request (the caret, a selection) goes to Qt's own handler.
    const int from = m_changedFrom;
    if (from >= 0 && rect.isValid()) {
        const QRect shown = viewport()->rect();
        QRect r = rect.height() >= 1e8
                      ? shown
                      : rect.adjusted(-1, -1, 1, 1).translated(contentOffset()).toAlignedRect() & shown;
        if (rect.height() >= 1e8) {
            const int below = unmovedBottom(m_firstChanged, m_lastChanged, m_linesBefore);
            if (below >= 0) r.setBottom(std::min(r.bottom(), below + 1));
        }
        const auto [above, line] = linesAt(from);
        if (r.top() <= line && r.bottom() >= line) {
            if (const auto rows = insertionRows()) {
                r.setTop(std::max(r.top(), rows->first));
                r.setBottom(std::min(r.bottom(), rows->second));
            } else {
                r.setTop(std::max(r.top(), above));
            }
            if (r.isEmpty()) return;
            viewport()->update(r);
            emit updateRequest(r, 0);
            return;
        }
    }
    if (!QMetaObject::invokeMethod(this, "_q_repaintContents", Qt::DirectConnection, Q_ARG(QRectF, rect)))
        viewport()->update();
}

namespace {
// Characters that turn a line's order or its paragraph's way: right-to-left letters, Arabic numbers,
// direction controls.
bool turnsLines(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI: return true;
    default: return false;
    }
}

// Whether every character of the paragraph lies left to right on its line, in the order it is
// stored, before and after text went in at [from, to) in place of taken: none turns lines, and a
// left-to-right letter outside the new text sets the paragraph's way.
bool leftToRightBeforeAndAfter(QStringView text, qsizetype from, qsizetype to, QStringView taken)
{
    bool strongLeft = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (turnsLines(c)) return false;
        if (QChar::direction(c) == QChar::DirL && (i < from || i >= to)) strongLeft = true;
    }
    for (const char32_t c : taken.toUcs4())
        if (turnsLines(c)) return false;
    return strongLeft;
}
} // namespace

// After text went into one paragraph: the viewport's rows from the first of its display lines the
// insertion changed to the last. A line counts as unchanged when it holds the same characters as
// before, a character away from the new text on either side (shaping looks at neighbours), at the
// same height; then it is drawn as before. None when that cannot be told.
std::optional<std::pair<int, int>> TextBoxEdit::insertionRows()
{
    if (!m_insertion || document()->blockCount() != m_blocks) return std::nullopt;
    const QTextBlock block = document()->findBlockByNumber(m_firstChanged);
    if (!block.isValid()) return std::nullopt;
    // The block's place on screen first: asking for its rectangle has a document layout of the
    // caller's lay it out its own way, and the lines compared below must be the ones drawn.
    // Blocks' bounding rectangles each start at 0: their tops add up from the first one shown.
    const int bottom = viewport()->height();
    QPointF offset = contentOffset();
    std::optional<qreal> top;
    for (QTextBlock b = firstVisibleBlock(); b.isValid() && offset.y() <= bottom; b = b.next()) {
        const QRectF r = blockBoundingRect(b).translated(offset);
        if (b == block) {
            top = r.top();
            break;
        }
        offset.ry() += r.height();
    }
    const QTextLayout* layout = block.layout();
    if (!top || !layout || layout->lineCount() != int(m_lineBefore.size())) return std::nullopt;
    // The text the lines hold: the block's, with the preedit where the layout shows it.
    QString text = block.text();
    const QString preedit = layout->preeditAreaText();
    if (!preedit.isEmpty()) {
        if (layout->preeditAreaPosition() < 0 || layout->preeditAreaPosition() > text.size()) return std::nullopt;
        text.insert(layout->preeditAreaPosition(), preedit);
    }
    const int from = m_changedAt;
    const int to = m_changedTo;
    if (from < 0 || to > text.size() || !leftToRightBeforeAndAfter(text, from, to, m_takenPreedit)) return std::nullopt;
    int firstChanged = -1, lastChanged = -1;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const LineBefore& was = m_lineBefore[size_t(i)];
        const int start = line.textStart();
        const bool same = line.textLength() == was.length && line.y() == was.y && line.height() == was.height
                          && ((start + line.textLength() < from && start == was.start)
                              || (start > to && start - m_shift == was.start));
        if (same) continue;
        if (firstChanged < 0) firstChanged = i;
        lastChanged = i;
    }
    if (firstChanged < 0) return std::nullopt;
    const QTextLine last = layout->lineAt(lastChanged);
    return std::pair{std::clamp(int(std::floor(*top + layout->lineAt(firstChanged).y())) - 1, 0, bottom),
                     std::clamp(int(std::ceil(*top + last.y() + last.height())) + 1, 0, bottom)};
}

std::pair<int, int> TextBoxEdit::linesAt(int position)
{
    const int bottom = viewport()->height();
    const QTextBlock target = document()->findBlock(position);
    QTextBlock b = firstVisibleBlock();
    if (!target.isValid() || !b.isValid() || target.blockNumber() < b.blockNumber()) return {0, 0};
    // Blocks' bounding rectangles each start at 0: their tops add up from the first one shown.
    QPointF offset = contentOffset();
    qreal lastLineTop = 0; // of the block before, when shown
    bool before = false;
    for (;; b = b.next()) {
        if (!b.isValid() || offset.y() > bottom) return {bottom, bottom};
        const QRectF r = blockBoundingRect(b).translated(offset);
        const QTextLayout* layout = b.layout();
        if (b == target) {
            const QTextLine line = layout ? layout->lineForTextPosition(position - b.position()) : QTextLine();
            const int n = line.isValid() ? line.lineNumber() : 0;
            const qreal y = r.top() + (line.isValid() ? line.y() : 0);
            // The line above, whose end a change can pull down or push up; none off the top.
            qreal above = n > 0 ? r.top() + layout->lineAt(n - 1).y() : before ? lastLineTop : 0;
            above = std::max<qreal>(above, 0);
            return {std::clamp(int(std::floor(above)) - 1, 0, bottom), std::clamp(int(std::floor(y)), 0, bottom)};
        }
        before = layout && layout->lineCount() > 0;
        if (before) lastLineTop = r.top() + layout->lineAt(layout->lineCount() - 1).y();
        offset.ry() += r.height();
    }
}

QMimeData* TextBoxEdit::createMimeDataFromSelection() const
{
    QString text = TextBox(const_cast<TextBoxEdit*>(this)).selText();
    // As the clipboard has it here: LF breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* mime = new QMimeData;
    mime->setText(text);
    return mime;
}

void TextBoxEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText()) return;
    TextBox(this).setSelText(source->text());
    ensureCursorVisible();
}

void TextBoxEdit::dropEvent(QDropEvent* e)
{
    // One step that may take the dragged text away far from where it lands; the text comes in
    // through insertFromMimeData, which sets its breaks itself.
    TextBox(this).asOwnStep([&] { QPlainTextEdit::dropEvent(e); });
}

namespace {

// The pieces of one line from first to last, their text joined as the line holds it.
struct Stretch {
    QTextBlock first;
    QTextBlock last;
    QString text;
    // Where each block of the stretch begins in text.
    std::vector<int> starts;

    Stretch(const QTextBlock& from, const QTextBlock& to) : first(from), last(to)
    {
        for (QTextBlock b = first;; b = b.next()) {
            starts.push_back(int(text.size()));
            text += b.text();
            if (b == last) break;
        }
    }
    int toIndex(int position) const
    {
        int i = 0;
        for (QTextBlock b = first;; b = b.next(), ++i) {
            if (b == last || position < b.position() + b.length()) return starts[size_t(i)] + position - b.position();
        }
    }
    // The position of index; at a border, the end of the piece before it (late false) or the
    // start of the piece after it (late true).
    int toPosition(int index, bool late) const
    {
        int i = 0;
        for (QTextBlock b = first;; b = b.next(), ++i) {
            const int end = starts[size_t(i)] + b.length() - 1;
            if (b == last || index < end || (index == end && !late)) return b.position() + index - starts[size_t(i)];
        }
    }
};

// A scan of the text from an index in a direction, as Qt moves a cursor over words: the index it
// stops at.
using Scan = std::function<int(const QString& text, int index)>;

// Surely neither white space nor a word separator to Qt, so that a run of words goes on over it.
bool plainWordChar(QChar c)
{
    if (c.unicode() < 0x80) return c.isLetterOrNumber();
    if (c.isSpace()) return false;
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned: return false;
    default: return true;
    }
}

bool plainWordPiece(const QTextBlock& b)
{
    const QString text = b.text();
    return std::all_of(text.begin(), text.end(), plainWordChar);
}

// Where scan, run forward from position in block, stops on the whole line. It runs on two pieces
// at a time; a scan that reaches their end goes on from the character before it, which is where
// it would be in the middle of a longer text, and passes over pieces it surely would (a word of
// Qt's kind can be the whole line of Chinese without a space).
int scanOn(QTextBlock block, int position, const Scan& scan)
{
    for (;;) {
        const QTextBlock last = PieceMap::isPieceBreak(block.next()) ? block.next() : block;
        const Stretch s(block, last);
        const int at = scan(s.text, s.toIndex(position));
        if (at < int(s.text.size()) || last == block) return s.toPosition(at, false);
        block = last;
        if (plainWordChar(s.text.back()))
            while (PieceMap::isPieceBreak(block.next()) && PieceMap::isPieceBreak(block.next().next())
                   && plainWordPiece(block.next()))
                block = block.next();
        position = block.position() + block.length() - 2;
    }
}

// The same backward: where scan, run back from position in block, stops on the whole line.
int scanBack(QTextBlock block, int position, const Scan& scan)
{
    for (;;) {
        const QTextBlock first = PieceMap::isPieceBreak(block) ? block.previous() : block;
        const Stretch s(first, block);
        const int at = scan(s.text, s.toIndex(position));
        if (at > 0 || first == block) return s.toPosition(at, true);
        block = first;
        if (plainWordChar(s.text.front()))
            while (PieceMap::isPieceBreak(block) && PieceMap::isPieceBreak(block.previous())
                   && plainWordPiece(block.previous()))
                block = block.previous();
        position = block.position() + 1;
    }
}

int nextWord(const QString& text, int index)
{
    const QTextLayout layout(text);
    return layout.nextCursorPosition(index, QTextLayout::SkipWords);
}

int previousWord(const QString& text, int index)
{
    const QTextLayout layout(text);
    return layout.previousCursorPosition(index, QTextLayout::SkipWords);
}

// A cursor on text moved by op from index.
int movedInText(const QString& text, int index, QTextCursor::MoveOperation op)
{
    QTextDocument scratch;
    scratch.setPlainText(text);
    QTextCursor c(&scratch);
    c.setPosition(index);
    c.movePosition(op);
    return c.position();
}

// The word under position as the line held in one block has it: start and end positions.
std::pair<int, int> wordOnTheLine(const QTextBlock& block, int position)
{
    const QTextBlock first = PieceMap::isPieceBreak(block) ? block.previous() : block;
    const QTextBlock last = PieceMap::isPieceBreak(block.next()) ? block.next() : block;
    const Stretch s(first, last);
    QTextDocument scratch;
    scratch.setPlainText(s.text);
    QTextCursor m(&scratch);
    m.setPosition(s.toIndex(position));
    m.select(QTextCursor::WordUnderCursor);
    int from = s.toPosition(m.selectionStart(), true);
    int to = s.toPosition(m.selectionEnd(), false);
    // A word that reaches an end of the pieces looked at goes on as far as its run does.
    if (m.selectionEnd() == int(s.text.size()) && PieceMap::isPieceBreak(last.next()))
        to = scanOn(last, last.position() + last.length() - 2,
                    [](const QString& text, int index) { return movedInText(text, index, QTextCursor::EndOfWord); });
    if (m.selectionStart() == 0 && m.hasSelection() && PieceMap::isPieceBreak(first))
        from = scanBack(first, first.position() + 1, [](const QString& text, int index) {
            return movedInText(text, index, QTextCursor::StartOfWord);
        });
    return {from, to};
}

} // namespace

// Word moves and word deletions look across breaks between pieces, so that a word ends where it
// does on the line; true when the key was one of them and was done here.
bool TextBoxEdit::wordKey(QKeyEvent* e)
{
    using QK = QKeySequence;
    QTextCursor c = textCursor();
    const bool deleting = e->matches(QK::DeleteEndOfWord) || e->matches(QK::DeleteStartOfWord);
    const bool forward =
        e->matches(QK::MoveToNextWord) || e->matches(QK::SelectNextWord) || e->matches(QK::DeleteEndOfWord);
    const bool back =
        e->matches(QK::MoveToPreviousWord) || e->matches(QK::SelectPreviousWord) || e->matches(QK::DeleteStartOfWord);
    if (!forward && !back) return false;
    if (deleting && (isReadOnly() || c.hasSelection())) return false;
    // Only where the line goes on across a break in the move's direction does it differ.
    if (forward ? !PieceMap::isPieceBreak(c.block().next()) : !PieceMap::isPieceBreak(c.block())) return false;
    const bool keep = deleting || e->matches(QK::SelectNextWord) || e->matches(QK::SelectPreviousWord);
    const int to =
        forward ? scanOn(c.block(), c.position(), nextWord) : scanBack(c.block(), c.position(), previousWord);
    c.setPosition(to, keep ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    if (deleting) c.removeSelectedText();
    setTextCursor(c);
    ensureCursorVisible();
    e->accept();
    return true;
}

void TextBoxEdit::keyPressEvent(QKeyEvent* e)
{
    handleKey(e);
    keepCaretInView();
}

// Qt's editor scrolls by whole lines and takes a paragraph's first line to start at the paragraph's
// top; a page's spacing puts room above it, so the caret's line Qt scrolled to may still be cut off
// at the foot of the box. Scrolled on by lines until it shows whole.
void TextBoxEdit::keepCaretInView()
{
    QScrollBar* bar = verticalScrollBar();
    const int bottom = viewport()->height();
    for (int i = 0; i < 8; ++i) {
        const QRect caret = cursorRect();
        if (caret.top() >= bottom || caret.bottom() < bottom || caret.top() <= 0 || bar->value() >= bar->maximum())
            return;
        bar->setValue(bar->value() + 1);
    }
}

void TextBoxEdit::handleKey(QKeyEvent* e)
{
    if (wordKey(e)) return;
    // An arrow key passes over one character, never over a break between pieces alone.
    const bool select = e->matches(QKeySequence::SelectNextChar) || e->matches(QKeySequence::SelectPreviousChar);
    const bool right = e->matches(QKeySequence::MoveToNextChar) || e->matches(QKeySequence::SelectNextChar);
    if (right || select || e->matches(QKeySequence::MoveToPreviousChar)) {
        const int before = textCursor().position();
        QPlainTextEdit::keyPressEvent(e);
        QTextCursor c = textCursor();
        const QTextBlock b = c.block();
        const bool onlyTheBreak =
            right ? PieceMap::isPieceBreak(b) && c.position() == b.position() && before == b.position() - 1
                  : PieceMap::isPieceBreak(b.next()) && c.position() == b.position() + b.length() - 1
                        && before == b.next().position();
        if (onlyTheBreak) {
            c.movePosition(right ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter,
                           select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
            setTextCursor(c);
        }
        return;
    }
    const bool back =
        e->matches(QKeySequence::Backspace) || (e->key() == Qt::Key_Backspace && e->modifiers() == Qt::NoModifier);
    const bool del = e->matches(QKeySequence::Delete);
    QTextCursor c = textCursor();
    // In an empty block the editor's Enter first resets the block's format, and only adds a break
    // when that changed nothing: at an empty piece it would turn the break before it into a line
    // break instead. A plain break, as Enter gives everywhere else.
    if (e->matches(QKeySequence::InsertParagraphSeparator) && !isReadOnly()) {
        c.insertBlock();
        setTextCursor(c);
        ensureCursorVisible();
        e->accept();
        return;
    }
    if ((back || del) && !c.hasSelection() && !isReadOnly() && deleteOverPieceBreak(c, back)) {
        setTextCursor(c);
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void TextBoxEdit::inputMethodEvent(QInputMethodEvent* e)
{
    // The caret's paragraph's lines as they are, for the repaint of what the event changes: only
    // for a commit and preedit at the caret, nothing selected or replaced around it.
    const QTextCursor c = textCursor();
    const QTextBlock block = c.block();
    const QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
    const auto& attributes = e->attributes();
    m_inputPending =
        m_fromChange && layout && layout->lineCount() > 0 && !c.hasSelection() && e->replacementStart() == 0
        && e->replacementLength() == 0
        && std::none_of(attributes.begin(), attributes.end(),
                        [](const QInputMethodEvent::Attribute& a) { return a.type == QInputMethodEvent::Selection; })
        && (layout->preeditAreaText().isEmpty() || layout->preeditAreaPosition() == c.position() - block.position());
    if (m_inputPending) {
        noteLines(layout, m_inputLines);
        m_inputBlock = block.blockNumber();
        m_inputLength = block.length();
        m_takenPreedit = layout->preeditAreaText();
        m_inputPreedit = e->preeditString();
    }
    handleInputMethodEvent(e);
    m_inputPending = false;
    keepCaretInView();
}

void TextBoxEdit::handleInputMethodEvent(QInputMethodEvent* e)
{
#ifdef NDEBUG
    QPlainTextEdit::inputMethodEvent(e);
#else
    // Debug builds read the text back after each input-method event. What one can do is known:
    // take the selection away, and put the commit in its place. A break between pieces taken
    // for a line break, or one lost, shows here at once.
    const QString commit = e->commitString();
    // Frame marks and the text box's stand-ins for them read back as other characters.
    const bool known = e->replacementStart() == 0 && e->replacementLength() == 0
                       && std::none_of(commit.begin(), commit.end(),
                                       [](QChar c) { return c.unicode() >= 0xFDD0 && c.unicode() <= 0xFDD4; });
    const TextBox box(this);
    const QString before = known ? box.text() : QString();
    const qint64 start = box.selStart();
    const qint64 length = box.selLength();
    QPlainTextEdit::inputMethodEvent(e);
    if (!known) return;
    QString typed = commit;
    typed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    typed.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    typed.replace(QChar(TextBox::kBreak), QLatin1Char('\n'));
    typed.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QString after = box.text();
    if (after != before && after != QString(before).replace(start, length, typed)
        && after != QString(before).replace(start, length, QString()))
        qFatal("An input-method event changed the text beyond its commit at %lld (%lld selected): %lld "
               "characters before, %lld after",
               start, length, qint64(before.size()), qint64(after.size()));
#endif
}

// Backspace at the start of a piece, or Delete at the end of one, would only take away the break
// between the pieces, which is no character of the text: they take the character beyond it (a
// line break whole), as in the text itself.
bool TextBoxEdit::deleteOverPieceBreak(QTextCursor& c, bool back)
{
    const QTextBlock block = c.block();
    if (back ? c.position() != block.position() || !PieceMap::isPieceBreak(block)
             : c.position() != block.position() + block.length() - 1 || !PieceMap::isPieceBreak(block.next()))
        return false;
    const TextBox box(this);
    const qint64 at = box.toOffset(c.position());
    if (back ? at == 0 : at >= box.length()) return true;
    const QString two = back ? box.mid(std::max<qint64>(0, at - 2), std::min<qint64>(2, at)) : box.mid(at, 2);
    const bool pair = two.size() == 2
                      && (two == QLatin1String("\r\n") || (two.at(0).isHighSurrogate() && two.at(1).isLowSurrogate()));
    const qint64 n = pair ? 2 : 1;
    c.setPosition(box.toPosition(back ? at - n : at));
    c.setPosition(box.toPosition(back ? at : at + n), QTextCursor::KeepAnchor);
    c.removeSelectedText();
    return true;
}

void TextBoxEdit::paintEvent(QPaintEvent* e)
{
    QPlainTextEdit::paintEvent(e);
    // A small mark after the last display line of a piece the line goes on after, so that the
    // short line there is not taken for a line break.
    QPainter painter(viewport());
    QColor mark = palette().color(QPalette::Text);
    mark.setAlpha(110);
    painter.setPen(mark);
    // Each block's bounding rectangle starts at 0: their tops add up from the first one shown.
    QPointF offset = contentOffset();
    const int bottom = viewport()->height();
    for (QTextBlock b = firstVisibleBlock(); b.isValid(); b = b.next()) {
        const QRectF r = blockBoundingRect(b).translated(offset);
        offset.ry() += r.height();
        if (r.top() > bottom) break;
        if (!PieceMap::isPieceBreak(b.next())) continue;
        const QTextLayout* layout = b.layout();
        if (!layout || layout->lineCount() == 0) continue;
        const QTextLine line = layout->lineAt(layout->lineCount() - 1);
        const qreal x = r.left() + line.x() + line.naturalTextWidth() + 2;
        const qreal h = line.height();
        const qreal y = r.top() + line.y() + h / 2;
        const qreal s = h / 4;
        // A bent arrow: the line goes on below.
        painter.drawLine(QPointF(x + s, y - s), QPointF(x + s, y));
        painter.drawLine(QPointF(x + s, y), QPointF(x, y));
        painter.drawLine(QPointF(x, y), QPointF(x + s / 2, y - s / 2));
        painter.drawLine(QPointF(x, y), QPointF(x + s / 2, y + s / 2));
    }
}

// A double click selects the word under the mouse; one that goes on across a break between
// pieces is selected whole.
void TextBoxEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    QPlainTextEdit::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton) return;
    m_doubleClick.start();
    m_doubleClickAt = e->position().toPoint();
    QTextCursor c = textCursor();
    if (!c.hasSelection()) return;
    const QTextBlock first = document()->findBlock(c.selectionStart());
    const QTextBlock last = document()->findBlock(c.selectionEnd());
    const bool touches =
        (c.selectionStart() == first.position() && PieceMap::isPieceBreak(first))
        || (c.selectionEnd() == last.position() + last.length() - 1 && PieceMap::isPieceBreak(last.next()));
    if (!touches) return;
    const auto [from, to] = wordOnTheLine(first, c.selectionStart());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

// A third click selects the line with its break, as the editor does with a block; a line in
// pieces is selected whole.
void TextBoxEdit::mousePressEvent(QMouseEvent* e)
{
    const bool triple =
        e->button() == Qt::LeftButton && m_doubleClick.isValid()
        && m_doubleClick.elapsed() < QApplication::doubleClickInterval()
        && (e->position().toPoint() - m_doubleClickAt).manhattanLength() < QApplication::startDragDistance();
    m_doubleClick.invalidate();
    const QTextBlock clicked = triple ? cursorForPosition(e->position().toPoint()).block() : QTextBlock();
    if (!triple || (!PieceMap::isPieceBreak(clicked) && !PieceMap::isPieceBreak(clicked.next()))) {
        QPlainTextEdit::mousePressEvent(e);
        return;
    }
    QTextBlock first = clicked;
    while (PieceMap::isPieceBreak(first)) first = first.previous();
    QTextBlock last = clicked;
    while (PieceMap::isPieceBreak(last.next())) last = last.next();
    QTextCursor c = textCursor();
    c.setPosition(first.position());
    c.setPosition(last.position() + last.length() - (last.next().isValid() ? 0 : 1), QTextCursor::KeepAnchor);
    setTextCursor(c);
    e->accept();
}
