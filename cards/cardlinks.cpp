#include "cards/cardlinks.h"

#include "cards/carddesk.h"
#include "editor/marks.h"
#include "textbox/textbox.h"
#include "toolkit/contrast.h"

#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolTip>

QTextCharFormat cardMarkFormat(const QString& kind, const QColor& page)
{
    static const QHash<QString, QColor> known = {{QStringLiteral("人物"), QColor(0x2f, 0x6f, 0xd0)},
                                                 {QStringLiteral("地点"), QColor(0x2e, 0x9a, 0x4f)},
                                                 {QStringLiteral("物品"), QColor(0xd0, 0x80, 0x20)},
                                                 {QStringLiteral("势力"), QColor(0x9a, 0x3f, 0xc0)}};
    QTextCharFormat f;
    f.setUnderlineStyle(QTextCharFormat::DotLine);
    // Other kinds take a hue of their own name, the same every run.
    const QColor colour = known.value(kind, QColor::fromHsv(int(qHash(kind, 7) % 360), 160, 190));
    f.setUnderlineColor(readableOn(colour, page, kMarkContrast));
    return f;
}

CardNameLinks::CardNameLinks(QPlainTextEdit* edit, CardDesk* desk, std::function<bool()> marksOn,
                             std::function<void(int)> open, QObject* parent)
    : QObject(parent), m_edit(edit), m_desk(desk), m_marksOn(std::move(marksOn)), m_open(std::move(open))
{
    edit->viewport()->installEventFilter(this);
}

bool CardNameLinks::eventFilter(QObject* watched, QEvent* event)
{
    // Only these two events touch the editor: the viewport also hears of the editor's own end.
    if (event->type() != QEvent::ToolTip && event->type() != QEvent::MouseButtonPress) return false;
    if (watched != m_edit->viewport() || m_desk->cards().isEmpty()) return false;
    if (event->type() == QEvent::ToolTip && !m_marksOn()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto card = cardAt(help->pos())) {
            QToolTip::showText(help->globalPos(), m_desk->tooltip(*card), m_edit->viewport());
            return true;
        }
        QToolTip::hideText();
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !(mouse->modifiers() & Qt::ControlModifier)) return false;
        if (const auto card = cardAt(mouse->position().toPoint())) {
            m_open(*card);
            return true;
        }
    }
    return false;
}

std::optional<int> CardNameLinks::cardAt(const QPoint& pos) const
{
    const QTextCursor cursor = m_edit->cursorForPosition(pos);
    // The cursor falls between two characters: the one under the pointer is before it when the
    // pointer is left of the caret's place.
    const bool before = pos.x() < m_edit->cursorRect(cursor).x();
    const bool rightToLeft = cursor.block().textDirection() == Qt::RightToLeft;
    // A name may run on into the blocks beside this one that show the same long line.
    const TextBox::LineAround line = TextBox::lineAround(cursor.block(), 64);
    const QString text = line.text();
    const qsizetype at = line.ownAt() + cursor.positionInBlock() - ((before != rightToLeft) ? 1 : 0);
    if (at < 0 || at >= text.size()) return std::nullopt;
    return m_desk->cardAt(text, at);
}
