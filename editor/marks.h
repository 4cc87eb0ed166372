#pragma once
// The one layer of marks over the manuscript's text (a document takes one highlighter; a second
// would overwrite the first one's formats). Sources register a function that gives the marks of
// a paragraph's text; the layer asks them again only for the blocks a change touched. A block is
// asked about with the edges of its line around it (TextBox::lineAround), so a word across the
// border of two blocks that show one long line is still found and marked in both. Block states
// (userState) are the text box's own, which tells the blocks it made by them: the layer never sets one.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <functional>
#include <vector>

class QPlainTextEdit;
class QTextDocument;

struct TextMark {
    qsizetype start = 0; // in the text the source was given
    qsizetype length = 0;
    QTextCharFormat format;
    QString tip; // shown when the mouse rests on the mark
    int key = 0; // the source's own number for what it marked
    int source = 0;
};

// The least contrast an underline keeps against the page: what a line the reader must see needs.
inline constexpr double kMarkContrast = 3.0;

class MarkLayer : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // Marks of text (a block's text with the edges of its line around it).
    using Source = std::function<QList<TextMark>(QStringView text)>;

    explicit MarkLayer(QTextDocument* document);
    ~MarkLayer() override;
    // reach: the longest stretch one mark can span; that much of the line on either side of a block
    // is shown to the source. Returns the source's number.
    int addSource(Source source, int reach = 64);
    // Asks every source anew for every block (after its lists or options changed).
    void refresh();
    // Shows the tips of the marks under the mouse in edit (whose document this layer marks); its
    // page is the one the marks are drawn on, and they are made again when its colour changes.
    void showTipsOn(QPlainTextEdit* edit);
    // The colour of the page the marks lie on, for sources that keep their colours readable on it.
    QColor page() const;
    // The marks covering a position of the document, whole (also across the border of blocks), with start
    // and length as positions of the document.
    QList<TextMark> marksAt(int position) const;

protected:
    void highlightBlock(const QString& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The marks of text whose stretch from offset, blockLength long, is the block's own text.
    QList<TextMark> marksOf(const QString& text, qsizetype offset, int blockLength) const;
    void changed(int position, int removed, int added);

    struct Entry {
        Source source;
        int reach;
    };
    std::vector<Entry> m_sources;
    int m_reach = 0;
    QPlainTextEdit* m_tipEdit = nullptr;
    QColor m_page;
};
