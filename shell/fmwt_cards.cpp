#include "shell/fmwt.h"

#include "book/search.h"
#include "book/searchpanel.h"
#include "cards/carddesk.h"
#include "cards/cardlinks.h"
#include "cards/cardpanel.h"
#include "cards/mentions.h"
#include "editor/manuscript.h"
#include "editor/marks.h"
#include "shell/fmwt_controllers.h"
#include "works/treecommands.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>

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
            out.append({h.start, h.length, cardMarkFormat(kind), desk->tooltip(h.card), h.card});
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

    new CardNameLinks(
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
