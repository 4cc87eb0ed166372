#pragma once
// A card's old name replaced through the book after the card was renamed: only the places the
// marks gave to the card under that name, found by the same matcher and overlap rule (林远山 as a
// card of its own keeps its 林远), in every form the marks see (林 远, 林遠). Places inside another
// name are listed too, left unticked with the reason. Widget-free; the preview shows what this
// finds, and the replace changes nothing else of a chapter.
#include "book/search.h"
#include "cards/card.h"
#include "cards/mentions.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CardRename {
public:
    // cards: the book's cards as they are now, the renamed one (card) already under its new name.
    CardRename(const QString& book, const QList<Card>& cards, int card, const QString& oldName, const QString& newName);

    // The book whose chapters the old name is replaced in.
    QString book() const { return m_book; }
    QString oldName() const { return m_oldName; }
    QString newName() const { return m_newName; }

    // The places in a chapter's text (breaks of any style, each one line), in order: those to
    // replace with offered set, the others with the reason in note.
    QList<Match> places(const QString& text) const;
    // Every chapter read and its places listed, as the book search lists them; chapters without a
    // place are left out. summary gets the counts.
    QList<ChapterHits> preview(const QList<Works::ChapterRef>& chapters, SearchSummary* summary) const;
    // The same over the chapters of book() in the application folder.
    QList<ChapterHits> previewBook(const AppFolder& folder, SearchSummary* summary) const;
    // The text with the offered places replaced, except those at (line, column) in skipped; nullopt
    // when its places are no longer the ones the preview listed. *replaced: how many changed.
    std::optional<QString> replace(const QString& text, const ChapterHits& expected,
                                   const QSet<std::pair<int, qsizetype>>& skipped, int* replaced) const;
    // replace() as a function the preview keeps until it is applied.
    std::function<std::optional<QString>(const QString&, const ChapterHits&, const QSet<std::pair<int, qsizetype>>&,
                                         int*)>
    replacer() const;

private:
    QString m_book;
    QList<Card> m_cards; // as the marks saw them before the rename
    int m_card = 0;
    QString m_oldName;
    QString m_newName;
    std::shared_ptr<const NameIndex> m_index;
};
