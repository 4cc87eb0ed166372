#pragma once
// The cards of the open book as the editor uses them: which book is open, its cards and their
// names, the card at a place in the text, a tooltip, the facts of a chapter (cards mentioned, near
// names), a new card made from a name, and the offer that follows renaming a card. Widget-free;
// the prompts and the dialog parent are lent by the window.
#include "cards/card.h"
#include "cards/mentions.h"
#include "cards/rename.h"
#include "toolkit/appfolder.h"

#include <QObject>

#include <optional>

class Prompts;
class QWidget;

// What one chapter says about the cards.
struct ChapterFacts {
    struct Mention {
        int card = 0;
        int count = 0;
    };
    QList<Mention> mentions; // most mentioned first
    QList<NearName> near;
};

class CardDesk : public QObject {
    Q_OBJECT
public:
    CardDesk(AppFolder folder, Prompts& prompts, QWidget* dialogParent, QObject* parent = nullptr);

    // The open chapter changed: its book's cards are read when the book is another one.
    void setChapter(const QString& path);
    // Reads the book's cards again (a card was made, renamed or saved).
    void reload();
    QString book() const { return m_book; }
    const QList<Card>& cards() const { return m_cards; }
    const NameIndex& index() const { return m_index; }
    // The card whose name or alias covers position pos of a paragraph's text.
    std::optional<int> cardAt(QStringView paragraph, qsizetype pos) const;
    // The card's kind, aliases and first lines, as a tooltip shows them.
    QString tooltip(int card) const;
    // When other cards share a name with the card (as the marks see names): which, and which card
    // the text's places go to; empty when none does.
    QString namesakeNote(int card) const;
    ChapterFacts factsOf(QStringView text) const;
    // The index of the card with this file, or -1.
    int cardOfPath(const QString& path) const;
    // The card of a file of the 写作资料 shelf, also of another book than the open one; nullopt
    // when it is no card or cannot be read.
    std::optional<Card> cardOfFile(const QString& path) const;
    // The book's chapters in tree order.
    QList<Works::ChapterRef> chapters() const { return Cards::chaptersOf(m_folder, m_book); }

    // 新建设定卡: asks for the name (selected filled in) and the kind, writes the card; its path,
    // or nullopt when the author cancelled or was told why not.
    std::optional<QString> newCard(const QString& selected);
    // A file was renamed: when it was a card, the cards are read again and the author is asked
    // whether the old name should be replaced through the book. The replace when yes.
    std::optional<CardRename> cardRenamed(const QString& oldPath, const QString& newPath);

signals:
    // The cards were read anew (another book, or a change to them).
    void cardsChanged();
    // A card's names, kind or first lines changed: what the text marks and tells changed too.
    void namesChanged();

private:
    QString tooltipOf(int card) const;
    QString makeNamesakeNote(int card) const;
    // Cards that already have a name the matcher sees as name, as “kind/name”.
    QStringList cardsNamed(const QString& name) const;

    AppFolder m_folder;
    Prompts& m_prompts;
    QWidget* m_dialogParent;
    QString m_book;
    bool m_read = false;
    QList<Card> m_cards;
    NameIndex m_index;
    QStringList m_tips;      // each card's tooltip, made when the cards are read
    QStringList m_namesakes; // each card's namesake note
};
