#include "toolkit/textbox.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

// A block's first position in the editor is its offset minus its block number (each earlier break
// counted twice in our offsets, once in the editor's).
TextBox::TextBox(QPlainTextEdit* edit) : m_edit(edit) {}

static QString toEditorBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString TextBox::Text() const
{
    QString t = m_edit->toPlainText();
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

void TextBox::setText(const QString& text) { m_edit->setPlainText(toEditorBreaks(text)); }

qint64 TextBox::length() const
{
    const QTextDocument* doc = m_edit->document();
    return doc->characterCount() - 1 + (doc->blockCount() - 1);
}

QString TextBox::mid(qint64 start, qint64 len) const
{
    if (len <= 0) return QString();
    const int from = toPosition(start);
    const int to = toPosition(start + len);
    QTextCursor c(m_edit->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    QString t = c.selection().toPlainText();
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

qint64 TextBox::toOffset(int position) const
{
    const QTextBlock b = m_edit->document()->findBlock(position);
    return qint64(position) + (b.isValid() ? b.blockNumber() : 0);
}

int TextBox::toPosition(qint64 offset) const
{
    const QTextDocument* doc = m_edit->document();
    if (offset <= 0) return 0;
    const qint64 total = length();
    if (offset >= total) return doc->characterCount() - 1;
    // Binary search over blocks: block n starts at editor position p, offset p + n.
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

QString TextBox::SelText() const
{
    QString t = m_edit->textCursor().selectedText();
    t.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return t;
}

void TextBox::setSelStart(qint64 start)
{
    QTextCursor c = m_edit->textCursor();
    c.setPosition(toPosition(start));
    m_edit->setTextCursor(c);
}

void TextBox::setSelLength(qint64 len)
{
    QTextCursor c = m_edit->textCursor();
    const qint64 start = toOffset(c.selectionStart());
    c.setPosition(toPosition(start));
    c.setPosition(toPosition(start + qMax<qint64>(0, len)), QTextCursor::KeepAnchor);
    m_edit->setTextCursor(c);
}

void TextBox::setSelText(const QString& text)
{
    QTextCursor c = m_edit->textCursor();
    c.insertText(toEditorBreaks(text));
    m_edit->setTextCursor(c);
}

int TextBox::lineFromChar(qint64 offset) const
{
    // Placeholder: counts display lines of every block above; to be replaced by running sums.
    const int pos = toPosition(offset);
    const QTextDocument* doc = m_edit->document();
    const QTextBlock target = doc->findBlock(pos);
    int line = 0;
    for (QTextBlock b = doc->begin(); b.isValid() && b != target; b = b.next())
        line += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
    if (target.isValid() && target.layout() && target.layout()->lineCount() > 0) {
        const QTextLine l = target.layout()->lineForTextPosition(pos - target.position());
        if (l.isValid()) line += l.lineNumber();
    }
    return line;
}

qint64 TextBox::lineIndex(int line) const
{
    const QTextDocument* doc = m_edit->document();
    int seen = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const int n = b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
        if (line < seen + n) {
            int start = b.position();
            if (b.layout() && b.layout()->lineCount() > 0)
                start += b.layout()->lineAt(line - seen).textStart();
            return toOffset(start);
        }
        seen += n;
    }
    return length();
}
