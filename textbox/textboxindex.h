#pragma once
// What a text box needs beyond the editor's document, one per editor (a child of it, shared by
// every TextBox made on it): who made each change (EditOrigin), the breaks between pieces and their
// map (Pieces), a copy of the raw text for scans (RawTextCache) and the layout kept exact
// (BackgroundLayout). It hears of each change of the document before the layout does, and hands it
// to each of them in turn; should the editor be given another document, it starts them all anew.
#include "textbox/backgroundlayout.h"
#include "textbox/editorigin.h"
#include "textbox/pieces.h"
#include "textbox/rawtextcache.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>

class TextBoxIndex : public QObject {
    Q_OBJECT
public:
    // The editor's index, made on first use.
    static TextBoxIndex* of(QPlainTextEdit* edit);

    // The editor's document, the one the parts follow.
    QTextDocument* document()
    {
        if (m_doc != m_edit->document()) attach();
        return m_doc;
    }

    EditOrigin& origin() { return m_origin; }
    // TextBox::setStepsClosed.
    bool stepsClosed() const { return m_stepsClosed; }
    void setStepsClosed(bool closed) { m_stepsClosed = closed; }
    Pieces& pieces() { return m_pieces; }
    BackgroundLayout& layout() { return m_layout; }

    // Block numbers of the blocks that follow a break between pieces, ascending.
    const std::vector<int>& pieceBlocks() { return m_pieces.blocks(document()); }
    const PieceMap& pieceMap() { return m_pieces.map(document()); }
    // The raw text without the breaks between pieces, kept until the next change.
    const QString& fileRaw()
    {
        QTextDocument* doc = document();
        return m_raw.without(doc, m_pieces.blocks(doc));
    }

private:
    explicit TextBoxIndex(QPlainTextEdit* edit);
    void attach();
    // Runs before the layout hears of the change.
    void contentsChange(int pos, int removed, int added);

    QPlainTextEdit* m_edit;
    QPointer<QTextDocument> m_doc;
    int m_blocks = 0;
    EditOrigin m_origin;
    bool m_stepsClosed = false;
    Pieces m_pieces;
    RawTextCache m_raw;
    BackgroundLayout m_layout;
};
