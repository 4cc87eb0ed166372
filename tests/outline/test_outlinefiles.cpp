// The outline's files as authors write them in any editor: where a chapter's 细纲 lies, its header
// in every spelling, 伏笔 cards and the chapters they name, and the 细纲 carried along when the
// chapter is renamed or deleted.
#include "outline/chapterindex.h"
#include "outline/foreshadow.h"
#include "outline/outlinefiles.h"
#include "outline/outlineheader.h"
#include "support/testfolder.h"
#include "toolkit/chapterfile.h"
#include "toolkit/codec.h"

#include <QDir>
#include <QTest>

namespace {
// The header as one line: planned|status|time|threads|summary|header lines; planned is the
// number, "!" and the text as written for no number, "-" when not given.
QString describe(const Outline::OutlineHeader& h)
{
    // The number is checked before the error, and "-" stays only when the header gave neither. For
    // example, "计划字数：" with nothing after it describes as "-", while "计划字数：四千多" describes as
    // "!四千多".
    QString planned = QStringLiteral("-");
    if (h.planned.value) planned = QString::number(*h.planned.value);
    else if (h.planned.isError()) planned = QLatin1Char('!') + h.planned.written;
    // There are six fields, with the threads themselves joined by ",". A header with nothing in it
    // therefore reads "-|||||N", as the empty-text row expects with N = 1.
    return QStringList{
        planned, h.status, h.time, h.threads.join(QLatin1Char(',')), h.summary, QString::number(h.headerLines)}
        .join(QLatin1Char('|'));
}

// Gives one mention per card line, joined by spaces in a fixed order: planted, each advance, paid,
// the planned range, then the problems. A card with none of these gives the empty string, as the
// prose-only row expects.
QString describe(const Outline::Foreshadow& f)
{
    QStringList out;
    auto mention = [](const Outline::ChapterMention& m) {
        // The note is shown in parentheses only when it is not empty. For example, reference 第12章
        // with note 主角捡到玉佩 gives 第12章(主角捡到玉佩).
        return m.note.isEmpty() ? m.reference : m.reference + QLatin1Char('(') + m.note + QLatin1Char(')');
    };
    if (f.planted) out << QStringLiteral("埋") + mention(*f.planted);
    for (const auto& a : f.advanced) out << QStringLiteral("推进") + mention(a);
    if (f.paid) out << QStringLiteral("收") + mention(*f.paid);
    if (f.planned) out << QStringLiteral("计划%1~%2").arg(f.planned->from, f.planned->to);
    // Problems come after every mention, so the "planted twice" row expects the warning text after
    // 埋第12章.
    out << f.problems;
    return out.join(QLatin1Char(' '));
}

// Builds one ChapterRef per title, with the path "/b/<title>.txt" and the title as written. A
// title such as "第一卷\第1章 下山" keeps its backslash in both, so ChapterIndex is tested on names
// alone.
QList<Works::ChapterRef> chapters(const QStringList& titles)
{
    QList<Works::ChapterRef> out;
    for (const QString& t : titles) out.append({QStringLiteral("/b/") + t + QStringLiteral(".txt"), t});
    return out;
}

// Every file below the folder, relative, sorted.
QStringList filesBelow(const QString& folder)
{
    // Hidden entries are listed too, so a leftover dot-file would show up. A folder with nothing
    // below it is listed as "name/", so an empty folder left behind after a move still counts as a
    // difference.
    QStringList out;
    QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir()) {
            const QStringList below = filesBelow(info.filePath());
            if (below.isEmpty()) out << info.fileName() + QLatin1Char('/');
            for (const QString& b : below) out << info.fileName() + QLatin1Char('/') + b;
        } else {
            out << info.fileName();
        }
    }
    // Each level sorts its own list, and the caller sorts its expected list before comparing, so
    // order on disk never matters.
    out.sort();
    return out;
}
} // namespace

// Each slot ending in _data fills rows, and Qt Test runs the slot of the same name once per row,
// reading the columns through QFETCH.
class TestOutlineFiles : public QObject {
    Q_OBJECT
private slots:
    void outlinePaths_data();
    void outlinePaths();
    void counts_data();
    void counts();
    void headers_data();
    void headers();
    void headersInEveryForm_data();
    void headersInEveryForm();
    void newOutline();
    void foreshadowLines_data();
    void foreshadowLines();
    void ranges_data();
    void ranges();
    void chapterReferences_data();
    void chapterReferences();
    void foreshadowCards();
    void renamesCarry_data();
    void renamesCarry();
    void renameNeverReplaces();
    void deleteTrashes();
    void misencodedNames();
};

// The rows show the rule: Book/<book>/<rest> maps to Data/<book>/细纲/<rest>, with nested volumes
// and odd characters kept unchanged. Drafts, Data cards, Story files, files lying directly in
// Book, a path without a .txt file and a path climbing out through ".." all get none.
void TestOutlineFiles::outlinePaths_data()
{
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<QString>("outline");
    QTest::newRow("in a volume") << "Book/长篇/第一卷/第1章.txt"
                                 << "Data/长篇/细纲/第一卷/第1章.txt";
    QTest::newRow("in the book") << "Book/长篇/楔子.txt"
                                 << "Data/长篇/细纲/楔子.txt";
    QTest::newRow("volume in a volume") << "Book/长篇/上部/第一卷/第1章.txt"
                                        << "Data/长篇/细纲/上部/第一卷/第1章.txt";
    QTest::newRow("odd names") << "Book/长篇/卷？：/第　一 章𠀀.txt"
                               << "Data/长篇/细纲/卷？：/第　一 章𠀀.txt";
    QTest::newRow("a draft has none") << "Book/草稿箱/稿件1.txt"
                                      << "";
    QTest::newRow("a card has none") << "Data/长篇/人物/林远.txt"
                                     << "";
    QTest::newRow("a story has none") << "Story/故事/第1章.txt"
                                      << "";
    QTest::newRow("a file on the shelf itself") << "Book/说明.txt"
                                                << "";
    QTest::newRow("no chapter file") << "Book/长篇/第一卷"
                                     << "";
    QTest::newRow("stepping out") << "Book/长篇/../../etc/x.txt"
                                  << "";
}

void TestOutlineFiles::outlinePaths()
{
    QFETCH(QString, chapter);
    QFETCH(QString, outline);
    const QString root = QStringLiteral("/app");
    // Both arguments are absolute paths built on root; outlinePathOf takes the root and a chapter
    // path and yields the absolute path of the 细纲.
    const QString got = Outline::outlinePathOf(root, root + QLatin1Char('/') + chapter);
    QCOMPARE(got, outline.isEmpty() ? QString() : root + QLatin1Char('/') + outline);
    // Only rows that have a 细纲 go on to the round trip and the ChapterRef overload.
    if (outline.isEmpty()) return;
    // And back again, which an orphan's chapter is found by.
    QCOMPARE(Outline::chapterPathOf(root, got), root + QLatin1Char('/') + chapter);
    // A chapter the tree could not reach by its Tag has none.
    QCOMPARE(Outline::outlinePathOf(root, Works::ChapterRef{root + "/" + chapter, "x", "GBK"}), QString());
}

void TestOutlineFiles::counts_data()
{
    // The rows show what parseCount accepts: ASCII and full-width digits, thousands commas, a 字
    // suffix, a 约…左右 wrapper, 千, 万 and k multipliers with fractions, and Chinese numerals. It
    // refuses extra words, ranges, a sign, a fractional result, a trailing comma and an oversized
    // number.
    QTest::addColumn<QString>("written");
    QTest::addColumn<qint64>("count"); // -1: no number
    QTest::newRow("digits") << "4000" << qint64(4000);
    QTest::newRow("comma") << "4,000" << qint64(4000);
    QTest::newRow("full-width comma") << "4，000" << qint64(4000);
    QTest::newRow("full-width digits") << "４０００" << qint64(4000);
    QTest::newRow("thousands") << "1,234,567" << qint64(1234567);
    QTest::newRow("with 字") << "4000字" << qint64(4000);
    QTest::newRow("about") << "约4000字左右" << qint64(4000);
    QTest::newRow("千") << "4千" << qint64(4000);
    // 0.45 × 10000 = 4500, so a fraction is allowed when the product comes out whole.
    QTest::newRow("万 with fraction") << "0.45万" << qint64(4500);
    // 3.5 × 1000 = 3500.
    QTest::newRow("k") << "3.5k" << qint64(3500);
    QTest::newRow("Chinese numerals") << "四千" << qint64(4000);
    QTest::newRow("Chinese numerals with 字") << "三千五百字" << qint64(3500);
    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("words") << "很多" << qint64(-1);
    QTest::newRow("digits and words") << "4000多" << qint64(-1);
    QTest::newRow("a range") << "3000-4000" << qint64(-1);
    QTest::newRow("negative") << "-4000" << qint64(-1);
    // 4000.5 has no whole number of characters, so there is no count.
    QTest::newRow("fraction of a character") << "4000.5" << qint64(-1);
    QTest::newRow("trailing comma") << "4000," << qint64(-1);
    // This value fits easily in qint64, yet it is refused, so parseCount applies a ceiling well
    // below the type's range.
    QTest::newRow("too large") << "99999999999999" << qint64(-1);
    QTest::newRow("only 字") << "字" << qint64(-1);
}

void TestOutlineFiles::counts()
{
    QFETCH(QString, written);
    QFETCH(qint64, count);
    const std::optional<qint64> got = Outline::parseCount(written);
    // value_or(-1) folds "no number" into -1 for the comparison. A real result of -1 cannot arise,
    // since the negative row is refused.
    QCOMPARE(got.value_or(-1), count);
}

void TestOutlineFiles::headers_data()
{
    // In headerLines, the header's own lines count along with the blank lines before the summary.
    // For example, "状态：待写\n\n\n林远下山。" gives 3: one header line and two blank lines.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("header");
    QTest::newRow("full-width colons")
        << "计划字数：4000\r\n状态：待写\r\n时间：第三天傍晚\r\n线：主线、感情线\r\n林远下山。"
        << "4000|待写|第三天傍晚|主线,感情线|林远下山。|4";
    QTest::newRow("half-width colon") << "计划字数:4000\n林远下山。"
                                      << "4000||||林远下山。|1";
    QTest::newRow("spaces around") << "  计划字数 ： 4,000 \n 状态 :已写\n林远下山。"
                                   << "4000|已写|||林远下山。|2";
    QTest::newRow("no number is an error") << "计划字数：四千多\n林远下山。"
                                           << "!四千多||||林远下山。|1";
    // An empty value describes as "-", not an error. The lines are "计划字数：", "状态：待写" and the empty
    // line after the final break, so 3 are counted.
    QTest::newRow("empty value is not given") << "计划字数：\r\n状态：待写\r\n"
                                              << "-|待写||||3";
    QTest::newRow("author's own status") << "状态：卡文中\n林远下山。"
                                         << "-|卡文中|||林远下山。|1";
    // The header ends at the first line that is not a known name. A header-like line after the
    // summary is then part of the body, and headerLines is 0.
    QTest::newRow("no header") << "林远下山。\n计划字数：4000"
                               << "-||||林远下山。|0";
    QTest::newRow("header-like line below the summary") << "状态：待写\n林远下山。\n线：感情线\n时间：夜"
                                                        << "-|待写|||林远下山。|1";
    QTest::newRow("blank lines before the summary") << "状态：待写\n\n\n林远下山。"
                                                    << "-|待写|||林远下山。|3";
    QTest::newRow("first of a name twice") << "状态：待写\n状态：已写\n林远下山。"
                                           << "-|待写|||林远下山。|2";
    // 主角 is not a header name, so that line becomes the summary and the 状态 line below it is never
    // read.
    QTest::newRow("unknown name is the summary") << "主角：林远\n状态：待写"
                                                 << "-||||主角：林远|0";
    // Threads split on ，, ;, space and / alike. Repeats are dropped, so 主线, which is written
    // twice, appears once.
    QTest::newRow("threads split every way") << "线：主线，感情线;成长线 主线/暗线"
                                             << "-|||主线,感情线,成长线,暗线||1";
    QTest::newRow("CR only") << "计划字数：3000\r状态：修改中\r林远下山。"
                             << "3000|修改中|||林远下山。|2";
    // A leading U+FEFF is skipped rather than taken as part of the first name.
    QTest::newRow("byte-order mark in the text") << QString(QChar(0xFEFF)) + "状态：待写\n林远下山。"
                                                 << "-|待写|||林远下山。|1";
    // Empty text still counts as one line, so headerLines is 1.
    QTest::newRow("empty") << ""
                           << "-|||||1";
}

void TestOutlineFiles::headers()
{
    QFETCH(QString, text);
    QFETCH(QString, header);
    // The whole describe string is compared, so any wrong field shows in one diff.
    QCOMPARE(describe(Outline::parseHeader(text)), header);
}

void TestOutlineFiles::headersInEveryForm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The summary carries 𠀀, a character outside the Basic Multilingual Plane, which the UTF-16
    // rows store as a surrogate pair.
    const QString text =
        QStringLiteral("计划字数：4,000\r\n状态：修改中\r\n线：主线、感情线\r\n林远下山，遇见苏晚𠀀。\r\n");
    QTest::newRow("GBK CR LF") << Codec::encodeGbk(text);
    QTest::newRow("GBK LF") << Codec::encodeGbk(QString(text).replace("\r\n", "\n"));
    QTest::newRow("GBK CR only") << Codec::encodeGbk(QString(text).replace("\r\n", "\r"));
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with BOM") << Codec::encode(text, TextEncoding::Utf8Bom);
    QTest::newRow("UTF-16 LE") << Codec::encode(text, TextEncoding::Utf16Le);
    QTest::newRow("UTF-16 BE") << Codec::encode(text, TextEncoding::Utf16Be);
}

void TestOutlineFiles::headersInEveryForm()
{
    QFETCH(QByteArray, bytes);
    TestFolder folder;
    folder.write(QStringLiteral("Data/长篇/细纲/第1章.txt"), bytes);
    // ChapterFile::read turns each row's bytes into text. Every row must parse to the same header,
    // whatever the encoding or line ending.
    const auto read = ChapterFile::read(folder.path(QStringLiteral("Data/长篇/细纲/第1章.txt")));
    QVERIFY(read);
    // The time field is empty because the text has no 时间 line. "4,000" reads as 4000, and the
    // final break adds no header line.
    QCOMPARE(describe(Outline::parseHeader(read->text)),
             QStringLiteral("4000|修改中||主线,感情线|林远下山，遇见苏晚𠀀。|3"));
}

void TestOutlineFiles::newOutline()
{
    TestFolder folder;
    // Nothing is written under 细纲 beforehand, so the call must succeed without 第一卷 having been
    // made first.
    const QString path = folder.path(QStringLiteral("Data/长篇/细纲/第一卷/第1章.txt"));
    const FileResult made = Outline::createOutline(path);
    QVERIFY2(made, qPrintable(made.error));
    // As a new chapter is written: code page 936, CR LF, a final break.
    QCOMPARE(folder.read(QStringLiteral("Data/长篇/细纲/第一卷/第1章.txt")),
             Codec::encodeGbk(QStringLiteral("计划字数：\r\n状态：待写\r\n\r\n")));
    // Reading the new file back gives status 待写, no count and headerLines 3: two header lines plus
    // the empty line after them.
    QCOMPARE(describe(Outline::parseHeader(ChapterFile::read(path)->text)), QStringLiteral("-|待写||||3"));
    // An existing 细纲 is never replaced.
    folder.write(QStringLiteral("Data/长篇/细纲/第2章.txt"), Codec::encodeGbk(QStringLiteral("林远下山。")));
    const FileResult again = Outline::createOutline(folder.path(QStringLiteral("Data/长篇/细纲/第2章.txt")));
    // FileResult tests true only on success. Here it fails, its error names the file as 已经存在, and
    // the bytes stay exactly as written.
    QVERIFY(!again);
    QVERIFY(again.error.contains(QStringLiteral("已经存在")));
    QCOMPARE(folder.read(QStringLiteral("Data/长篇/细纲/第2章.txt")), Codec::encodeGbk(QStringLiteral("林远下山。")));
}

void TestOutlineFiles::foreshadowLines_data()
{
    // Only lines starting with a known name count, followed by a full-width or half-width colon. A
    // note follows the reference after a space or "，". The 别名 line adds nothing to the
    // description.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lines");
    QTest::newRow("planted only") << "别名：玉佩\r\n埋：第12章 主角捡到玉佩"
                                  << "埋第12章(主角捡到玉佩)";
    QTest::newRow("advanced twice and paid") << "埋：第12章\n推进：第30章 玉佩发光\n推进:第45章，玉佩碎了\n收：第80章"
                                             << "埋第12章 推进第30章(玉佩发光) 推进第45章(玉佩碎了) 收第80章";
    // 计划回收 goes through the same range reading as parseRange, so 第60-80章 becomes 第60章~第80章.
    QTest::newRow("planned range") << "埋：第十二章\n计划回收：第60-80章"
                                   << "埋第十二章 计划第60章~第80章";
    // An empty 收 leaves the card unpaid, so no 收 appears.
    QTest::newRow("empty paid is not yet") << "埋：第12章\n收："
                                           << "埋第12章";
    // The first 埋 is kept and the second becomes a problem that names its line (2) and the line
    // used (1).
    QTest::newRow("planted twice") << "埋：第12章\n埋：第13章"
                                   << "埋第12章 第2行：“埋”写了不止一次，用第1行的";
    // 收 in the middle of a line is prose, not a card line.
    QTest::newRow("prose is the card's own") << "玉佩是林家的传家宝。\n后来收：不在行首也算吗"
                                             << "";
    QTest::newRow("CR only") << "埋：第1章\r收：第2章"
                             << "埋第1章 收第2章";
}

void TestOutlineFiles::foreshadowLines()
{
    QFETCH(QString, text);
    QFETCH(QString, lines);
    // The card's name is passed apart from its text. foreshadowCards shows each name matching its
    // file's base name.
    QCOMPARE(describe(Outline::parseForeshadow(QStringLiteral("玉佩"), text)), lines);
}

void TestOutlineFiles::ranges_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("range");
    QTest::newRow("short") << "第60-80章"
                           << "第60章~第80章";
    QTest::newRow("both whole") << "第60章-第80章"
                                << "第60章~第80章";
    // Chinese numerals are kept as written, and 至 works as the separator. Bare sides gain 第 and 章.
    QTest::newRow("至") << "第六十至八十章"
                        << "第六十章~第八十章";
    QTest::newRow("到 and full-width tilde") << "第60章～80章"
                                             << "第60章~第80章";
    // A single chapter gives a range from it to itself.
    QTest::newRow("one chapter") << "第70章"
                                 << "第70章~第70章";
    // Numbers written bare stay bare; 第 and 章 are added only when the text has them.
    QTest::newRow("bare numbers") << "60-80"
                                  << "60~80";
    // With one side missing there is no range, compared as the empty string.
    QTest::newRow("a side missing") << "第60-"
                                    << "";
}

void TestOutlineFiles::ranges()
{
    QFETCH(QString, written);
    QFETCH(QString, range);
    const auto got = Outline::parseRange(written);
    QCOMPARE(got ? got->from + QLatin1Char('~') + got->to : QString(), range);
}

void TestOutlineFiles::chapterReferences_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("reference");
    // index is the position in titles, or -1 for none. matches counts every title the reference
    // fits, so a caller can tell when a reference is ambiguous.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("matches");
    // Each title carries its volume before a backslash. Chapter numbers are compared by value, so
    // 12, 十二 and １２ agree.
    const QStringList numbered = {"第一卷\\第1章 下山", "第一卷\\第十二章 风起", "第二卷\\第120章 归来"};
    QTest::newRow("digits find numerals") << numbered << "第12章" << 1 << 1;
    QTest::newRow("numerals find numerals") << numbered << "第十二章" << 1 << 1;
    QTest::newRow("spaces and full-width") << numbered << "第 １２ 章" << 1 << 1;
    // 第12 matches the number 12 exactly; it is not a prefix of 120.
    QTest::newRow("no 第120章 for 第12") << numbered << "第12" << 1 << 1;
    QTest::newRow("not written yet") << numbered << "第80章" << -1 << 0;
    // Three titles exist, but they carry numbers and none of them is 3, so there is no fallback to
    // the third by order.
    QTest::newRow("number past the names is none") << numbered << "第3章" << -1 << 0;
    QTest::newRow("by its title") << numbered << "第十二章 风起" << 1 << 1;
    const QStringList anew = {"第一卷\\第1章", "第一卷\\第2章", "第二卷\\第1章", "第二卷\\第2章"};
    // Numbering starts again in each volume, so 第1章 fits two titles and index gives the first, 0.
    QTest::newRow("numbered anew: the first") << anew << "第1章" << 0 << 2;
    QTest::newRow("numbered anew: with the volume") << anew << "第二卷第1章" << 2 << 1;
    // 第2卷, written in digits, finds 第二卷, and narrows the match to the single title at index 3.
    QTest::newRow("numbered anew: volume in digits") << anew << "第2卷 第2章" << 3 << 1;
    const QStringList named = {"楔子", "初入江湖", "卷二\\风起云涌"};
    // When the titles carry no numbers, 第3章 means the third title by order, which is index 2.
    QTest::newRow("unnumbered: by order") << named << "第3章" << 2 << 1;
    QTest::newRow("unnumbered: bare number") << named << "2" << 1 << 1;
    QTest::newRow("unnumbered: by name") << named << "初入江湖" << 1 << 1;
    // Only three titles exist, so the fourth is none.
    QTest::newRow("unnumbered: past the end") << named << "第4章" << -1 << 0;
    QTest::newRow("empty") << named << "" << -1 << 0;
}

void TestOutlineFiles::chapterReferences()
{
    QFETCH(QStringList, titles);
    QFETCH(QString, reference);
    QFETCH(int, index);
    QFETCH(int, matches);
    const Outline::ChapterIndex chapterIndex(chapters(titles));
    const auto found = chapterIndex.find(reference);
    QCOMPARE(found.index, index);
    QCOMPARE(found.matches, matches);
}

void TestOutlineFiles::foreshadowCards()
{
    // Cards are read from Data/<book>/伏笔 in any encoding: GBK CR LF, UTF-16 LE, or GBK without a
    // final break.
    TestFolder folder;
    folder.write(QStringLiteral("Data/长篇/伏笔/玉佩.txt"),
                 Codec::encodeGbk(QStringLiteral("埋：第12章\r\n收：第80章\r\n")));
    folder.write(QStringLiteral("Data/长篇/伏笔/血海深仇.txt"),
                 Codec::encode(QStringLiteral("埋：第3章\n计划回收：第60-80章\n"), TextEncoding::Utf16Le));
    folder.write(QStringLiteral("Data/长篇/伏笔/第十章的约定.txt"), Codec::encodeGbk(QStringLiteral("推进：第10章")));
    // Not 伏笔: another kind, a save's leftover, another book.
    folder.write(QStringLiteral("Data/长篇/人物/林远.txt"), Codec::encodeGbk(QStringLiteral("埋：第1章")));
    folder.write(QStringLiteral("Data/长篇/伏笔/.玉佩.txt.Ab12Cd"), {});
    folder.write(QStringLiteral("Data/别的书/伏笔/剑.txt"), {});
    QStringList got;
    // The expected order is not by code point, where 玉 (U+7389) would come first; it matches the
    // pinyin order di, xue, yu.
    for (const Outline::Foreshadow& f : Outline::foreshadowsOf(folder.app(), QStringLiteral("长篇")))
        got << f.name + QLatin1Char(':') + describe(f) + QLatin1Char('@') + QFileInfo(f.path).fileName();
    QCOMPARE(got, QStringList({"第十章的约定:推进第10章@第十章的约定.txt",
                               "血海深仇:埋第3章 计划第60章~第80章@血海深仇.txt", "玉佩:埋第12章 收第80章@玉佩.txt"}));
    // A book name of ".." yields no cards, rather than reading a folder outside Data.
    QVERIFY(Outline::foreshadowsOf(folder.app(), QStringLiteral("..")).isEmpty());
}

// The fixture holds 细纲 for 第一卷/第1章, 第一卷/第2章 and 楔子, plus 大纲 and a 人物 card. In every row, 大纲 and
// the card stay where they are.
void TestOutlineFiles::renamesCarry_data()
{
    QTest::addColumn<QString>("from"); // the entry below Book/长篇
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("isChapter");
    QTest::addColumn<QStringList>("after"); // everything below Data/长篇 afterwards
    QTest::newRow("chapter renamed") << "第一卷/第1章.txt"
                                     << "第一卷/第1章 下山.txt" << true
                                     << QStringList{"大纲.txt", "细纲/第一卷/第1章 下山.txt", "细纲/第一卷/第2章.txt",
                                                    "细纲/楔子.txt", "人物/林远.txt"};
    QTest::newRow("chapter moved to another volume")
        << "第一卷/第2章.txt"
        << "第二卷/第2章.txt" << true
        << QStringList{"大纲.txt", "细纲/第一卷/第1章.txt", "细纲/第二卷/第2章.txt", "细纲/楔子.txt", "人物/林远.txt"};
    QTest::newRow("odd names") << "楔子.txt"
                               << "卷？：/楔　子𠀀.txt" << true
                               << QStringList{"大纲.txt", "细纲/第一卷/第1章.txt", "细纲/第一卷/第2章.txt",
                                              "细纲/卷？：/楔　子𠀀.txt", "人物/林远.txt"};
    // A volume rename, with isChapter false, moves the whole 细纲 folder of that volume.
    QTest::newRow("volume renamed") << "第一卷"
                                    << "第一卷 初入江湖" << false
                                    << QStringList{"大纲.txt", "细纲/第一卷 初入江湖/第1章.txt",
                                                   "细纲/第一卷 初入江湖/第2章.txt", "细纲/楔子.txt", "人物/林远.txt"};
    // 第3章 has no 细纲, so nothing moves, and the byte check below is skipped if carried comes back
    // empty.
    QTest::newRow("chapter without 细纲")
        << "第一卷/第3章.txt"
        << "第一卷/第4章.txt" << true
        << QStringList{"大纲.txt", "细纲/第一卷/第1章.txt", "细纲/第一卷/第2章.txt", "细纲/楔子.txt", "人物/林远.txt"};
}

void TestOutlineFiles::renamesCarry()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, isChapter);
    QFETCH(QStringList, after);
    TestFolder folder;
    // Each file holds these bytes followed by its own relative path. The files therefore differ,
    // and the prefix check proves raw bytes moved rather than re-encoded text.
    const QByteArray bytes = Codec::encode(QStringLiteral("状态：待写\n林远下山。"), TextEncoding::Utf16Le);
    for (const char* f :
         {"细纲/第一卷/第1章.txt", "细纲/第一卷/第2章.txt", "细纲/楔子.txt", "大纲.txt", "人物/林远.txt"})
        folder.write(QStringLiteral("Data/长篇/") + QString::fromUtf8(f), bytes + f);
    const QString root = folder.root();
    const QList<Outline::Carried> carried =
        Outline::carryRename(root, root + "/Book/长篇/" + from, root + "/Book/长篇/" + to, isChapter);
    for (const auto& c : carried) QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
    QStringList expected = after;
    expected.sort();
    QCOMPARE(filesBelow(folder.path(QStringLiteral("Data/长篇"))), expected);
    // The bytes went along unchanged.
    if (!carried.isEmpty()) {
        const QString moved = carried.first().to;
        // A carried volume is a folder, so its 第1章.txt is opened instead.
        QFile f(QFileInfo(moved).isDir() ? moved + QStringLiteral("/第1章.txt") : moved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith(bytes));
    }
}

void TestOutlineFiles::renameNeverReplaces()
{
    TestFolder folder;
    const QString root = folder.root();
    folder.write(QStringLiteral("Data/长篇/细纲/第1章.txt"), "one");
    folder.write(QStringLiteral("Data/长篇/细纲/第2章.txt"), "two");
    // Renaming onto 第2章 would overwrite an existing 细纲. Instead, one entry comes back not moved
    // and carrying an error, and both files keep their bytes.
    const auto carried = Outline::carryRename(root, root + "/Book/长篇/第1章.txt", root + "/Book/长篇/第2章.txt", true);
    QCOMPARE(carried.size(), 1);
    QVERIFY(!carried.first().moved);
    QVERIFY(!carried.first().error.isEmpty());
    QCOMPARE(folder.read(QStringLiteral("Data/长篇/细纲/第1章.txt")), QByteArray("one"));
    QCOMPARE(folder.read(QStringLiteral("Data/长篇/细纲/第2章.txt")), QByteArray("two"));

    // A book renamed takes its 细纲 and 大纲 to the Data folder of its new name; its cards stay.
    folder.write(QStringLiteral("Data/长篇/大纲.txt"), "plan");
    folder.write(QStringLiteral("Data/长篇/人物/林远.txt"), "card");
    const auto book = Outline::carryRename(root, root + "/Book/长篇", root + "/Book/新书", false);
    // Two entries are carried, the 细纲 folder and 大纲; the 人物 card stays under the old book name.
    QCOMPARE(book.size(), 2);
    QCOMPARE(filesBelow(folder.path(QStringLiteral("Data"))),
             QStringList({"新书/大纲.txt", "新书/细纲/第1章.txt", "新书/细纲/第2章.txt", "长篇/人物/林远.txt"}));
}

void TestOutlineFiles::deleteTrashes()
{
    TestFolder folder;
    const QString root = folder.root();
    folder.write(QStringLiteral("Data/长篇/细纲/第一卷/第1章.txt"), "one");
    folder.write(QStringLiteral("Data/长篇/细纲/第二卷/孤儿.txt"), "orphan");
    // 第三卷 exists only as an empty folder.
    QDir().mkpath(folder.path(QStringLiteral("Data/长篇/细纲/第三卷")));
    // Deleting a chapter moves its 细纲 into the folder that trashFiles gives, under the same file
    // name.
    const auto chapter = Outline::trashWith(root, root + "/Book/长篇/第一卷/第1章.txt", true);
    QVERIFY(chapter.moved);
    QVERIFY(!folder.exists(QStringLiteral("Data/长篇/细纲/第一卷/第1章.txt")));
    QCOMPARE(QFile(folder.trashFiles() + QStringLiteral("/第1章.txt")).exists(), true);
    // A volume's 细纲 folder goes with it when empty, never with a 细纲 still in it.
    QVERIFY(Outline::trashWith(root, root + "/Book/长篇/第三卷", false).moved);
    QVERIFY(!folder.exists(QStringLiteral("Data/长篇/细纲/第三卷")));
    // 第二卷 still holds an orphan 细纲, so the folder is not moved and the orphan keeps its bytes.
    QVERIFY(!Outline::trashWith(root, root + "/Book/长篇/第二卷", false).moved);
    QCOMPARE(folder.read(QStringLiteral("Data/长篇/细纲/第二卷/孤儿.txt")), QByteArray("orphan"));
    // A chapter without 细纲: nothing.
    QVERIFY(Outline::trashWith(root, root + "/Book/长篇/第一卷/第9章.txt", true).from.isEmpty());
}

void TestOutlineFiles::misencodedNames()
{
    TestFolder folder;
    const QString root = folder.root();
    // Names as an archive made on Windows unpacks them: the volume, or the file, in code page 936.
    folder.writeBytesNamed("Data/长篇/细纲/" + gbk(QStringLiteral("第二卷")) + "/第1章.txt", "x");
    folder.writeBytesNamed("Data/长篇/细纲/第一卷/" + gbk(QStringLiteral("第1章")) + ".txt", "x");
    folder.write(QStringLiteral("Data/长篇/细纲/第一卷/第2章.txt"), "x");
    QVERIFY(Outline::existsMisencoded(root, root + QStringLiteral("/Data/长篇/细纲/第二卷/第1章.txt")));
    QVERIFY(Outline::existsMisencoded(root, root + QStringLiteral("/Data/长篇/细纲/第一卷/第1章.txt")));
    // Under its names in UTF-8, or nowhere: no.
    QVERIFY(!Outline::existsMisencoded(root, root + QStringLiteral("/Data/长篇/细纲/第一卷/第2章.txt")));
    QVERIFY(!Outline::existsMisencoded(root, root + QStringLiteral("/Data/长篇/细纲/第一卷/第3章.txt")));
    // A path outside root is never reported.
    QVERIFY(!Outline::existsMisencoded(root, QStringLiteral("/elsewhere/第1章.txt")));
}

QTEST_GUILESS_MAIN(TestOutlineFiles)
#include "test_outlinefiles.moc"
