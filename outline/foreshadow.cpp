/*
 * Reads 伏笔 cards line by line through splitNamedLine: lines named 埋, 推进, 收 or 计划回收 that have a
 * value become chapter mentions, the value's first word being the reference and the rest its note.
 * parseForeshadow gathers them for one card's text and passes 计划回收's reference through parseRange.
 * foreshadowsOf finds a book's card files, reads each and parses it. A repeated once-only name or
 * an unreadable range is kept as a problem on the card, never as a failure.
 */
#include "outline/foreshadow.h"

#include "outline/outlineheader.h"

#include "toolkit/chapterfile.h"
#include "toolkit/files.h"
#include "works/shelves.h"
#include "works/treeorder.h"

#include <QDir>

namespace {
enum class Key { None, Planted, Advanced, Paid, Planned };

// A name other than the four, or a line with no short name and colon, gives Key::None, so the line
// stays card text.
Key keyOf(QStringView line, QStringView* value)
{
    QStringView name;
    if (!Outline::splitNamedLine(line, &name, value)) return Key::None;
    if (name == u"埋") return Key::Planted;
    if (name == u"推进") return Key::Advanced;
    if (name == u"收") return Key::Paid;
    if (name == u"计划回收") return Key::Planned;
    return Key::None;
}

bool endsReference(QChar c) { return c.isSpace() || QStringView(u"，,。；;、").contains(c); }

// The reference runs to the first space or listed punctuation mark; the marks after it are skipped
// and the trimmed rest is the note, so 第12章，主角捡到玉佩 gives 第12章 and 主角捡到玉佩.
Outline::ChapterMention mentionOf(QStringView value, int line)
{
    qsizetype end = 0;
    while (end < value.size() && !endsReference(value[end])) ++end;
    qsizetype noteStart = end;
    while (noteStart < value.size() && endsReference(value[noteStart])) ++noteStart;
    return {value.left(end).toString(), value.mid(noteStart).trimmed().toString(), line};
}
} // namespace

namespace Outline {
std::optional<PlannedRange> parseRange(QStringView written)
{
    written = written.trimmed();
    // 至 and 到 count as dashes, so 第60至80章 splits like 第60-80章.
    static const QString dashes = QStringLiteral("-－–—~～至到");
    qsizetype cut = -1;
    // The first dash after the first character: 第60-80章.
    for (qsizetype i = 1; i < written.size() && cut < 0; ++i)
        if (dashes.contains(written[i])) cut = i;
    if (cut < 0) {
        if (written.isEmpty()) return std::nullopt;
        return PlannedRange{written.toString(), written.toString()};
    }
    QString from = written.left(cut).trimmed().toString();
    QString to = written.mid(cut + 1).trimmed().toString();
    if (from.isEmpty() || to.isEmpty()) return std::nullopt;
    // 第60-80章: each side takes what the other has.
    if (from.startsWith(u'第') && !to.startsWith(u'第')) to.prepend(u'第');
    if (!from.startsWith(u'第') && to.startsWith(u'第')) from.prepend(u'第');
    // Worked: 第60-80章 cuts at index 3 into 第60 and 80章; 第 goes onto 80章, then 章 onto 第60, giving
    // 第60章 to 第80章.
    for (const QChar unit : {u'章', u'回', u'节'}) {
        if (to.endsWith(unit) && !from.endsWith(unit)) from.append(unit);
        if (from.endsWith(unit) && !to.endsWith(unit)) to.append(unit);
    }
    return PlannedRange{from, to};
}

Foreshadow parseForeshadow(const QString& name, QStringView text)
{
    Foreshadow f;
    f.name = name;
    int number = 0;
    qsizetype start = 0;
    auto problem = [&f, &number](const QString& why) {
        f.problems.append(QStringLiteral("第%1行：%2").arg(number).arg(why));
    };
    // Running i up to text.size() makes the end of the text one more line end, so a last line
    // without a break is still read; CR LF is one break, a lone CR or LF one each, and number
    // stays 1-based.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
        const QStringView line = text.mid(start, i - start);
        if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
        ++number;
        QStringView value;
        const Key key = keyOf(line, &value);
        if (key == Key::None) continue;
        if (value.isEmpty()) continue; // 收： not filled in yet
        switch (key) {
        case Key::Planted:
            // The first of a once-only name stays; a later one is reported with the line of the
            // one kept.
            if (f.planted) problem(QStringLiteral("“埋”写了不止一次，用第%1行的").arg(f.planted->line));
            else f.planted = mentionOf(value, number);
            break;
        case Key::Advanced: f.advanced.append(mentionOf(value, number)); break;
        case Key::Paid:
            if (f.paid) problem(QStringLiteral("“收”写了不止一次，用第%1行的").arg(f.paid->line));
            else f.paid = mentionOf(value, number);
            break;
        case Key::Planned:
            if (f.planned) {
                problem(QStringLiteral("“计划回收”写了不止一次，用第%1行的").arg(f.planned->line));
            } else if (auto range = parseRange(mentionOf(value, number).reference)) {
                range->line = number;
                f.planned = range;
            } else {
                problem(QStringLiteral("“计划回收”看不出是哪几章"));
            }
            break;
        case Key::None: break;
        }
    }
    return f;
}

QList<Foreshadow> foreshadowsOf(const AppFolder& folder, const QString& book)
{
    QList<Foreshadow> out;
    if (book.isEmpty() || checkEntryName(book)) return out;
    const QString kindFolder =
        folder.path(Works::kDataShelf + QLatin1Char('/') + book + QLatin1Char('/') + kForeshadowKind);
    QStringList files = QDir(kindFolder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    // Hidden files, names not ending in .txt in any case, and a name that is only the extension
    // are not cards.
    files.removeIf([](const QString& n) {
        return n.startsWith(QLatin1Char('.')) || !n.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)
               || n.size() == 4;
    });
    Works::sortAsTree(files);
    for (const QString& file : std::as_const(files)) {
        const QString path = kindFolder + QLatin1Char('/') + file;
        const auto read = ChapterFile::read(path);
        if (!read) continue;
        // The card's name is its file name without the .txt.
        Foreshadow f = parseForeshadow(file.chopped(4), read->text);
        f.path = path;
        out.append(f);
    }
    return out;
}
} // namespace Outline
