// Setting cards as the shelf holds them: names and aliases from plain chapter files in any form
// another program writes, the names found in a text, near names, and a book's appearances.
#include "cards/card.h"
#include "cards/mentions.h"
#include "cards/rename.h"
#include "support/testfolder.h"
#include "toolkit/codec.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Joins the card's names with '|' so one QCOMPARE checks them all. The expected rows put the
// card's own name first and its aliases after it in order, and they drop an alias that repeats the
// name.
QString names(const Card& c) { return c.names().join(QLatin1Char('|')); }

// Builds a NameIndex over the cards and writes each hit as owner@start:matched, with hits
// separated by spaces. h.card indexes into cards, so the hit shows the owning card's name even
// when an alias or a variant matched. For example, 林远 with alias 小林 over "小林见了林师兄" gives "林远@0:小林
// 林远@4:林师兄". Start and length count QString UTF-16 units.
QString hitsOf(const QList<Card>& cards, const QString& text)
{
    QStringList out;
    for (const NameHit& h : NameIndex(cards).find(text))
        out.append(QStringLiteral("%1@%2:%3").arg(cards[h.card].name).arg(h.start).arg(text.mid(h.start, h.length)));
    return out.join(QLatin1Char(' '));
}

// Only the name, the aliases and the kind are set, and the kind defaults to 人物. That is all the
// index, the rename and the scan tests below use.
Card card(const QString& name, const QStringList& aliases = {}, const QString& kind = QStringLiteral("人物"))
{
    Card c;
    c.name = name;
    c.aliases = aliases;
    c.kind = kind;
    return c;
}

// A rename's places as line:column form, + ticked or - with the note.
QString placesOf(const CardRename& rename, const QString& text)
{
    // Line and column count from zero, and the column counts UTF-16 units within the line. The
    // note follows the sign directly, so a plain ticked place reads "0:0 林远 +".
    QStringList out;
    for (const Match& m : rename.places(text))
        out.append(QStringLiteral("%1:%2 %3 %4%5")
                       .arg(m.line)
                       .arg(m.column)
                       .arg(m.matched, m.offered ? QStringLiteral("+") : QStringLiteral("-"), m.note));
    return out.join(QLatin1Char('\n'));
}
} // namespace

// QTest runs each private slot as a test. A slot ending in _data only supplies rows to the slot of
// the same name without the suffix.
class TestCards : public QObject {
    Q_OBJECT
private slots:
    void aliasLine_data();
    void aliasLine();
    void cardFiles_data();
    void cardFiles();
    void commonCardsAndKinds();
    void namesFound_data();
    void namesFound();
    void renamePlaces_data();
    void renamePlaces();
    void renameReplacesOnlyItsPlaces();
    void nearNamesOffered_data();
    void nearNamesOffered();
    void refusedNames_data();
    void refusedNames();
    void newCardIsAChapter();
    void newCardNeverReplaces();
    void bookOfAChapter_data();
    void bookOfAChapter();
    void chaptersInTreeOrder();
    void chaptersInFoldersNamedInCodePage936();
    void bookAppearances();
    void scanStops();
};

// A line counts as an alias line only when, after surrounding spaces and a byte-order mark, it
// begins with 别名 and an ASCII or full-width colon. The aliases after the colon are split on any
// listed separator, and empty pieces and repeats are dropped.
void TestCards::aliasLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("isAliasLine");
    QTest::addColumn<QString>("aliases");
    QTest::newRow("full-width colon, 、") << "别名：小林、林师兄" << true << "小林|林师兄";
    QTest::newRow("ascii colon") << "别名:小林" << true << "小林";
    QTest::newRow("every separator") << "别名：甲，乙,丙;丁；戊 己\t庚　辛" << true << "甲|乙|丙|丁|戊|己|庚|辛";
    QTest::newRow("spaces around") << "  别名 ： 小林 、 林哥  " << true << "小林|林哥";
    QTest::newRow("doubled separators, repeats") << "别名：小林、、小林，，" << true << "小林";
    // A bare "别名：" still counts as an alias line, so aliasesOf yields an empty list rather than
    // none.
    QTest::newRow("no aliases after colon") << "别名：" << true << "";
    // The literal is read as UTF-8, so the line starts with U+FEFF before 别名.
    QTest::newRow("byte-order mark inside") << "\xEF\xBB\xBF别名：阿远" << true << "阿远";
    QTest::newRow("no colon") << "别名小林" << false << "";
    QTest::newRow("ordinary first line") << "林远，青云宗弟子" << false << "";
    // 别名 must start the line, so a colon later in the line does not count.
    QTest::newRow("alias later in the line") << "他的别名：小林" << false << "";
}

void TestCards::aliasLine()
{
    QFETCH(QString, line);
    QFETCH(bool, isAliasLine);
    QFETCH(QString, aliases);
    // aliasesOf returns no value for a line that is not an alias line. The aliases are compared
    // only when a list came back.
    const auto got = Cards::aliasesOf(line);
    QCOMPARE(got.has_value(), isAliasLine);
    if (got) QCOMPARE(got->join(QLatin1Char('|')), aliases);
}

// Each row writes one file below Data/书 and expects exactly one card. The name is the file name
// without a .txt suffix, the kind is the folder, and the text's encoding and line breaks vary from
// row to row.
void TestCards::cardFiles_data()
{
    QTest::addColumn<QString>("file"); // below Data/书
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("kind");
    const QString text = QStringLiteral("别名：小林、林师兄\r\n青云宗弟子。\r\n");
    QTest::newRow("gbk crlf") << "人物/林远.txt" << gbk(text) << "林远|小林|林师兄"
                              << "人物";
    QTest::newRow("utf-8 lf") << "人物/林远.txt" << QStringLiteral("别名:小林\n弟子\n").toUtf8() << "林远|小林"
                              << "人物";
    QTest::newRow("utf-8 with bom") << "人物/林远.txt" << QByteArray("\xEF\xBB\xBF") + text.toUtf8()
                                    << "林远|小林|林师兄"
                                    << "人物";
    QTest::newRow("utf-16le cr only") << "人物/林远.txt"
                                      << Codec::encode(QStringLiteral("别名：小林\r弟子\r"), TextEncoding::Utf16Le)
                                      << "林远|小林"
                                      << "人物";
    QTest::newRow("utf-16be") << "地点/青云山.txt" << Codec::encode(text, TextEncoding::Utf16Be) << "青云山|小林|林师兄"
                              << "地点";
    // An empty file is still a card, holding only its name.
    QTest::newRow("empty card") << "物品/玄铁剑.txt" << QByteArray() << "玄铁剑"
                                << "物品";
    QTest::newRow("alias line only, no break") << "人物/林远.txt" << gbk(QStringLiteral("别名：远哥")) << "林远|远哥"
                                               << "人物";
    // An alias equal to the card's own name is not listed a second time.
    QTest::newRow("own name among aliases")
        << "人物/林远.txt" << gbk(QStringLiteral("别名：林远、远哥\r\n")) << "林远|远哥"
        << "人物";
    // The expected card has no aliases: the 别名 line stands second, after the line that holds the
    // kept byte.
    QTest::newRow("stray byte kept") << "人物/林远.txt" << QByteArray("\x81\r\n") + gbk(QStringLiteral("别名：远哥"))
                                     << "林远"
                                     << "人物";
    // Only the final .txt is cut, so inner dots and spaces stay in the name.
    QTest::newRow("dots and spaces in the name") << "势力/天机 阁.v2.txt" << QByteArray() << "天机 阁.v2"
                                                 << "势力";
    // The suffix matches whatever its case.
    QTest::newRow("upper-case suffix") << "人物/苏晚.TXT" << QByteArray() << "苏晚"
                                       << "人物";
}

void TestCards::cardFiles()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, names);
    QFETCH(QString, kind);
    TestFolder folder;
    folder.write(QStringLiteral("Data/书/") + file, bytes);
    const QList<Card> cards = Cards::scanCards(folder.app(), QStringLiteral("书"));
    QCOMPARE(cards.size(), 1);
    QCOMPARE(::names(cards[0]), names);
    QCOMPARE(cards[0].kind, kind);
    QCOMPARE(cards[0].path, folder.path(QStringLiteral("Data/书/") + file));
    // A card found in the book's own Data folder is not a common card; only cards under 通用 are
    // marked common.
    QVERIFY(!cards[0].common);
}

// scanCards takes .txt files inside kind folders of the book and of 通用. It skips another book's
// folder, files beside the kinds, hidden files and other suffixes, and it skips every 细纲 folder,
// whether it is flat, has a volume or lies under 通用.
void TestCards::commonCardsAndKinds()
{
    TestFolder folder;
    folder.write(QStringLiteral("Data/书/人物/林远.txt"), {});
    folder.write(QStringLiteral("Data/书/功法/太玄经.txt"), {});
    folder.write(QStringLiteral("Data/通用/地点/长安.txt"), {});
    folder.write(QStringLiteral("Data/别的书/人物/张三.txt"), {});
    // Not cards: a file beside the kinds, a hidden file, a save's leftover, another suffix.
    folder.write(QStringLiteral("Data/书/大纲.txt"), {});
    folder.write(QStringLiteral("Data/书/人物/.林远.txt.Ab12Cd"), {});
    folder.write(QStringLiteral("Data/书/人物/.hidden.txt"), {});
    folder.write(QStringLiteral("Data/书/人物/照片.jpg"), {});
    // The chapters' 细纲 are the outline's files, whether the chapter lies in a volume or not.
    folder.write(QStringLiteral("Data/书/细纲/楔子.txt"), {});
    folder.write(QStringLiteral("Data/书/细纲/第一卷/第1章.txt"), {});
    folder.write(QStringLiteral("Data/通用/细纲/林远.txt"), {});
    const QList<Card> cards = Cards::scanCards(folder.app(), QStringLiteral("书"));
    QStringList got;
    // A star marks a common card, so the order and the origin of each card are checked in one
    // list.
    for (const Card& c : cards) got.append(c.kind + QLatin1Char('/') + c.name + (c.common ? "*" : ""));
    QCOMPARE(got, QStringList({"功法/太玄经", "人物/林远", "地点/长安*"}));
    const QStringList kinds = Cards::kindsOf(folder.app(), QStringLiteral("书"));
    // 物品 and 势力 are listed without any folder of that name, and 细纲 is left out although such
    // folders exist.
    QCOMPARE(kinds, QStringList({"功法", "人物", "地点", "物品", "势力"}));
    // A book named ".." yields nothing, so the book name cannot climb out of Data.
    QVERIFY(Cards::scanCards(folder.app(), QStringLiteral("..")).isEmpty());
    // Nor is a new card made there.
    QString error;
    // writeNewCard refuses 细纲 as a kind: it returns no path, names the folder in the error and
    // writes no file.
    QVERIFY(!Cards::writeNewCard(folder.app(), QStringLiteral("书"), QStringLiteral("细纲"), QStringLiteral("林远"),
                                 &error));
    QVERIFY(error.contains(QStringLiteral("细纲")));
    QVERIFY(!folder.exists(QStringLiteral("Data/书/细纲/林远.txt")));
}

void TestCards::namesFound_data()
{
    QTest::addColumn<QList<Card>>("cards");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hits");
    const QList<Card> lin = {card("林远", {"小林", "林师兄"}), card("林远山"), card("苏晚")};
    QTest::newRow("name and aliases") << lin << "小林见了林师兄"
                                      << "林远@0:小林 林远@4:林师兄";
    // At offset 0 the longer 林远山 is taken rather than 林远, and the search goes on after it, so the
    // lone 林远 at 4 is its own hit.
    QTest::newRow("longer name wins") << lin << "林远山和林远"
                                      << "林远山@0:林远山 林远@4:林远";
    QTest::newRow("side by side") << lin << "林远苏晚"
                                  << "林远@0:林远 苏晚@2:苏晚";
    // A name split by a line break is not found.
    QTest::newRow("across a line break none") << lin << "林\r\n远"
                                              << "";
    // 𠀀 lies outside the Basic Multilingual Plane and takes two UTF-16 units, so the hit starts at
    // 2, not 1.
    QTest::newRow("after a surrogate pair") << lin << "𠀀林远"
                                            << "林远@2:林远";
    // 林 and 远 appear here, but not next to each other, so there is no hit.
    QTest::newRow("nothing") << lin << "一片树林，远处"
                             << "";
    QTest::newRow("no cards") << QList<Card>() << "林远"
                              << "";
    // Two cards with one alias: the first keeps it.
    QTest::newRow("alias shared") << QList<Card>{card("甲", {"阿大"}), card("乙", {"阿大"})} << "阿大"
                                  << "甲@0:阿大";
    // Names the matcher sees alike are one name, kept by one card whatever the order: the plain
    // form before another, a name before an alias.
    QTest::newRow("full-width space first") << QList<Card>{card("林　远"), card("林远")} << "林远笑，林 远哭"
                                            << "林远@0:林远 林远@4:林 远";
    QTest::newRow("full-width space second") << QList<Card>{card("林远"), card("林　远")} << "林远笑，林 远哭"
                                             << "林远@0:林远 林远@4:林 远";
    QTest::newRow("traditional second") << QList<Card>{card("林远"), card("林遠")} << "林遠笑"
                                        << "林远@0:林遠";
    // The name 林遠 outranks 甲's alias 林远, which the matcher sees as the same name, so the hit goes
    // to 林遠.
    QTest::newRow("alias alike") << QList<Card>{card("甲", {"林远"}), card("林遠")} << "林远"
                                 << "林遠@0:林远";
    // A name across the border of two pieces of a very long line is one name.
    const QString longLine = QString(100000, u'。') + QStringLiteral("林远") + QString(100000, u'。');
    QTest::newRow("200,000-character line") << lin << longLine << "林远@100000:林远";
}

void TestCards::namesFound()
{
    QFETCH(QList<Card>, cards);
    QFETCH(QString, text);
    QFETCH(QString, hits);
    QCOMPARE(hitsOf(cards, text), hits);
}

// Each expected place reads line:column matched, then + for ticked or - for unticked, then the
// note. The rename turns 林远 into 林近.
void TestCards::renamePlaces_data()
{
    QTest::addColumn<QList<Card>>("cards"); // after the rename: the first is 林近, once 林远
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("places");
    const QList<Card> lin = {card("林近", {"小林", "林远哥"}), card("林远山"), card("苏晚")};
    // Columns 0, 4, 9 and 13 follow from "林远说，" taking 4 units, "林 远" taking 3 and "笑，" taking 2.
    // A spelling that differs from the old name is ticked with a note quoting it.
    QTest::newRow("name, fillers, traditional") << lin << "林远说，林 远笑，林遠哭，林＊远走"
                                                << "0:0 林远 +\n0:4 林 远 +写作“林 远”\n0:9 林遠 +写作“林遠”\n"
                                                   "0:13 林＊远 +写作“林＊远”";
    // The 林远 inside 林远山 is offered unticked, with a note naming that card. The free-standing 林远 at
    // 4 is ticked.
    QTest::newRow("inside a longer card's name") << lin << "林远山和林远"
                                                 << "0:0 林远 -在“林远山”里，那是设定卡“人物/林远山”的名字\n0:4 林远 +";
    // The 林远 at column 1 overlaps the card's own alias 小林, and the 林远 at 4 lies inside its alias
    // 林远哥, so both are unticked.
    QTest::newRow("inside its own aliases") << lin << "小林远看林远哥"
                                            << "0:1 林远 -在本卡的别名“小林”里\n0:4 林远 -在本卡的别名“林远哥”里";
    QTest::newRow("lines of every style") << lin << "甲\r\n乙\n丙\r林远"
                                          << "3:0 林远 +";
    // Another card still named 林远 may be meant by the text, so the place stays unticked.
    QTest::newRow("a namesake keeps the name") << QList<Card>{card("林远", {}, "地点"), card("林近")} << "林远"
                                               << "0:0 林远 -这里标为同名的设定卡“地点/林远”";
    QTest::newRow("nothing") << lin << "一片树林，远处"
                             << "";
}

void TestCards::renamePlaces()
{
    QFETCH(QList<Card>, cards);
    QFETCH(QString, text);
    QFETCH(QString, places);
    // The renamed card is the first one, except in the namesake row, where the first card still
    // bears 林远 and the renamed card is second.
    const int renamed = cards.first().name == QStringLiteral("林近") ? 0 : 1;
    // The arguments are the book, the cards, the index of the renamed card, the old name and the
    // new name.
    const CardRename rename(QStringLiteral("书"), cards, renamed, QStringLiteral("林远"), QStringLiteral("林近"));
    QCOMPARE(placesOf(rename, text), places);
}

void TestCards::renameReplacesOnlyItsPlaces()
{
    const QList<Card> cards = {card("林近"), card("林远山")};
    const CardRename rename(QStringLiteral("书"), cards, 0, QStringLiteral("林远"), QStringLiteral("林近"));
    // Stray bytes kept as the codec keeps them, breaks of every style, a surrogate pair.
    const QString text =
        Codec::decode(QByteArray("\x81\x7f") + gbk(QStringLiteral("林远山见林远\r林 远\n😀林遠\r\n"))).text;
    // The text comes from decoding raw bytes with two stray bytes in front. Its four places are 林远
    // inside 林远山 (unticked), 见林远, 林 远 on the second line and 林遠 after an emoji.
    ChapterHits expected;
    // The preview's places go into the ChapterHits that replace checks the text against.
    expected.matches = rename.places(text);
    QCOMPARE(expected.matches.size(), 4);
    int replaced = 0;
    // With nothing unticked, the three ticked places change and 林远山 stays. Encoding back gives the
    // same stray bytes and breaks.
    const auto all = rename.replace(text, expected, {}, &replaced);
    QVERIFY(all);
    QCOMPARE(replaced, 3);
    QCOMPARE(Codec::encode(*all, TextEncoding::Gbk),
             QByteArray("\x81\x7f") + gbk(QStringLiteral("林远山见林近\r林近\n😀林近\r\n")));
    // A place the author unticked stays as written.
    const auto some = rename.replace(text, expected, {{1, 0}}, &replaced);
    QVERIFY(some);
    QCOMPARE(replaced, 2);
    QCOMPARE(*some, QString(text)
                        .replace(QStringLiteral("见林远"), QStringLiteral("见林近"))
                        .replace(QStringLiteral("林遠"), QStringLiteral("林近")));
    // A text whose places moved since the preview is not touched.
    QVERIFY(!rename.replace(QStringLiteral("林远") + text, expected, {}, &replaced));
}

// Rows are checked against the cards 林远 (alias 林哥) and 苏晚晴. Each near name is written
// found→name×count.
void TestCards::nearNamesOffered_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("near");
    // 林原 differs from 林远 in one character and occurs twice. 林远 itself is not offered.
    QTest::newRow("one character changed") << "林原拔剑。林远收剑。林原笑了。"
                                           << "林原→林远×2";
    QTest::newRow("first character changed") << "材远来了"
                                             << "材远→林远×1";
    QTest::newRow("the name itself") << "林远来了"
                                     << "";
    QTest::newRow("an alias is no near name") << "林哥来了"
                                              << "";
    QTest::newRow("ordinary words") << "走进林中，林里很静"
                                    << "";
    // Punctuation between the characters stops the pair from counting as a near name.
    QTest::newRow("across punctuation") << "林，远"
                                        << "";
    // 苏晓晴 differs from 苏晚晴 in its middle character. The exact 苏晚晴 is not offered.
    QTest::newRow("three characters") << "苏晚晴和苏晓晴"
                                      << "苏晓晴→苏晚晴×1";
}

void TestCards::nearNamesOffered()
{
    QFETCH(QString, text);
    QFETCH(QString, near);
    const QList<Card> cards = {card("林远", {"林哥"}), card("苏晚晴")};
    QStringList got;
    for (const NearName& n : nearNames(cards, NameIndex(cards), text))
        got.append(QStringLiteral("%1→%2×%3").arg(n.found, n.name).arg(n.count));
    QCOMPARE(got.join(QLatin1Char(' ')), near);
}

void TestCards::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << "林远" << false;
    QTest::newRow("inner space") << "天机 阁" << false;
    QTest::newRow("slash") << "林/远" << true;
    QTest::newRow("backslash") << "林\\远" << true;
    QTest::newRow("dot dot") << "林..远" << true;
    QTest::newRow("parent") << ".." << true;
    QTest::newRow("leading dot") << ".林远" << true;
    QTest::newRow("control character") << "林\t远" << true;
    QTest::newRow("line break") << "林\n远" << true;
    QTest::newRow("blank") << "  " << true;
    QTest::newRow("padded") << " 林远" << true;
    QTest::newRow("too long") << QString(200, u'林') << true;
}

// checkName returns a value only for a refused name. writeNewCard must agree with it: it gives no
// path and sets the error exactly when the name is refused.
void TestCards::refusedNames()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);
    QCOMPARE(Cards::checkName(name).has_value(), refused);
    TestFolder folder;
    QString error;
    const auto path = Cards::writeNewCard(folder.app(), QStringLiteral("书"), QStringLiteral("人物"), name, &error);
    QCOMPARE(!path.has_value(), refused);
    QCOMPARE(error.isEmpty(), !refused);
    // A refused name makes nothing anywhere.
    if (refused) QVERIFY(!folder.exists(QStringLiteral("Data")));
}

// A new card is a file holding a single CRLF at Data/书/人物/林远.txt, and the next scan finds it.
void TestCards::newCardIsAChapter()
{
    TestFolder folder;
    QString error;
    const auto path =
        Cards::writeNewCard(folder.app(), QStringLiteral("书"), QStringLiteral("人物"), QStringLiteral("林远"), &error);
    QVERIFY2(path, qPrintable(error));
    QCOMPARE(*path, folder.path(QStringLiteral("Data/书/人物/林远.txt")));
    QCOMPARE(folder.read(QStringLiteral("Data/书/人物/林远.txt")), QByteArray("\r\n"));
    QCOMPARE(Cards::scanCards(folder.app(), QStringLiteral("书")).size(), 1);
}

// Writing a card whose file exists fails with 已经存在, and the old bytes stay unchanged.
void TestCards::newCardNeverReplaces()
{
    TestFolder folder;
    folder.write(QStringLiteral("Data/书/人物/林远.txt"), gbk(QStringLiteral("青云宗弟子")));
    QString error;
    QVERIFY(!Cards::writeNewCard(folder.app(), QStringLiteral("书"), QStringLiteral("人物"), QStringLiteral("林远"),
                                 &error));
    QVERIFY(error.contains(QStringLiteral("已经存在")));
    QCOMPARE(folder.read(QStringLiteral("Data/书/人物/林远.txt")), gbk(QStringLiteral("青云宗弟子")));
}

// Only Book/<book>/… and Data/<book>/… paths name a book. 通用, a file straight under Book, another
// shelf and a folder that merely starts with Book all give an empty string.
void TestCards::bookOfAChapter_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("book");
    QTest::newRow("chapter") << "Book/书/卷一/第一章.txt"
                             << "书";
    QTest::newRow("card") << "Data/书/人物/林远.txt"
                          << "书";
    QTest::newRow("common card") << "Data/通用/人物/林远.txt"
                                 << "";
    QTest::newRow("draft at the shelf") << "Book/草稿.txt"
                                        << "";
    QTest::newRow("story shelf") << "Story/书/第一章.txt"
                                 << "";
    QTest::newRow("shelf name as a prefix only") << "Bookish/书/第一章.txt"
                                                 << "";
}

void TestCards::bookOfAChapter()
{
    QFETCH(QString, relative);
    QFETCH(QString, book);
    TestFolder folder;
    QCOMPARE(Cards::bookOf(folder.app(), folder.path(relative)), book);
}

void TestCards::chaptersInTreeOrder()
{
    TestFolder folder;
    // Top-level chapters come before the volume folder, and their expected order follows the
    // chapter numbers 1, 2 and 10, whether written in digits or in Chinese numerals. The hidden
    // leftover and the .jpg file are not chapters, and a chapter in a volume is titled
    // volume\chapter.
    for (const char* f : {"Book/书/第十章.txt", "Book/书/第2章.txt", "Book/书/卷一/第一章.txt", "Book/书/第一章.txt",
                          "Book/书/.第三章.txt.Ab12Cd", "Book/书/封面.jpg"})
        folder.write(QStringLiteral("%1").arg(QString::fromUtf8(f)), {});
    QStringList titles;
    for (const Works::ChapterRef& c : Cards::chaptersOf(folder.app(), QStringLiteral("书"))) titles.append(c.title);
    QCOMPARE(titles, QStringList({"第一章", "第2章", "第十章", "卷一\\第一章"}));
}

void TestCards::chaptersInFoldersNamedInCodePage936()
{
    // The tree shows a volume unpacked from a Windows archive (its name in code page 936) with its
    // chapters; so does the cards' list of the book, where it cannot be read until renamed. A
    // volume of the same name in UTF-8 beside it is another.
    TestFolder folder;
    // writeBytesNamed names the volume with raw GBK bytes. The next write makes a UTF-8 folder of
    // the same name, so two chapters share the title 第二卷\第二章.
    folder.write(QStringLiteral("Book/书/第一章.txt"), gbk(QStringLiteral("无人")));
    folder.writeBytesNamed(QByteArrayLiteral("Book/书/") + gbk(QStringLiteral("第二卷")) + "/第二章.txt",
                           gbk(QStringLiteral("林远")));
    folder.write(QStringLiteral("Book/书/第二卷/第二章.txt"), gbk(QStringLiteral("林远")));
    folder.write(QStringLiteral("Book/书/第三卷/第三章.txt"), gbk(QStringLiteral("无人")));
    const QList<Works::ChapterRef> chapters = Cards::chaptersOf(folder.app(), QStringLiteral("书"));
    QStringList titles;
    for (const Works::ChapterRef& c : chapters) titles.append(c.title);
    QCOMPARE(titles, QStringList({"第一章", "第二卷\\第二章", "第二卷\\第二章", "第三卷\\第三章"}));
    // Exactly one chapter carries a leftOut reason: the one whose folder name cannot be read.
    QCOMPARE(std::count_if(chapters.cbegin(), chapters.cend(), [](const auto& c) { return !c.leftOut.isEmpty(); }), 1);

    // Its name's mentions are not read through the other volume's file.
    BookMentions scan;
    // Both 第二章 files hold 林远, so a single counted chapter with an empty leftOut shows that the
    // left-out chapter was not read, nor read through its readable namesake.
    QSignalSpy done(&scan, &BookMentions::finished);
    scan.start({card("林远")}, chapters);
    QVERIFY(done.wait(10000));
    const QList<int> seen = scan.perCard()[0].chapters;
    QCOMPARE(seen.size(), 1);
    QVERIFY(chapters[seen[0]].leftOut.isEmpty());
}

// The four chapters are written in GBK, UTF-8, UTF-16LE and GBK. 林远 counts twice in chapter 0 (林远
// and 小林) and once in chapter 2 (林师兄).
void TestCards::bookAppearances()
{
    TestFolder folder;
    folder.write(QStringLiteral("Book/书/第1章.txt"), gbk(QStringLiteral("林远来了。小林说。")));
    folder.write(QStringLiteral("Book/书/第2章.txt"), QStringLiteral("苏晚").toUtf8());
    folder.write(QStringLiteral("Book/书/第3章.txt"), Codec::encode(QStringLiteral("林师兄"), TextEncoding::Utf16Le));
    folder.write(QStringLiteral("Book/书/第4章.txt"), gbk(QStringLiteral("无人")));
    const QList<Card> cards = {card("林远", {"小林", "林师兄"}), card("苏晚"), card("张三")};
    BookMentions scan;
    QSignalSpy done(&scan, &BookMentions::finished);
    scan.start(cards, Cards::chaptersOf(folder.app(), QStringLiteral("书")));
    QVERIFY(done.wait(10000));
    // The first argument of finished is false because the scan was not stopped.
    QCOMPARE(done.first().first().toBool(), false);
    const QList<Appearances>& a = scan.perCard();
    QCOMPARE(a[0].chapters, QList<int>({0, 2}));
    QCOMPARE(a[0].counts, QList<int>({2, 1}));
    QCOMPARE(a[0].first(), 0);
    QCOMPARE(a[0].last(), 2);
    QCOMPARE(a[1].chapters, QList<int>({1}));
    // last() gives -1 for a card that appears in no chapter.
    QCOMPARE(a[2].last(), -1);
    // Not mentioned in the last two chapters: 苏晚 (last in the second) and 张三 (never).
    QCOMPARE(quietCards(a, 4, 2), QList<int>({1, 2}));
    // quietCards(a, 4, n) lists cards absent from the last n of 4 chapters. With n = 2, chapters 2
    // and 3 are checked, so 苏晚 (last seen in 1) and 张三 count. With n = 3, chapter 1 is included,
    // leaving only 张三.
    QCOMPARE(quietCards(a, 4, 3), QList<int>({2}));
}

// Each ChapterRef is built from the absolute path and the relative path as its title.
void TestCards::scanStops()
{
    TestFolder folder;
    QList<Works::ChapterRef> chapters;
    for (int i = 0; i < 2000; ++i) {
        const QString rel = QStringLiteral("Book/书/第%1章.txt").arg(i);
        folder.write(rel, gbk(QStringLiteral("林远")));
        chapters.append({folder.path(rel), rel});
    }
    BookMentions scan;
    QSignalSpy done(&scan, &BookMentions::finished);
    scan.start({card("林远")}, chapters);
    scan.stop();
    QVERIFY(done.wait(10000));
    // Stopping right after start still emits finished, now with true, and fewer than the 2000
    // chapters get counted.
    QCOMPARE(done.first().first().toBool(), true);
    QVERIFY(scan.perCard()[0].chapters.size() < chapters.size());
}

// QTEST_GUILESS_MAIN runs these tests without a GUI application. The moc include is needed because
// Q_OBJECT is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCards)
#include "test_cards.moc"
