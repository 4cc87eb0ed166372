#pragma once
// The plain-text editor's document layout with a page look's spacing: lines a multiple of the
// font's height apart, space between paragraphs, and a first-line indent drawn by the page. Qt's
// plain-text layout ignores block formats, so the look is drawn here and the document carries no
// format, character or undo step of it. The blocks that show one long line (see textbox/textbox.h)
// go on as one paragraph: no space and no indent between them. With no spacing set it draws as Qt's own.
#include <QPlainTextDocumentLayout>

class PageLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit PageLayout(QTextDocument* document);

    // lineFactor: 1 is Qt's own line height; paragraphLines and indentChars in the font's line
    // height and 汉字 width.
    void setSpacing(double lineFactor, double paragraphLines, int indentChars, const QFont& font);
    bool isPlain() const { return m_factor == 1.0 && m_paragraph == 0 && m_indent == 0; }

    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Lays the block out with the spacing; true when its number of lines changed.
    bool layOut(const QTextBlock& block) const;
    // Whether the block's lines stand where this layout puts them (Qt's own may have laid it out).
    bool isLaidOut(const QTextBlock& block) const;
    // The first line's top and left for the block, whose first line is lineHeight tall.
    QPointF firstLineAt(const QTextBlock& block, qreal lineHeight) const;

    double m_factor = 1.0;
    qreal m_paragraph = 0; // in lines
    qreal m_indent = 0;    // in pixels
    // The blocks when the last change was laid out; -1 before the first.
    int m_blockCount = -1;
    // The height of the block a change starts in, as it was before the change; -1 when unknown.
    qreal m_heightBefore = -1;
    int m_heightBlock = -1;
};
