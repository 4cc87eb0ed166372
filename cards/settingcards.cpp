/*
 * Connects the setting cards to the main editor and the card panel. The constructor builds the
 * card desk, the panel, a second manuscript for the card shown in the panel with its own recovery
 * copy, the side editor and the book scan, then wires them: desk changes refresh the panel, the
 * facts and the scan; scan progress and results go to the panel; the panel's choices open cards or
 * chapters. Names are marked through a source on the shared mark layer, guarded by a shared
 * pointer that the destructor clears.
 */
#include "cards/settingcards.h"

#include "book/searchpanel.h"
#include "cards/carddesk.h"
#include "cards/cardlinks.h"
#include "cards/cardpanel.h"
#include "cards/mentions.h"
#include "editor/manuscript.h"
#include "editor/marks.h"
#include "editor/recovery.h"
#include "editor/sideeditor.h"

#include <QPlainTextEdit>
#include <QTimer>

SettingCards::SettingCards(AppFolder folder, Prompts& prompts, Manuscript* main, QPlainTextEdit* edit, MarkLayer* marks,
                           BookSearchPanel* bookSearch, std::function<bool()> marksOn, QWidget* window, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_main(main), m_box(edit), m_marks(marks), m_bookSearch(bookSearch),
      m_marksOn(std::move(marksOn)), m_desk(new CardDesk(m_folder, prompts, window, this)),
      m_panel(new CardPanel(window)),
      m_recovery(std::make_unique<RecoveryCopy>(m_folder, QStringLiteral(".recovery-card"))),
      m_card(new Manuscript(m_panel->cardText(), m_panel->cardTimer(), prompts, m_folder, window, this)),
      m_side(new SideEditor(main, edit, m_card, m_panel->cardMirror(), this)), m_scan(new BookMentions(this)),
      m_facts(new QTimer(this))
{
    // From here on m_marksOn is always callable; empty means names are always marked.
    if (!m_marksOn) m_marksOn = [] { return true; };
    m_card->setObjectName(QStringLiteral("CardManuscript"));
    m_card->setRecoveryCopy(m_recovery.get());

    // Names and aliases marked quietly through the one mark layer, asked again only for the
    // paragraphs a change touched. The layer belongs to the document and may outlive this.
    m_marks->addSource(
        [self = m_self](QStringView text) { return *self ? (*self)->marksOf(text) : QList<TextMark>(); });
    // New names make the layer ask marksOf again.
    connect(m_desk, &CardDesk::namesChanged, m_marks, &MarkLayer::refresh);
    new CardNameLinks(
        edit, m_desk, m_marksOn, [this](int index) { openCard(index); }, this);

    // The chapter's cards and near names.
    m_facts->setObjectName(QStringLiteral("CardFactsTimer"));
    // Single-shot: textChanged restarts it on each change, so facts are counted once typing has
    // paused 400 ms, while start(0) elsewhere counts them on the next turn of the event loop.
    m_facts->setSingleShot(true);
    m_facts->setInterval(400);
    connect(m_facts, &QTimer::timeout, this, &SettingCards::showFacts);
    // A scan starts on showing only if none is running, so hiding and showing the panel keeps a
    // scan under way.
    connect(m_panel, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (m_panel->isVisible()) m_facts->start(0);
        if (visible && !m_scan->isRunning()) startScan();
    });
    // start drops any scan before it, so a change mid-scan starts over with the new cards.
    connect(m_desk, &CardDesk::cardsChanged, this, [this] {
        m_panel->refreshCard(*m_desk);
        m_facts->start(0);
        startScan();
    });

    // A book's appearances.
    connect(m_panel, &CardPanel::scanRequested, this, &SettingCards::startScan);
    connect(m_panel, &CardPanel::stopRequested, m_scan, &BookMentions::stop);
    connect(m_scan, &BookMentions::progress, m_panel, &CardPanel::showProgress);
    // The scan's own copies of cards and chapters are shown, so results match what was scanned
    // even if the desk changed since.
    connect(m_scan, &BookMentions::finished, m_panel, [this](bool stopped) {
        m_panel->showScan(m_scan->cards(), m_scan->chapters(), m_scan->perCard());
        m_panel->showStopped(stopped);
    });
    connect(m_panel, &CardPanel::cardChosen, this, &SettingCards::openCard);
    connect(m_panel, &CardPanel::chapterChosen, this, &SettingCards::chapterChosen);

    // The card's own text, saved as chapters are.
    connect(m_panel->cardText(), &QPlainTextEdit::textChanged, m_card, &Manuscript::changed);
    connect(m_panel->cardTimer(), &QTimer::timeout, m_card, &Manuscript::tick);
    connect(m_card, &Manuscript::notice, this, &SettingCards::notice);
    // Its aliases may have changed.
    connect(m_card, &Manuscript::chapterWritten, m_desk, [this] { m_desk->reload(); });
    connect(m_side, &SideEditor::showing, m_panel,
            [this](const QString& path, bool mirrored) { m_panel->showCardFile(*m_desk, path, mirrored); });
}

// From now on the mark source returns an empty list.
SettingCards::~SettingCards() { *m_self = nullptr; }

QList<TextMark> SettingCards::marksOf(QStringView text) const
{
    QList<TextMark> out;
    if (!m_marksOn()) return out;
    const QColor page = m_marks->page();
    // One mark per name find keeps, the longest at each place; its format follows the card's kind
    // against the page colour, and it carries the card's index.
    for (const NameHit& h : m_desk->index().find(text)) {
        const QString& kind = m_desk->cards()[h.card].kind;
        out.append({h.start, h.length, cardMarkFormat(kind, page), m_desk->tooltip(h.card), h.card});
    }
    return out;
}

void SettingCards::refreshMarks() { m_marks->refresh(); }

void SettingCards::showFacts()
{
    if (m_panel->isVisible()) m_panel->showFacts(m_desk->cards(), m_desk->factsOf(m_box.text()));
}

void SettingCards::startScan()
{
    // Nothing is scanned while the panel is hidden or no book is open; the scan takes the desk's
    // current cards and chapters.
    if (m_panel->isVisible() && !m_desk->book().isEmpty()) m_scan->start(m_desk->cards(), m_desk->chapters());
}

void SettingCards::openCard(int index)
{
    if (index < 0 || index >= m_desk->cards().size()) return;
    const Card card = m_desk->cards()[index];
    // A file the side editor can't open leaves the panel as it was.
    if (!m_side->open(card.path)) return;
    m_panel->showCard(card, m_desk->namesakeNote(index));
    m_panel->selectCard(index);
    m_panel->show();
    m_panel->raise();
}

void SettingCards::newCard()
{
    // The desk is set to the chapter open now before the card is made.
    m_desk->setChapter(m_main->path());
    const auto path = m_desk->newCard(m_box.selText());
    // No path, or one the desk doesn't list: nothing is opened.
    if (!path) return;
    const int index = m_desk->cardOfPath(*path);
    if (index < 0) return;
    openCard(index);
    // A new card is empty: the author goes on writing in it.
    m_panel->cardText()->setFocus();
}

void SettingCards::textChanged()
{
    // Restarts the pause timer; nothing while the panel is hidden.
    if (m_panel->isVisible()) m_facts->start();
}

void SettingCards::offerRecovery()
{
    if (m_side->offerRecovery()) m_panel->show();
}

bool SettingCards::flushForExit() { return m_card->flushForExit(); }

void SettingCards::flushForEnd() { m_card->flushForEnd(); }

void SettingCards::flushAtExit() { m_card->flushAtExit(); }

void SettingCards::chapterLoaded(const QString& path)
{
    m_desk->setChapter(path);
    m_facts->start(0);
}

void SettingCards::chapterMoved(const QString&, const QString& path) { m_desk->setChapter(path); }

void SettingCards::entryRenamed(const QString& oldPath, const QString& newPath, bool isChapter)
{
    if (!isChapter) {
        // A kind or a book folder renamed: the cards' paths change.
        m_desk->reload();
        return;
    }
    // The text keeps the old name until the author says otherwise.
    const auto rename = m_desk->cardRenamed(oldPath, newPath);
    // Nothing is offered when cardRenamed gives no rename.
    if (!rename) return;
    // The book search panel gets a preview function over the whole book and the replacer to apply
    // it with.
    m_bookSearch->previewPlaces(
        rename->oldName(), rename->newName(),
        [&](SearchSummary* summary) { return rename->previewBook(m_folder, summary); }, rename->replacer());
}
