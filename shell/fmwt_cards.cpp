#include "shell/fmwt.h"

#include "book/search.h"
#include "book/searchpanel.h"
#include "cards/carddesk.h"
#include "cards/cardpanel.h"
#include "cards/mentions.h"
#include "editor/manuscript.h"
#include "editor/marks.h"
#include "shell/fmwt_controllers.h"
#include "toolkit/piecemap.h"
#include "works/treecommands.h"

#include <QAction>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>

#include <optional>

namespace {
// Around a place of the text: the characters of its line within reach of a name, across the breaks
// between the pieces of a long line, and where the place falls in them.
struct NearText {
    QString text;
    qsizetype at = 0;
};

NearText textAround(const QTextCursor& cursor, qsizetype reach)
{
    const QTextBlock block = cursor.block();
    NearText near{block.text(), cursor.positionInBlock()};
    // The pieces of one long line are blocks of their own: a name may run across their border.
    for (QTextBlock b = block; PieceMap::isPieceBreak(b) && near.at < reach;) {
        b = b.previous();
        const QString t = b.text();
        near.text.prepend(t);
        near.at += t.size();
    }
    for (QTextBlock b = block.next(); PieceMap::isPieceBreak(b) && near.text.size() - near.at < reach; b = b.next())
        near.text.append(b.text());
    return near;
}

// A dotted underline in the kind's colour: the text itself keeps its colour.
QTextCharFormat markFormat(const QString& kind)
{
    static const QHash<QString, QColor> known = {{QStringLiteral("人物"), QColor(0x2f, 0x6f, 0xd0)},
                                                 {QStringLiteral("地点"), QColor(0x2e, 0x9a, 0x4f)},
                                                 {QStringLiteral("物品"), QColor(0xd0, 0x80, 0x20)},
                                                 {QStringLiteral("势力"), QColor(0x9a, 0x3f, 0xc0)}};
    QTextCharFormat f;
    f.setUnderlineStyle(QTextCharFormat::DotLine);
    // Other kinds take a hue of their own name, the same every run.
    f.setUnderlineColor(known.value(kind, QColor::fromHsv(int(qHash(kind, 7) % 360), 160, 190)));
    return f;
}

// Ctrl+click on the cards' names in the text, and their tooltip while the marks are off (the mark
// layer tells it while they are on).
class CardNameWatcher : public QObject {
public:
    CardNameWatcher(QPlainTextEdit* edit, CardDesk* desk, QAction* marksOn, std::function<void(int)> open,
                    QObject* parent)
        : QObject(parent), m_edit(edit), m_desk(desk), m_marksOn(marksOn), m_open(std::move(open))
    {
        edit->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only these two events touch the editor: the viewport also hears of the editor's own end.
        if (event->type() != QEvent::ToolTip && event->type() != QEvent::MouseButtonPress) return false;
        if (watched != m_edit->viewport() || m_desk->cards().isEmpty()) return false;
        if (event->type() == QEvent::ToolTip && !m_marksOn->isChecked()) {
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

private:
    std::optional<int> cardAt(const QPoint& pos) const
    {
        const QTextCursor cursor = m_edit->cursorForPosition(pos);
        // The cursor falls between two characters: the one under the pointer is before it when the
        // pointer is left of the caret's place.
        const bool before = pos.x() < m_edit->cursorRect(cursor).x();
        const bool rightToLeft = cursor.block().textDirection() == Qt::RightToLeft;
        NearText near = textAround(cursor, 64);
        qsizetype at = near.at - ((before != rightToLeft) ? 1 : 0);
        if (at < 0 || at >= near.text.size()) return std::nullopt;
        return m_desk->cardAt(near.text, at);
    }

    QPlainTextEdit* m_edit;
    CardDesk* m_desk;
    QAction* m_marksOn;
    std::function<void(int)> m_open;
};
} // namespace

// Setting cards: the card panel, new cards, names in the text, and the offer after a card's
// rename; the logic lives in cards/.
void Fmwt::wireCards()
{
    Controllers& c = *m_controllers;
    CardDesk* desk = c.cards;
    CardPanel* panel = c.cardPanel;
    Manuscript* card = c.cardManuscript;
    BookMentions* scan = c.bookMentions;
    Manuscript* manuscript = c.manuscript;
    addDockWidget(Qt::RightDockWidgetArea, panel);
    panel->hide();
    QAction* panelAction = action(QStringLiteral("mCardPanel"));
    connect(panel, &QDockWidget::visibilityChanged, this, [this, panel, panelAction](bool) {
        panelAction->setChecked(panel->isVisible());
        if (panel->isVisible()) m_controllers->cardFacts->start(0);
    });
    setCommand(Command::CardPanel, [panel, panelAction] { panel->setVisible(panelAction->isChecked()); });
    // Names and aliases marked quietly through the one mark layer (made with the checks' wiring,
    // which also shows the marks' tips), asked again only for the paragraphs a change touched.
    MarkLayer* marks = c.marks;
    QAction* marksOn = action(QStringLiteral("mCardMarks"));
    marks->addSource([desk, marksOn](QStringView text) {
        QList<TextMark> out;
        if (!marksOn->isChecked()) return out;
        for (const NameHit& h : desk->index().find(text)) {
            const QString& kind = desk->cards()[h.card].kind;
            out.append({h.start, h.length, markFormat(kind), desk->tooltip(h.card), h.card});
        }
        return out;
    });
    connect(desk, &CardDesk::namesChanged, marks, &MarkLayer::refresh);
    setCommand(Command::CardMarks, [marks] { marks->refresh(); });

    // The chapter's cards and near names.
    c.cardFacts->setObjectName(QStringLiteral("CardFactsTimer"));
    c.cardFacts->setSingleShot(true);
    c.cardFacts->setInterval(400);
    connect(c.cardFacts, &QTimer::timeout, this, [this, desk, panel] {
        if (panel->isVisible()) panel->showFacts(desk->cards(), desk->factsOf(m_textBox.Text()));
    });
    const auto startScan = [desk, scan, panel] {
        if (panel->isVisible() && !desk->book().isEmpty()) scan->start(desk->cards(), desk->chapters());
    };
    connect(desk, &CardDesk::cardsChanged, this, [this, desk, panel, startScan] {
        panel->refreshCard(*desk);
        m_controllers->cardFacts->start(0);
        startScan();
    });
    connect(manuscript, &Manuscript::chapterLoaded, desk, [desk, this](const QString& path) {
        desk->setChapter(path);
        m_controllers->cardFacts->start(0);
    });
    connect(manuscript, &Manuscript::chapterMoved, desk,
            [desk](const QString&, const QString& path) { desk->setChapter(path); });
    connect(panel, &QDockWidget::visibilityChanged, this, [startScan, scan](bool visible) {
        if (visible && !scan->isRunning()) startScan();
    });
    connect(panel, &CardPanel::scanRequested, this, startScan);
    connect(panel, &CardPanel::stopRequested, scan, &BookMentions::stop);
    connect(scan, &BookMentions::progress, panel, &CardPanel::showProgress);
    connect(scan, &BookMentions::finished, panel, [scan, panel](bool stopped) {
        panel->showScan(scan->cards(), scan->chapters(), scan->perCard());
        panel->showStopped(stopped);
    });
    connect(panel, &CardPanel::cardChosen, this, [this](int index) { openCard(index); });
    connect(panel, &CardPanel::chapterChosen, this, [this](const QString& path) { showPlace(path, 0, 0, 0); });

    // The card's own text, saved as chapters are.
    connect(panel->cardText(), &QPlainTextEdit::textChanged, card, &Manuscript::changed);
    connect(panel->cardTimer(), &QTimer::timeout, card, &Manuscript::tick);
    connect(card, &Manuscript::notice, this, [this](const QString& text) { statusBar()->showMessage(text, 10000); });
    // Its aliases may have changed.
    connect(card, &Manuscript::chapterWritten, desk, [desk] { desk->reload(); });
    connect(c.cardSide, &SideEditor::showing, panel,
            [desk, panel](const QString& path, bool mirrored) { panel->showCardFile(*desk, path, mirrored); });

    new CardNameWatcher(
        m_text1, desk, marksOn, [this](int index) { openCard(index); }, this);

    setCommand(Command::NewCard, [this, desk, manuscript] {
        desk->setChapter(manuscript->path());
        const auto path = desk->newCard(m_textBox.SelText());
        if (!path) return;
        const int index = desk->cardOfPath(*path);
        if (index < 0) return;
        openCard(index);
        // A new card is empty: the author goes on writing in it.
        m_controllers->cardPanel->cardText()->setFocus();
    });

    // A card renamed in the tree: the text keeps the old name until the author says otherwise.
    connect(c.treeCommands, &TreeCommands::entryRenamed, this,
            [this, desk](const QString& oldPath, const QString& newPath, bool isChapter) {
                if (!isChapter) {
                    // A kind or a book folder renamed: the cards' paths change.
                    desk->reload();
                    return;
                }
                const auto rename = desk->cardRenamed(oldPath, newPath);
                if (!rename) return;
                m_controllers->bookSearch->previewPlaces(
                    rename->oldName(), rename->newName(),
                    [&](SearchSummary* summary) { return rename->previewBook(m_folder, summary); }, rename->replacer());
            });
}

void Fmwt::openCard(int index)
{
    Controllers& c = *m_controllers;
    if (index < 0 || index >= c.cards->cards().size()) return;
    const Card card = c.cards->cards()[index];
    if (!c.cardSide->open(card.path)) return;
    c.cardPanel->showCard(card, c.cards->namesakeNote(index));
    c.cardPanel->selectCard(index);
    c.cardPanel->show();
    c.cardPanel->raise();
}
