/*
 * Keeps the cards of one book in memory and answers the editor's questions about them. setChapter
 * picks the book from a chapter's path and calls reload, which rescans the shelf and rebuilds the
 * NameIndex, the namesake notes and the tooltips in that order, since each tooltip includes its
 * card's note. cardAt and factsOf find names in text through the index, while newCard and
 * cardRenamed lead the author through prompts and reload so the list matches the shelf. Card
 * numbers are indexes into the list of the last reload.
 */
#include "cards/carddesk.h"

#include "match/fold.h"
#include "toolkit/chapterfile.h"
#include "toolkit/prompts.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
const QString kNewCardTitle = QStringLiteral("新建设定卡");

QString cardLabel(const Card& c)
{
    // A common card's label starts with 通用, as "通用/人物/林"; a book's own card is labelled "人物/林".
    return c.common ? QStringLiteral("%1/%2/%3").arg(Cards::kCommonBook, c.kind, c.name)
                    : QStringLiteral("%1/%2").arg(c.kind, c.name);
}

// Whether path is a card's file: Data/<书名>/<kind>/<name>.txt.
bool isCardPath(const AppFolder& folder, const QString& path)
{
    const QString data = folder.path(Works::kDataShelf) + QLatin1Char('/');
    if (!path.startsWith(data)) return false;
    // The part after Data/ must hold exactly two slashes, as in "<book>/人物/林.txt", so a file in a
    // kind's subfolder or directly in a book's folder is no card.
    return path.mid(data.size()).count(QLatin1Char('/')) == 2
           && path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}
} // namespace

CardDesk::CardDesk(AppFolder folder, Prompts& prompts, QWidget* dialogParent, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_prompts(prompts), m_dialogParent(dialogParent)
{}

void CardDesk::setChapter(const QString& path)
{
    const QString book = Cards::bookOf(m_folder, path);
    // A common card opened or untitled text keeps the book last worked on.
    if (book.isEmpty() || (m_read && book == m_book)) return;
    m_book = book;
    reload();
}

void CardDesk::reload()
{
    m_read = true;
    QList<Card> cards = Cards::scanCards(m_folder, m_book);
    // Each card becomes one string of its kind, its names joined with '|' and its summary;
    // comparing the two lists makes namesChanged fire only when one of these or the order of cards
    // differs, while cardsChanged fires on every reload.
    const auto namesOf = [](const QList<Card>& list) {
        QStringList all;
        for (const Card& c : list)
            all.append(c.kind + QLatin1Char('/') + c.names().join(QLatin1Char('|')) + QLatin1Char('\n') + c.summary);
        return all;
    };
    const bool differ = namesOf(cards) != namesOf(m_cards);
    m_cards = std::move(cards);
    m_index = NameIndex(m_cards);
    m_tips.clear();
    m_namesakes.clear();
    // Notes are made for every card before any tooltip, since tooltipOf reads m_namesakes[card].
    for (int i = 0; i < m_cards.size(); ++i) m_namesakes.append(makeNamesakeNote(i));
    for (int i = 0; i < m_cards.size(); ++i) m_tips.append(tooltipOf(i));
    emit cardsChanged();
    if (differ) emit namesChanged();
}

std::optional<int> CardDesk::cardAt(QStringView paragraph, qsizetype pos) const
{
    for (const NameHit& h : m_index.find(paragraph)) {
        // The loop stops at the first hit starting after pos; a hit counts when start <= pos <
        // start + length, so a hit at 3 of length 2 covers 3 and 4 but not 5.
        if (h.start > pos) break;
        if (pos < h.start + h.length) return h.card;
    }
    return std::nullopt;
}

QString CardDesk::tooltip(int card) const { return m_tips.value(card); }

QString CardDesk::namesakeNote(int card) const { return m_namesakes.value(card); }

QString CardDesk::tooltipOf(int card) const
{
    const Card& c = m_cards[card];
    QString tip = QStringLiteral("%1（%2）").arg(c.name, c.kind);
    if (!c.aliases.isEmpty()) tip += QStringLiteral("\n别名：") + c.aliases.join(QStringLiteral("、"));
    if (!m_namesakes[card].isEmpty()) tip += QLatin1Char('\n') + m_namesakes[card];
    if (!c.summary.isEmpty()) tip += QLatin1Char('\n') + c.summary;
    return tip + QStringLiteral("\nCtrl+单击打开设定卡");
}

QString CardDesk::makeNamesakeNote(int card) const
{
    const Card& c = m_cards[card];
    QStringList notes;
    for (const QString& name : c.names()) {
        QStringList others;
        for (int j = 0; j < m_cards.size(); ++j) {
            if (j == card) continue;
            for (const QString& other : m_cards[j].names())
                if (Fold::key(other) == Fold::key(name) && !Fold::key(name).isEmpty()) {
                    others.append(cardLabel(m_cards[j]));
                    break;
                }
        }
        if (others.isEmpty()) continue;
        // The index decides which card owns the name in the text; the note names this card or the
        // owner's label.
        const int owner = m_index.ownerOf(name);
        notes.append(QStringLiteral("⚠ “%1”与设定卡%2同名，正文里的“%1”归%3")
                         .arg(name, QStringLiteral("“") + others.join(QStringLiteral("”“")) + QStringLiteral("”"),
                              owner == card ? QStringLiteral("本卡")
                                            : QStringLiteral("“%1”").arg(cardLabel(m_cards.value(owner)))));
    }
    return notes.join(QLatin1Char('\n'));
}

QStringList CardDesk::cardsNamed(const QString& name) const
{
    QStringList found;
    const QString key = Fold::key(name);
    if (key.isEmpty()) return found;
    for (const Card& c : m_cards)
        for (const QString& n : c.names())
            if (Fold::key(n) == key) {
                // Each card is listed once: its label alone when its name matched, with the alias
                // added when an alias matched.
                found.append(n == c.name ? cardLabel(c) : QStringLiteral("%1（别名“%2”）").arg(cardLabel(c), n));
                break;
            }
    return found;
}

ChapterFacts CardDesk::factsOf(QStringView text) const
{
    ChapterFacts facts;
    const QHash<int, int> counts = m_index.count(text);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) facts.mentions.append({it.key(), it.value()});
    // Most mentions come first and ties go by card number: counts {0:5, 1:7, 2:5} sort to 1, 0, 2.
    std::sort(facts.mentions.begin(), facts.mentions.end(),
              [](const auto& a, const auto& b) { return a.count != b.count ? a.count > b.count : a.card < b.card; });
    facts.near = nearNames(m_cards, m_index, text);
    return facts;
}

int CardDesk::cardOfPath(const QString& path) const
{
    for (int i = 0; i < m_cards.size(); ++i)
        if (m_cards[i].path == path) return i;
    return -1;
}

std::optional<Card> CardDesk::cardOfFile(const QString& path) const
{
    if (const int index = cardOfPath(path); index >= 0) return m_cards[index];
    if (!isCardPath(m_folder, path)) return std::nullopt;
    const auto read = ChapterFile::read(path);
    if (!read) return std::nullopt;
    const QFileInfo file(path);
    // A file not in the list is read directly if it has a card's path; its kind is its folder's
    // name, and it counts as common when bookOf finds no book for it, as for the 通用 folder.
    return Cards::cardOf(path, file.dir().dirName(), read->text, Cards::bookOf(m_folder, path).isEmpty());
}

std::optional<QString> CardDesk::newCard(const QString& selected)
{
    if (m_book.isEmpty()) {
        m_prompts.message(m_dialogParent,
                          QStringLiteral("请先打开一本书的章节：设定卡放在这本书在“写作资料”里的文件夹中。"),
                          MsgIcon::Information, kNewCardTitle);
        return std::nullopt;
    }
    // A selection over several paragraphs is no name.
    QString proposed = selected.trimmed();
    // U+2029 is the paragraph separator Qt's selectedText puts between paragraphs.
    if (proposed.contains(QChar(0x2029)) || proposed.contains(QLatin1Char('\n'))) proposed.clear();
    const QString name =
        m_prompts.input(m_dialogParent, QStringLiteral("设定卡的名称（人物、地点、物品……）："), kNewCardTitle, proposed)
            .trimmed();
    if (name.isEmpty()) return std::nullopt;
    if (const auto refusal = Cards::checkName(name)) {
        m_prompts.message(m_dialogParent, *refusal, MsgIcon::Critical, kErrorTitle);
        return std::nullopt;
    }
    // A second card of one name takes no place of the text from the first: the author decides
    // knowing that. The shelf is read first, for cards another program made.
    reload();
    if (const QStringList named = cardsNamed(name); !named.isEmpty()) {
        const int go = m_prompts.choose(
            m_dialogParent,
            QStringLiteral("已有设定卡“%1”，在正文里“%2”和它是同一个名字（空格、繁简体、全角半角都不算区别）。\r\n"
                           "两张卡同名时，正文里的这个名字只归书里先列出的那一张，提示和设定卡面板会说明归哪一张。"
                           "仍然新建“%2”吗？")
                .arg(named.join(QStringLiteral("”“")), name),
            {QStringLiteral("仍然新建"), QStringLiteral("取消")}, 1, 1, MsgIcon::Question, kNewCardTitle);
        if (go != 0) return std::nullopt;
    }
    QStringList buttons = Cards::kindsOf(m_folder, m_book);
    // 取消 comes after the kinds, so an index from 0 to cancel−1 is a kind, and cancel or a negative
    // result means no card.
    const int cancel = int(buttons.size());
    buttons.append(QStringLiteral("取消"));
    const int chosen = m_prompts.choose(m_dialogParent, QStringLiteral("“%1”是哪一类设定？").arg(name), buttons, 0,
                                        cancel, MsgIcon::Question, kNewCardTitle);
    if (chosen < 0 || chosen >= cancel) return std::nullopt;
    QString error;
    const auto path = Cards::writeNewCard(m_folder, m_book, buttons[chosen], name, &error);
    if (!path) {
        m_prompts.message(m_dialogParent, error, MsgIcon::Critical, kErrorTitle);
        return std::nullopt;
    }
    reload();
    return path;
}

std::optional<CardRename> CardDesk::cardRenamed(const QString& oldPath, const QString& newPath)
{
    if (!isCardPath(m_folder, oldPath) && !isCardPath(m_folder, newPath)) return std::nullopt;
    // If a book has been read, it is reread once either path is a card's, so a card moved into or
    // out of the shelf joins or leaves the list; the question follows only when both paths are a
    // card's.
    if (m_read) reload();
    if (!isCardPath(m_folder, oldPath) || !isCardPath(m_folder, newPath)) return std::nullopt;
    const QString oldName = QFileInfo(oldPath).completeBaseName();
    const QString newName = QFileInfo(newPath).completeBaseName();
    if (oldName == newName || oldName.isEmpty() || newName.isEmpty()) return std::nullopt;
    // A card of another book than the open one renames in that book; a common card in the open one.
    QString book = Cards::bookOf(m_folder, newPath);
    if (book.isEmpty()) book = m_book;
    if (book.isEmpty()) return std::nullopt;
    // The loaded list serves the open book, another book is scanned for this question, and the
    // card is found by its new path.
    const QList<Card> cards = book == m_book && m_read ? m_cards : Cards::scanCards(m_folder, book);
    int card = -1;
    for (int i = 0; i < cards.size() && card < 0; ++i)
        if (cards[i].path == newPath) card = i;
    if (card < 0) return std::nullopt;
    const bool yes = m_prompts.ask(
        m_dialogParent,
        QStringLiteral("设定卡“%1”改名为“%2”。\r\n正文里的“%1”不会自己改变。要在全书中查找“%1”，预览替换为“%2”吗？")
            .arg(oldName, newName),
        QStringLiteral("设定卡改名"));
    if (!yes) return std::nullopt;
    return CardRename(book, cards, card, oldName, newName);
}
