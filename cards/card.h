#pragma once
// Setting cards: ordinary chapters of the 写作资料 shelf under Data/<书名>/<kind>/<name>.txt (and
// Data/通用/<kind>/ for every book). The file name is the card's name; an optional first line
// "别名：小林、林师兄" gives other names. Nothing here holds state: the shelf is read anew each time.
#include "toolkit/appfolder.h"
#include "works/chapters.h"
#include "works/shelves.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

struct Card {
    QString name;
    QStringList aliases;
    QString kind;        // the kind folder: 人物, 地点...
    QString path;        // the card's file
    bool common = false; // from Data/通用, shared by every book
    QString summary;     // its first lines, for a tooltip
    // The name first, then the aliases; each once.
    QStringList names() const;
};

namespace Cards {
inline const QString kCommonBook = QStringLiteral("通用");
// The kinds a new card is offered before any folder of the book has one.
QStringList defaultKinds();

// The aliases of a card's first line: nullopt when the line does not start with 别名 and a colon.
std::optional<QStringList> aliasesOf(QStringView firstLine);
// The card of a file's decoded text.
Card cardOf(const QString& path, const QString& kind, const QString& text, bool common);
// Up to lines lines of a card's text, for a tooltip; the alias line is left out.
QString firstLines(const QString& text, int lines);

// The book a chapter belongs to: the first folder below the Book or Data shelf ("" when none, and
// for the common cards' folder, which belongs to no book).
QString bookOf(const AppFolder& folder, const QString& chapterPath);
// Every card of the book, its own and the common ones, kinds and names in a stable order. Files that
// cannot be read are left out.
QList<Card> scanCards(const AppFolder& folder, const QString& book);
// The kind folders of the book and of the common cards, then the default kinds not among them.
QStringList kindsOf(const AppFolder& folder, const QString& book);
// The book's chapters (Book/<book>) as the works tree lists them, titled from below the book
// (卷\章); chapters in folders named in code page 936 come with leftOut set. Entries the tree
// shows that have no chapter file (a picture beside the chapters) are no chapters here.
QList<Works::ChapterRef> chaptersOf(const AppFolder& folder, const QString& book);

// Checks a card name (or kind) before it becomes part of a path; the message when refused.
std::optional<QString> checkName(const QString& name);
// Writes a new, empty card as chapters are written (code page 936, CR LF); the folders are made as
// needed and an existing file is never replaced. The card's path, or nullopt with the reason.
std::optional<QString> writeNewCard(const AppFolder& folder, const QString& book, const QString& kind,
                                    const QString& name, QString* error);
} // namespace Cards
