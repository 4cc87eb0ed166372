/*
 * Reads setting cards from the Data shelf and writes new ones. addCardsOf walks each visible kind
 * folder of a book folder, reads each .txt file with ChapterFile::read and turns its text into a
 * Card through cardOf. cardOf takes the name from the file name, the aliases from an 别名 first line
 * and a tooltip summary from firstLines. scanCards and kindsOf read the book's own folder first
 * and then the 通用 folder, once checkName has accepted the book name. writeNewCard checks every
 * path part the same way before it creates anything.
 */
#include "cards/card.h"

#include "toolkit/chapterfile.h"
#include "toolkit/files.h"
#include "works/treeorder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {
const QString kTxt = QStringLiteral(".txt");

// Besides the ideographic comma, full- and half-width commas and semicolons, any whitespace
// separates, so "小林 林师兄" splits just as "小林、林师兄" does.
bool isAliasSeparator(QChar c)
{
    static const QString separators = QStringLiteral("、，,;；");
    return separators.contains(c) || c.isSpace();
}

// Visible entries only: a save's temporary file or a hidden folder is no card.
QStringList entries(const QString& path, QDir::Filters filters)
{
    QStringList names = QDir(path).entryList(filters | QDir::NoDotAndDotDot);
    names.removeIf([](const QString& n) { return n.startsWith(QLatin1Char('.')); });
    Works::sortAsTree(names);
    return names;
}

// The kind folders of a book: not the 细纲, which holds the outline's files, never cards.
QStringList kindFolders(const QString& bookFolder)
{
    QStringList kinds = entries(bookFolder, QDir::Dirs);
    kinds.removeAll(Works::kOutlineFolder);
    return kinds;
}

void addCardsOf(const QString& bookFolder, bool common, QList<Card>& out)
{
    for (const QString& kind : kindFolders(bookFolder)) {
        const QString kindFolder = bookFolder + QLatin1Char('/') + kind;
        for (const QString& file : entries(kindFolder, QDir::Files)) {
            // A file named only ".txt" would give a card with an empty name, so the name must be
            // longer than the extension, whatever its letter case.
            if (!file.endsWith(kTxt, Qt::CaseInsensitive) || file.size() == kTxt.size()) continue;
            const QString path = kindFolder + QLatin1Char('/') + file;
            const auto read = ChapterFile::read(path);
            if (!read) continue;
            out.append(Cards::cardOf(path, kind, read->text, common));
        }
    }
}
} // namespace

QStringList Card::names() const
{
    // The name goes first even when empty; aliases that are empty or already listed are dropped,
    // so an alias equal to the name appears once.
    QStringList all{name};
    for (const QString& a : aliases)
        if (!a.isEmpty() && !all.contains(a)) all.append(a);
    return all;
}

QStringList Cards::defaultKinds()
{
    return {QStringLiteral("人物"), QStringLiteral("地点"), QStringLiteral("物品"), QStringLiteral("势力")};
}

std::optional<QStringList> Cards::aliasesOf(QStringView firstLine)
{
    QStringView line = firstLine.trimmed();
    // A byte-order mark another program left inside the text reads as a character of its own.
    if (line.startsWith(QChar(0xFEFF))) line = line.mid(1).trimmed();
    if (!line.startsWith(u"别名")) return std::nullopt;
    line = line.mid(2).trimmed();
    if (!line.startsWith(u'：') && !line.startsWith(u':')) return std::nullopt;
    line = line.mid(1);
    QStringList aliases;
    qsizetype start = 0;
    // The loop runs one step past the end so that i == size flushes the last alias: "小林、、林师兄"
    // gives "小林", an empty piece that is skipped, then "林师兄". "别名：" alone yields an empty list,
    // not nullopt, so it still counts as an alias line.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i < line.size() && !isAliasSeparator(line[i])) continue;
        const QString alias = line.mid(start, i - start).toString();
        if (!alias.isEmpty() && !aliases.contains(alias)) aliases.append(alias);
        start = i + 1;
    }
    return aliases;
}

Card Cards::cardOf(const QString& path, const QString& kind, const QString& text, bool common)
{
    Card card;
    card.path = path;
    card.kind = kind;
    card.common = common;
    card.summary = firstLines(text, 4);
    const QString file = QFileInfo(path).fileName();
    card.name = file.endsWith(kTxt, Qt::CaseInsensitive) ? file.chopped(kTxt.size()) : file;
    // The first line ends at whichever of LF or CR comes first, so CR LF, LF and lone CR texts all
    // work; with neither, the whole text is the first line.
    qsizetype end = text.indexOf(QLatin1Char('\n'));
    const qsizetype cr = text.indexOf(QLatin1Char('\r'));
    if (cr >= 0 && (end < 0 || cr < end)) end = cr;
    if (const auto aliases = aliasesOf(QStringView(text).left(end < 0 ? text.size() : end))) {
        card.aliases = *aliases;
        card.aliases.removeAll(card.name);
    }
    return card;
}

QString Cards::firstLines(const QString& text, int lines)
{
    QStringList shown;
    const QStringList all = QString(text)
                                .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                .split(QRegularExpression(QStringLiteral("[\r\n]")));
    for (const QString& line : all) {
        if (shown.size() >= lines) break;
        // An alias line is skipped only while nothing is shown yet, so the 别名 line at the top,
        // even after blank lines, is left out, while a later line starting with 别名 is kept.
        if (shown.isEmpty() && aliasesOf(line)) continue;
        const QString t = line.trimmed();
        // A 100-character line shows its first 80 characters followed by "…".
        if (!t.isEmpty()) shown.append(t.size() > 80 ? t.left(80) + QStringLiteral("…") : t);
    }
    return shown.join(QLatin1Char('\n'));
}

QString Cards::bookOf(const AppFolder& folder, const QString& chapterPath)
{
    const Works::BookRef book = Works::bookOf(folder.root(), chapterPath);
    // A chapter under the Book shelf belongs to its folder's book; under the Data shelf the folder
    // is a book unless it is 通用; any other shelf gives "".
    if (book.shelf == Works::kBookShelf) return book.name;
    return book.shelf == Works::kDataShelf && book.name != kCommonBook ? book.name : QString();
}

QList<Card> Cards::scanCards(const AppFolder& folder, const QString& book)
{
    QList<Card> cards;
    if (book.isEmpty() || checkName(book)) return cards;
    addCardsOf(folder.path(Works::kDataShelf + QLatin1Char('/') + book), false, cards);
    // Own cards come first with common false, then the 通用 cards with common true; when the book is
    // 通用 itself, its cards are read once, as its own.
    if (book != kCommonBook) addCardsOf(folder.path(Works::kDataShelf + QLatin1Char('/') + kCommonBook), true, cards);
    return cards;
}

QStringList Cards::kindsOf(const AppFolder& folder, const QString& book)
{
    QStringList kinds;
    // Kinds of the book, then of 通用, are kept once each in first-seen order; an empty or refused
    // book is skipped, but the common and default kinds still come.
    for (const QString& b : {book, kCommonBook}) {
        if (b.isEmpty() || checkName(b)) continue;
        for (const QString& k : kindFolders(folder.path(Works::kDataShelf + QLatin1Char('/') + b)))
            if (!kinds.contains(k)) kinds.append(k);
    }
    for (const QString& k : defaultKinds())
        if (!kinds.contains(k)) kinds.append(k);
    return kinds;
}

QList<Works::ChapterRef> Cards::chaptersOf(const AppFolder& folder, const QString& book)
{
    if (book.isEmpty() || checkName(book)) return {};
    const auto shelf = Works::readBook(folder.root(), folder.path(Works::kBookShelf), book);
    QList<Works::ChapterRef> chapters = Works::chaptersUnder(shelf->entryAt(0), Works::Titles::BelowEntry);
    // The tree names a chapter after any file; only a chapter's own file has text to mention names.
    chapters.removeIf([](const Works::ChapterRef& c) { return c.leftOut.isEmpty() && !QFileInfo::exists(c.path); });
    return chapters;
}

std::optional<QString> Cards::checkName(const QString& name)
{
    if (const auto refusal = checkEntryName(name)) return refusal;
    if (name.contains(QLatin1String(".."))) return QStringLiteral("名称不能包含“..”");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            return QStringLiteral("名称含有不能使用的字符");
    if (name != name.trimmed()) return QStringLiteral("名称的首尾不能是空格");
    return std::nullopt;
}

std::optional<QString> Cards::writeNewCard(const AppFolder& folder, const QString& book, const QString& kind,
                                           const QString& name, QString* error)
{
    for (const QString& part : {book, kind, name}) {
        if (const auto refusal = checkName(part)) {
            if (error) *error = QStringLiteral("“%1”：%2").arg(part, *refusal);
            return std::nullopt;
        }
    }
    if (kind == Works::kOutlineFolder) {
        if (error) *error = QStringLiteral("“%1”文件夹放的是各章的细纲，不是设定卡的种类").arg(kind);
        return std::nullopt;
    }
    const QString kindFolder = folder.path(Works::kDataShelf + QLatin1Char('/') + book + QLatin1Char('/') + kind);
    if (!QDir().mkpath(kindFolder)) {
        if (error) *error = QStringLiteral("不能建立文件夹“%1”").arg(shownPath(kindFolder));
        return std::nullopt;
    }
    const QString path = kindFolder + QLatin1Char('/') + name + kTxt;
    bool existed = false;
    // createNewFile claims the path first and reports through existed whether the file was there,
    // so an existing card is reported as existing instead of replaced; only then is the encoded
    // empty text written. With a null error, nullopt alone tells of a failure.
    if (const FileResult made = createNewFile(path, &existed); !made) {
        if (error)
            *error = existed ? QStringLiteral("设定卡“%1”已经存在").arg(shownPath(path))
                             : QStringLiteral("“%1”：%2").arg(shownPath(path), made.error);
        return std::nullopt;
    }
    if (const FileResult written =
            writeFileAtomically(path, ChapterFile::encode(QString(), TextEncoding::Gbk, LineEnd::CrLf));
        !written) {
        if (error) *error = QStringLiteral("“%1”：%2").arg(shownPath(path), written.error);
        return std::nullopt;
    }
    return path;
}
