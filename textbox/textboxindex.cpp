#include "textbox/textboxindex.h"

#include "textbox/textboxedit.h"

#include <QPlainTextEdit>

namespace {
const QLatin1String kName("qh_TextBoxIndex");
}

TextBoxIndex::TextBoxIndex(QPlainTextEdit* edit)
    : QObject(edit), m_edit(edit), m_pieces(m_origin, qobject_cast<TextBoxEdit*>(edit) != nullptr),
      // On the window's editor, the blocks still to lay out are laid out a few at a time while
      // the author does nothing, so that the caret status at the end of a long text is at hand.
      m_layout(
          edit, [this] { return document(); }, m_pieces.on())
{
    setObjectName(kName);
    attach();
}

TextBoxIndex* TextBoxIndex::of(QPlainTextEdit* edit)
{
    if (!edit) return nullptr;
    for (QObject* child : edit->children()) {
        if (child->objectName() == kName)
            if (auto* index = dynamic_cast<TextBoxIndex*>(child)) return index;
    }
    return new TextBoxIndex(edit);
}

void TextBoxIndex::attach()
{
    if (m_doc) disconnect(m_doc, nullptr, this, nullptr);
    m_doc = m_edit->document();
    m_blocks = m_doc->blockCount();
    connect(m_doc, &QTextDocument::contentsChange, this, &TextBoxIndex::contentsChange);
    connect(m_doc, &QTextDocument::undoCommandAdded, this, [this] { m_origin.stepAdded(); });
    m_pieces.reset(m_doc);
    m_raw.reset();
    m_layout.reset(m_blocks);
}

void TextBoxIndex::contentsChange(int pos, int removed, int added)
{
    m_raw.noteChange(m_doc, pos, removed, added);
    const int count = m_doc->blockCount();
    const int diff = count - m_blocks;
    m_blocks = count;
    m_pieces.changed(m_doc, pos, removed, added, diff);
    m_layout.changed(m_doc, pos, removed, added, diff);
}
