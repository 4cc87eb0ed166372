/*
 * Builds the card dock as a vertical splitter of three parts and fills them from what the window
 * hands it: the shown card (title, namesake note, flags, and editable text or a read-only mirror),
 * the open chapter's mentions and near names, and the book scan's appearances and quiet cards.
 * List items carry a card index, a file path and their unflagged text in item data roles, so
 * activating an item emits cardChosen or chapterChosen, and setFlags can re-mark the mentions
 * without the facts being given again. showScan stores the cards, chapters and per-card
 * appearances, and selectCard and the spin box redraw from those stored lists alone. m_shownPath,
 * set by showCard, ties the flag label and refreshCard to the card on display.
 */
#include "cards/cardpanel.h"

#include "toolkit/scrollbody.h"
#include "toolkit/wraplabel.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// In the mention, quiet and near lists this is the index into the cards passed to showFacts or
// showScan.
constexpr int kCardRole = Qt::UserRole;
// A card's file in the mention list, used to look up flags; a chapter's file in the appearances
// list.
constexpr int kPathRole = Qt::UserRole + 1;
// A mentioned card's own text in the list, before any flag is put in front of it.
constexpr int kMentionRole = Qt::UserRole + 2;
// Put in front of a mention's text when its card's path is in m_flags, and at the start of each
// line of the flag label.
const QString kFlagMark = QStringLiteral("⚠");

// A list named for a screen reader as its label names it for the eye.
QListWidget* makeList(const char* name, const QString& accessibleName, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setAccessibleName(accessibleName);
    return list;
}

// Word-wrapped, and keeping every line in the splitter's parts.
QLabel* makeLabel(const char* name, const QString& text, QWidget* parent)
{
    auto* label = new WrapLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}
} // namespace

CardPanel::CardPanel(QWidget* parent) : QDockWidget(QStringLiteral("设定卡"), parent)
{
    setObjectName(QStringLiteral("CardPanel"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    auto* body = new QSplitter(Qt::Vertical, this);

    auto* cardPart = new QWidget(body);
    auto* cardLayout = new QVBoxLayout(cardPart);
    cardLayout->setContentsMargins(2, 2, 2, 2);
    // The title shows this hint until showCard replaces it with the card's name, kind and aliases.
    m_title = makeLabel("CardTitle", QStringLiteral("Ctrl+单击正文中的名字，在这里打开它的设定卡。"), cardPart);
    m_note = makeLabel("CardNote", QString(), cardPart);
    // Plain text, so a note that looks like markup shows as written instead of being read as rich
    // text.
    m_note->setTextFormat(Qt::PlainText);
    m_note->hide();
    m_flag = makeLabel("CardFlag", QString(), cardPart);
    m_flag->setTextFormat(Qt::PlainText);
    m_flag->setStyleSheet(QStringLiteral("color: #c02020;"));
    m_flag->hide();
    m_text = new QPlainTextEdit(cardPart);
    m_text->setObjectName(QStringLiteral("CardText"));
    m_text->setAccessibleName(QStringLiteral("设定卡内容"));
    // Disabled until showCard enables it, so nothing can be typed before a card is shown.
    m_text->setEnabled(false);
    m_mirror = new QPlainTextEdit(cardPart);
    m_mirror->setObjectName(QStringLiteral("CardMirror"));
    m_mirror->setAccessibleName(QStringLiteral("设定卡内容（在正文里打开）"));
    m_mirror->setReadOnly(true);
    m_mirror->hide();
    m_mirrorNote = makeLabel("CardMirrorNote",
                             QStringLiteral("这张设定卡正在正文里打开，请在正文里修改；这里跟着正文显示。"), cardPart);
    m_mirrorNote->hide();
    // Only made and given its interval here; it is neither started nor connected in this class,
    // and cardTimer() hands it out.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("CardTimer"));
    m_timer->setInterval(1000);
    cardLayout->addWidget(m_title);
    cardLayout->addWidget(m_note);
    cardLayout->addWidget(m_flag);
    cardLayout->addWidget(m_mirrorNote);
    cardLayout->addWidget(m_text);
    cardLayout->addWidget(m_mirror);

    auto* factsPart = new QWidget(body);
    auto* facts = new QVBoxLayout(factsPart);
    facts->setContentsMargins(2, 2, 2, 2);
    facts->addWidget(makeLabel("CardMentionsLabel", QStringLiteral("本章提到："), factsPart));
    m_mentions = makeList("CardMentions", QStringLiteral("本章提到的设定卡"), factsPart);
    // The stretch of 2 against 1 gives the mentions twice the room of the near names.
    facts->addWidget(m_mentions, 2);
    facts->addWidget(makeLabel("CardNearLabel", QStringLiteral("可能写错的名字："), factsPart));
    m_near = makeList("CardNear", QStringLiteral("可能写错的名字"), factsPart);
    facts->addWidget(m_near, 1);

    auto* bookPart = new QWidget(body);
    auto* book = new QVBoxLayout(bookPart);
    book->setContentsMargins(2, 2, 2, 2);
    auto* buttons = new QHBoxLayout;
    m_scan = new QPushButton(QStringLiteral("统计全书"), bookPart);
    m_scan->setObjectName(QStringLiteral("CardScan"));
    m_stop = new QPushButton(QStringLiteral("停止"), bookPart);
    m_stop->setObjectName(QStringLiteral("CardStop"));
    m_stop->setEnabled(false);
    m_progress = makeLabel("CardProgress", QString(), bookPart);
    buttons->addWidget(m_scan);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_progress, 1);
    book->addLayout(buttons);
    m_firstLast = makeLabel("CardFirstLast", QString(), bookPart);
    book->addWidget(m_firstLast);
    m_appearances = makeList("CardAppearances", QStringLiteral("全书出场次数"), bookPart);
    book->addWidget(m_appearances, 2);
    auto* quietRow = new QHBoxLayout;
    quietRow->addWidget(makeLabel("CardQuietLabel", QStringLiteral("多少章没有出场："), bookPart));
    m_quiet = new QSpinBox(bookPart);
    m_quiet->setObjectName(QStringLiteral("CardQuiet"));
    m_quiet->setAccessibleName(QStringLiteral("多少章没有出场"));
    // At least one chapter; with the default of 20 a card is listed once it has been absent for 20
    // chapters or more.
    m_quiet->setRange(1, 9999);
    m_quiet->setValue(20);
    quietRow->addWidget(m_quiet);
    book->addLayout(quietRow);
    m_quietList = makeList("CardQuietList", QStringLiteral("久未出场的设定卡"), bookPart);
    book->addWidget(m_quietList, 1);

    body->addWidget(cardPart);
    body->addWidget(factsPart);
    body->addWidget(bookPart);
    setWidget(scrollingBody(body, this));

    connect(m_scan, &QPushButton::clicked, this, &CardPanel::scanRequested);
    connect(m_stop, &QPushButton::clicked, this, &CardPanel::stopRequested);
    // A new threshold redraws only the quiet list, and only from the stored scan.
    connect(m_quiet, &QSpinBox::valueChanged, this, [this] { showQuiet(); });
    // Both lists hold card indices: activation selects the card and asks for it to open, while
    // merely moving the current item only shows its appearances. A null item, for example after
    // clear(), is ignored.
    for (QListWidget* list : {m_mentions, m_quietList}) {
        connect(list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
            selectCard(item->data(kCardRole).toInt());
            emit cardChosen(item->data(kCardRole).toInt());
        });
        connect(list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
            if (item) selectCard(item->data(kCardRole).toInt());
        });
    }
    // Near-name items only ask for their card to open; the appearance selection stays as it was.
    connect(m_near, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit cardChosen(item->data(kCardRole).toInt()); });
    connect(m_appearances, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QString path = item->data(kPathRole).toString();
        // Only items with a chapter path emit, so an item without one does nothing.
        if (!path.isEmpty()) emit chapterChosen(path);
    });
}

void CardPanel::showMirrored(bool mirrored)
{
    // Exactly one of the mirror and the editable text is visible; the note goes with the mirror.
    m_mirror->setVisible(mirrored);
    m_mirrorNote->setVisible(mirrored);
    m_text->setVisible(!mirrored);
}

void CardPanel::showCardFile(const CardDesk& desk, const QString& path, bool mirrored)
{
    showMirrored(mirrored);
    // A card of the open book is shown with its namesake note and selected for its appearances. A
    // card of another book is read from its file and shown with no note and no selection change.
    // When the path is neither, only the mirror switch above takes effect.
    if (const int index = desk.cardOfPath(path); index >= 0) {
        showCard(desk.cards()[index], desk.namesakeNote(index));
        selectCard(index);
    } else if (const auto other = desk.cardOfFile(path)) {
        showCard(*other);
    }
}

void CardPanel::refreshCard(const CardDesk& desk)
{
    // A shown card that is not in the open book gives -1 and is left as it is.
    if (const int index = desk.cardOfPath(m_shownPath); index >= 0)
        showCard(desk.cards()[index], desk.namesakeNote(index));
}

int CardPanel::quietChapters() const { return m_quiet->value(); }

void CardPanel::showCard(const Card& card, const QString& note)
{
    QString title = QStringLiteral("%1（%2）").arg(card.name, card.kind);
    if (!card.aliases.isEmpty()) title += QStringLiteral("　别名：") + card.aliases.join(QStringLiteral("、"));
    m_title->setText(title);
    m_shownPath = card.path;
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    m_text->setEnabled(true);
    showFlag();
}

void CardPanel::setFlags(const QHash<QString, QStringList>& flags)
{
    // Equal flags return early, so the mention list is not walked again.
    if (flags == m_flags) return;
    m_flags = flags;
    showFlag();
    for (int i = 0; i < m_mentions->count(); ++i) {
        QListWidgetItem* item = m_mentions->item(i);
        const QString text = item->data(kMentionRole).toString();
        // The text is rebuilt from kMentionRole, not from the current text, so a mark is never
        // added twice and one can be removed.
        item->setText(m_flags.contains(item->data(kPathRole).toString()) ? kFlagMark + text : text);
    }
}

void CardPanel::showFlag()
{
    const QStringList why = m_flags.value(m_shownPath);
    // Reasons ["a", "b"] give "⚠a\n⚠b"; with no reasons the label is cleared and hidden.
    m_flag->setText(why.isEmpty() ? QString() : kFlagMark + why.join(QStringLiteral("\n") + kFlagMark));
    m_flag->setVisible(!why.isEmpty());
}

void CardPanel::showFacts(const QList<Card>& cards, const ChapterFacts& facts)
{
    m_mentions->clear();
    for (const ChapterFacts::Mention& m : facts.mentions) {
        // Mentions whose index lies beyond the given cards are skipped instead of being read out
        // of range.
        if (m.card >= cards.size()) continue;
        const QString text = QStringLiteral("%1（%2）　%3 次").arg(cards[m.card].name, cards[m.card].kind).arg(m.count);
        const bool flagged = m_flags.contains(cards[m.card].path);
        auto* item = new QListWidgetItem(flagged ? kFlagMark + text : text);
        item->setData(kCardRole, m.card);
        item->setData(kPathRole, cards[m.card].path);
        item->setData(kMentionRole, text);
        m_mentions->addItem(item);
    }
    m_near->clear();
    for (const NearName& n : facts.near) {
        auto* item = new QListWidgetItem(QStringLiteral("“%1”是不是“%2”？　%3 处").arg(n.found, n.name).arg(n.count));
        item->setData(kCardRole, n.card);
        m_near->addItem(item);
    }
}

void CardPanel::showScan(const QList<Card>& cards, const QList<Works::ChapterRef>& chapters,
                         const QList<Appearances>& perCard)
{
    m_cards = cards;
    m_chapters = chapters;
    m_perCard = perCard;
    // The selection is kept while it still falls within the new cards; otherwise it is dropped.
    if (m_selected >= m_cards.size()) m_selected = -1;
    showAppearances();
    showQuiet();
}

void CardPanel::showProgress(int done, int total)
{
    // While a scan runs, the scan button is off and stop is on; showStopped turns them back.
    m_scan->setEnabled(false);
    m_stop->setEnabled(true);
    m_progress->setText(QStringLiteral("正在统计：%1/%2 章").arg(done).arg(total));
}

void CardPanel::showStopped(bool stopped)
{
    m_scan->setEnabled(true);
    m_stop->setEnabled(false);
    // The chapter count comes from the chapters stored by showScan.
    m_progress->setText(stopped ? QStringLiteral("统计已停止，结果不全")
                                : QStringLiteral("全书 %1 章").arg(m_chapters.size()));
}

void CardPanel::selectCard(int card)
{
    // Choosing the same card again does not rebuild the list, so the repeated currentItemChanged
    // and itemActivated calls are cheap.
    if (card == m_selected) return;
    m_selected = card;
    showAppearances();
}

void CardPanel::showAppearances()
{
    m_appearances->clear();
    m_firstLast->clear();
    // Before any scan m_perCard is empty, so the label and the list stay blank.
    if (m_selected < 0 || m_selected >= m_perCard.size() || m_selected >= m_cards.size()) return;
    const Appearances& a = m_perCard[m_selected];
    const QString name = m_cards[m_selected].name;
    if (a.chapters.isEmpty()) {
        m_firstLast->setText(QStringLiteral("“%1”没有在正文中出场").arg(name));
        return;
    }
    // first(), last() and every entry of a.chapters are indices into m_chapters, in the order the
    // scan stored them.
    m_firstLast->setText(QStringLiteral("“%1”首次出场：%2\n最近出场：%3（共 %4 章）")
                             .arg(name, m_chapters[a.first()].title, m_chapters[a.last()].title)
                             .arg(a.chapters.size()));
    // counts runs in step with chapters: counts[i] is how often the card appears in chapter
    // a.chapters[i].
    for (int i = 0; i < a.chapters.size(); ++i) {
        const Works::ChapterRef& c = m_chapters[a.chapters[i]];
        auto* item = new QListWidgetItem(QStringLiteral("%1　%2 次").arg(c.title).arg(a.counts[i]));
        item->setData(kPathRole, c.path);
        m_appearances->addItem(item);
    }
}

void CardPanel::showQuiet()
{
    m_quietList->clear();
    // With a scan that does not match the cards, the list is left empty.
    if (m_perCard.size() != m_cards.size()) return;
    const int total = int(m_chapters.size());
    // With 100 chapters and a threshold of 20, quietCards takes cards whose last chapter is below
    // 80. A last chapter of 79 reads "20 章没有出场", since 100 − 1 − 79 = 20, and a negative last()
    // reads "从未出场".
    for (const int card : quietCards(m_perCard, total, quietChapters())) {
        const int last = m_perCard[card].last();
        const QString since =
            last < 0 ? QStringLiteral("从未出场")
                     : QStringLiteral("%1 章没有出场（最近：%2）").arg(total - 1 - last).arg(m_chapters[last].title);
        auto* item = new QListWidgetItem(QStringLiteral("%1　%2").arg(m_cards[card].name, since));
        item->setData(kCardRole, card);
        m_quietList->addItem(item);
    }
}
