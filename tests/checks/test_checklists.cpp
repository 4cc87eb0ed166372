// The author's word lists: what a line means, files in either encoding with any line ends, the
// switches, and the words ignored in a book kept across a restart.
#include "checks/bookcheck.h"
#include "checks/checkdesk.h"
#include "checks/checklists.h"
#include "settings/config.h"
#include "support/testfolder.h"
#include "toolkit/codec.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A list's entries as "word>right:level" joined by spaces.
QString shown(const QList<CheckWord>& words)
{
    // Entries keep the list's order, and an empty list joins to an empty string, which is what the
    // rows expecting no words compare against.
    QStringList out;
    for (const CheckWord& w : words)
        out.append(QStringLiteral("%1>%2:%3").arg(w.word, w.right, CheckLists::levelName(w.level)));
    return out.join(QLatin1Char(' '));
}

} // namespace

// Each private slot is run by QTest as one test, and a slot with a _data twin runs once per row
// that the twin adds. Its columns are fetched by name with QFETCH, so the names and types in
// addColumn must match the QFETCH lines exactly.
class TestCheckLists : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void kinds_data();
    void kinds();
    void filesInEitherEncoding();
    void switchedOffListIsNotMatched();
    void typoRightFormIsNotFlagged();
    void placesHaveLinesAndContext();
    void ignoredWordsSurviveARestart();
    void skippedLinesAreCountedInTheStatus();
    void switchesOfAnyName_data();
    void switchesOfAnyName();
    void switchesWrittenBeforeStillRead();
    void ignoredWordsFollowTheirBook_data();
    void ignoredWordsFollowTheirBook();
    void openBookFollowedWhenItsChapterMoves();
    void bookOfChapter_data();
    void bookOfChapter();
    void fiftyThousandWordsLoad();
    void bookCheckStreamsInOrderAndStops();
    void bookCheckReplacedOrDroppedMidRun();
};

// Each row gives the list kind, the list's text, the words expected in shown() form and the number
// of lines the parser is expected to skip.
void TestCheckLists::lines_data()
{
    QTest::addColumn<bool>("typo");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("skipped");
    // A sensitive word written with no level is expected to take 警告.
    QTest::newRow("word") << false << QStringLiteral("某词") << "某词>:警告" << 0;
    QTest::newRow("levels") << false << QStringLiteral("甲\t提示\n乙\t警告\n丙\t禁止") << "甲>:提示 乙>:警告 丙>:禁止"
                            << 0;
    // Comment lines, even those indented with blanks, and blank lines drop out without being
    // counted as skipped, so the skipped count stays 0.
    QTest::newRow("comments and blanks") << false << QStringLiteral("# 说明\n\n  \n甲\n  # 又一行") << "甲>:警告" << 0;
    // An unknown level rejects its whole line and counts it once, while the next line still loads
    // with the default level.
    QTest::newRow("unknown level") << false << QStringLiteral("甲\t严重\n乙") << "乙>:警告" << 1;
    QTest::newRow("blanks around") << false << QStringLiteral("  甲 \t 禁止 ") << "甲>:禁止" << 0;
    // A lone CR ends a line just as LF does, and the trailing CR leaves no extra entry.
    QTest::newRow("CR only") << false << QStringLiteral("甲\r乙\r") << "甲>:警告 乙>:警告" << 0;
    // Typo pairs carry the right form after > and take the level 提示.
    QTest::newRow("pair") << true << QStringLiteral("再接再励\t再接再厉") << "再接再励>再接再厉:提示" << 0;
    QTest::newRow("pair CR LF") << true << QStringLiteral("甲乙\t甲丙\r\n丁戊\t丁己\r\n")
                                << "甲乙>甲丙:提示 丁戊>丁己:提示" << 0;
    // Both "甲乙" with no tab and "丙丁\t" with an empty right form are rejected, giving 2 skipped
    // lines and no words.
    QTest::newRow("pair without right form") << true << QStringLiteral("甲乙\n丙丁\t") << "" << 2;
    // A pair whose right form equals its wrong form is rejected and counted once.
    QTest::newRow("pair of the same form") << true << QStringLiteral("甲乙\t甲乙") << "" << 1;
    // A third field rejects a typo line. For sensitive lists, the "two tabs" row below accepts an
    // empty field between tabs.
    QTest::newRow("pair with a third field") << true << QStringLiteral("甲乙\t甲丙\t多余") << "" << 1;
    // The level or right form after a tab never becomes the word itself.
    QTest::newRow("level without a word") << false << QStringLiteral("\t禁止\n甲") << "甲>:警告" << 1;
    // U+3000 counts as a blank here, so the word is empty and the line is skipped.
    QTest::newRow("full-width space before the tab") << false << QStringLiteral("\u3000\t禁止") << "" << 1;
    // Two such lines, one ended by CR LF, give 2 skipped lines.
    QTest::newRow("blanks before the tab") << false << QStringLiteral("  \t警告\r\n \u3000 \t提示") << "" << 2;
    // A word made only of *, · and _ is expected to be skipped like an empty one.
    QTest::newRow("fillers only") << false << QStringLiteral("*·_\t禁止") << "" << 1;
    QTest::newRow("right form without a wrong one")
        << true << QStringLiteral("\t再接再厉\n\u3000\t迫不及待") << "" << 2;
    // The empty field between the two tabs is passed over, and 禁止 is still read as the level.
    QTest::newRow("two tabs") << false << QStringLiteral("甲\t\t禁止") << "甲>:禁止" << 0;
}

void TestCheckLists::lines()
{
    QFETCH(bool, typo);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, skipped);
    QList<CheckWord> words;
    // Starting at -1 means a parse that never writes the count fails even the rows that expect 0.
    int bad = -1;
    CheckLists::parse(text, typo ? CheckKind::Typo : CheckKind::Sensitive, 0, words, &bad);
    QCOMPARE(shown(words), expected);
    QCOMPARE(bad, skipped);
}

void TestCheckLists::kinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind"); // -1: no list
    QTest::newRow("sensitive") << QStringLiteral("敏感词.txt") << int(CheckKind::Sensitive);
    // A name that only starts with a kind's prefix, with more after it, is still that kind of
    // list.
    QTest::newRow("one per site") << QStringLiteral("敏感词-某站.txt") << int(CheckKind::Sensitive);
    QTest::newRow("typos") << QStringLiteral("错别字.txt") << int(CheckKind::Typo);
    // The .txt extension is matched regardless of case.
    QTest::newRow("upper-case extension") << QStringLiteral("错别字2.TXT") << int(CheckKind::Typo);
    // 忽略词.txt is a .txt file in the same folder, yet it is expected to yield no list kind.
    QTest::newRow("ignored words") << QStringLiteral("忽略词.txt") << -1;
    QTest::newRow("other text") << QStringLiteral("说明.txt") << -1;
    // A name that merely contains .txt without ending in it is not a list.
    QTest::newRow("backup") << QStringLiteral("敏感词.txt.bak") << -1;
}

void TestCheckLists::kinds()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    const std::optional<CheckKind> k = CheckLists::kindOf(name);
    // The optional kind is mapped to the column's -1 convention so both cases compare as ints.
    QCOMPARE(k ? int(*k) : -1, kind);
}

void TestCheckLists::filesInEitherEncoding()
{
    TestFolder f;
    // The GBK file uses CR LF and a comment line, while the UTF-8 file below uses LF only.
    f.write(QStringLiteral("checks/敏感词.txt"), gbk(QStringLiteral("# 注释\r\n林远\t禁止\r\n")));
    f.write(QStringLiteral("checks/敏感词-乙站.txt"), QStringLiteral("苏晴\n").toUtf8());
    f.write(QStringLiteral("checks/错别字.txt"), gbk(QStringLiteral("再接再励\t再接再厉\r")));
    f.write(QStringLiteral("checks/说明.txt"), gbk(QStringLiteral("不是清单")));
    const auto lists = CheckLists::load(f.app());
    // 说明.txt is not a list, so only three of the four files load.
    QCOMPARE(lists->files().size(), 3);
    // In the expected order, the word from 敏感词-乙站.txt comes before the one from 敏感词.txt, and the
    // typo list comes last.
    QCOMPARE(shown(lists->words()), QStringLiteral("苏晴>:警告 林远>:禁止 再接再励>再接再厉:提示"));
    // The text holds three hits: 林远, the wrong form 再接再励, and 苏晴 written with a blank between its
    // characters.
    const QList<CheckPlace> places = checkText(*lists, QStringLiteral("林远说再接再励，苏 晴笑了"));
    QCOMPARE(places.size(), 3);
    // A place's word is an index into lists->words(), and matched holds the text as written,
    // including the blank.
    QCOMPARE(lists->words()[places[2].word].word, QStringLiteral("苏晴"));
    QCOMPARE(places[2].matched, QStringLiteral("苏 晴"));
}

void TestCheckLists::switchedOffListIsNotMatched()
{
    TestFolder f;
    f.write(QStringLiteral("checks/敏感词.txt"), gbk(QStringLiteral("林远\r\n")));
    f.write(QStringLiteral("checks/敏感词-乙站.txt"), gbk(QStringLiteral("苏晴\r\n")));
    CheckLists::setEnabled(f.app(), QStringLiteral("敏感词-乙站.txt"), false);
    const auto lists = CheckLists::load(f.app());
    QCOMPARE(lists->files().size(), 2);
    // files()[0] is expected to be the 乙站 list. It still counts its 1 word while switched off, but
    // that word is not matched.
    QVERIFY(!lists->files()[0].enabled);
    QCOMPARE(lists->files()[0].words, 1);
    // Only 林远 is found, since 苏晴 belongs to the switched-off list.
    QCOMPARE(countPlaces(*lists, QStringLiteral("林远和苏晴")), 1);
    // Stored in config.ini, so a restart keeps it; and switched on again.
    QVERIFY(!CheckLists::isEnabled(f.app(), QStringLiteral("敏感词-乙站.txt")));
    CheckLists::setEnabled(f.app(), QStringLiteral("敏感词-乙站.txt"), true);
    // A fresh load after switching the list on finds both words again.
    QCOMPARE(countPlaces(*CheckLists::load(f.app()), QStringLiteral("林远和苏晴")), 2);
}

void TestCheckLists::typoRightFormIsNotFlagged()
{
    // The right form folds like the wrong one (著 and 着): only the wrong form is a place.
    const auto lists = CheckLists::fromTexts({{QStringLiteral("错别字.txt"), QStringLiteral("着名\t著名")}});
    QCOMPARE(countPlaces(*lists, QStringLiteral("他很著名")), 0);
    QCOMPARE(countPlaces(*lists, QStringLiteral("他很着名")), 1);
    // The right form written with a blank inside is also left alone.
    QCOMPARE(countPlaces(*lists, QStringLiteral("他很著 名")), 0);
}

void TestCheckLists::placesHaveLinesAndContext()
{
    const auto lists = CheckLists::fromTexts({{QStringLiteral("敏感词.txt"), QStringLiteral("林远\n林远山")}});
    const QString text = QStringLiteral("第一行\r\n见林远山。\n\r林远") + QString(40, QChar(0x4e00));
    const QList<CheckPlace> places = checkText(*lists, text);
    // Only two places result: at the position of 林远山, the longer word wins and 林远 is not reported
    // there as well.
    QCOMPARE(places.size(), 2);
    // The longer word, on the second line.
    QCOMPARE(places[0].line, 1);
    QCOMPARE(places[0].column, 1);
    QCOMPARE(places[0].matched, QStringLiteral("林远山"));
    QCOMPARE(places[0].context, QStringLiteral("见林远山。"));
    // contextAt is the match's offset within its context, here 1 because of the 见 before it.
    QCOMPARE(places[0].contextAt, 1);
    // LF and CR each end a line.
    QCOMPARE(places[1].line, 3);
    QCOMPARE(places[1].column, 0);
    // The match sits at column 0, so its context starts at the match and is expected to hold the 2
    // matched characters plus kContextChars more.
    QCOMPARE(places[1].context.size(), 2 + kContextChars);
}

void TestCheckLists::ignoredWordsSurviveARestart()
{
    TestFolder f;
    const QString book = QStringLiteral("Book\\我的书");
    QVERIFY(IgnoredWords::add(f.app(), book, QStringLiteral("林远")));
    QVERIFY(IgnoredWords::add(f.app(), QStringLiteral("Book\\别的书"), QStringLiteral("苏晴")));
    // Adding an existing word again still reports success, and the list below shows it is not
    // stored twice.
    QVERIFY(IgnoredWords::add(f.app(), book, QStringLiteral("林远")));
    QCOMPARE(IgnoredWords::of(f.app(), book), QStringList{QStringLiteral("林远")});
    // all() is keyed by book, with each book's ignored words as a set.
    const QHash<QString, QSet<QString>> all = IgnoredWords::all(f.app());
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.value(book), QSet<QString>{QStringLiteral("林远")});
    QCOMPARE(all.value(QStringLiteral("Book\\别的书")), QSet<QString>{QStringLiteral("苏晴")});
    // A file of its own in code page 936 with CR LF, which no list reads.
    QCOMPARE(f.read(QStringLiteral("checks/忽略词.txt")),
             gbk(QStringLiteral("Book\\我的书\t林远\r\nBook\\别的书\t苏晴\r\n")));
    // With only 忽略词.txt in checks, a load finds no list files at all.
    QVERIFY(CheckLists::load(f.app())->files().isEmpty());
}

void TestCheckLists::skippedLinesAreCountedInTheStatus()
{
    TestFolder f;
    // The second and third lines have no usable word before their tab, so 2 lines are skipped.
    f.write(QStringLiteral("checks/敏感词.txt"), gbk(QStringLiteral("林远\t禁止\r\n\t禁止\r\n\u3000\t警告\r\n")));
    f.write(QStringLiteral("checks/错别字.txt"), gbk(QStringLiteral("再接再励\t再接再厉\r\n")));
    const auto lists = CheckLists::load(f.app());
    QCOMPARE(lists->files().size(), 2);
    QCOMPARE(CheckLists::statusOf(lists->files()[0]), QStringLiteral("敏感词.txt（1 条，跳过 2 行）"));
    // The skipped clause is left out of the status when no line was skipped.
    QCOMPARE(CheckLists::statusOf(lists->files()[1]), QStringLiteral("错别字.txt（1 条）"));
    // The levels are no words of the list.
    QCOMPARE(countPlaces(*lists, QStringLiteral("禁止林远，警告")), 1);
}

void TestCheckLists::switchesOfAnyName_data()
{
    // Each name holds characters that INI syntax, key escaping or code page 936 treat specially,
    // and the test expects the switch for every such name to round-trip through config.ini.
    QTest::addColumn<QString>("name");
    QTest::newRow("equals sign") << QStringLiteral("敏感词=某站.txt");
    QTest::newRow("two equals signs") << QStringLiteral("敏感词==.txt");
    QTest::newRow("closing bracket") << QStringLiteral("敏感词]某站.txt");
    QTest::newRow("opening bracket") << QStringLiteral("敏感词[某站].txt");
    QTest::newRow("semicolon") << QStringLiteral("敏感词;旧.txt");
    QTest::newRow("hash") << QStringLiteral("敏感词#2.txt");
    QTest::newRow("backslash") << QStringLiteral("敏感词\\某站.txt");
    QTest::newRow("spaces") << QStringLiteral("敏感词 某站  二.txt");
    QTest::newRow("percent") << QStringLiteral("敏感词%3D.txt");
    QTest::newRow("percent and equals") << QStringLiteral("敏感词%3D=.txt");
    QTest::newRow("beyond the BMP") << QStringLiteral("敏感词\U00020BB7\U0001F600.txt");
    QTest::newRow("beyond the BMP and equals") << QStringLiteral("敏感词=\U00020BB7.txt");
    QTest::newRow("tilde") << QStringLiteral("敏感词~.txt");
    QTest::newRow("quotes") << QStringLiteral("敏感词\"甲\"'乙'.txt");
    QTest::newRow("trail byte like a bracket") << QStringLiteral("敏感词乗.txt"); // 81 5D in code page 936
}

void TestCheckLists::switchesOfAnyName()
{
    QFETCH(QString, name);
    TestFolder f;
    // config.ini as the program writes it, with settings around the section.
    f.write(QStringLiteral("config.ini"), gbk(QStringLiteral("[config]\r\n字号=12\r\n")));
    f.write(QStringLiteral("checks/") + name, gbk(QStringLiteral("林远\r\n")));
    f.write(QStringLiteral("checks/敏感词.txt"), gbk(QStringLiteral("苏晴\r\n")));
    QVERIFY(CheckLists::isEnabled(f.app(), name));
    // Off, and only this list; then on again; each kept in config.ini.
    QVERIFY(CheckLists::setEnabled(f.app(), name, false));
    QVERIFY(!CheckLists::isEnabled(f.app(), name));
    QVERIFY(CheckLists::isEnabled(f.app(), QStringLiteral("敏感词.txt")));
    auto lists = CheckLists::load(f.app());
    QCOMPARE(lists->files().size(), 2);
    // Only the file whose name equals the row's name is off.
    for (const CheckListFile& file : lists->files()) QCOMPARE(file.enabled, file.name != name);
    QCOMPARE(countPlaces(*lists, QStringLiteral("林远和苏晴")), 1);
    QVERIFY(CheckLists::setEnabled(f.app(), name, true));
    QCOMPARE(countPlaces(*CheckLists::load(f.app()), QStringLiteral("林远和苏晴")), 2);
    // The file stays code page 936 and keeps the settings around the section.
    const QByteArray config = f.read(QStringLiteral("config.ini"));
    // The original section and its CR LF line ends survive byte for byte at the start of the file.
    QVERIFY(config.startsWith(gbk(QStringLiteral("[config]\r\n字号=12\r\n"))));
    // After the switches are written, the whole file still decodes as GBK.
    QCOMPARE(Codec::decode(config).encoding, TextEncoding::Gbk);
}

void TestCheckLists::switchesWrittenBeforeStillRead()
{
    // Lines an earlier version wrote, the name itself as the key.
    TestFolder f;
    f.write(
        QStringLiteral("config.ini"),
        gbk(QStringLiteral("[检查清单]\r\n敏感词-乙站.txt=False\r\n错别字]旧.txt=False\r\n敏感词 某站.txt=True\r\n")));
    // Keys are read straight from the [检查清单] section, one per file name, including a name with ].
    QVERIFY(!CheckLists::isEnabled(f.app(), QStringLiteral("敏感词-乙站.txt")));
    QVERIFY(!CheckLists::isEnabled(f.app(), QStringLiteral("错别字]旧.txt")));
    QVERIFY(CheckLists::isEnabled(f.app(), QStringLiteral("敏感词 某站.txt")));
    // And rewritten in place.
    QVERIFY(CheckLists::setEnabled(f.app(), QStringLiteral("敏感词-乙站.txt"), true));
    QCOMPARE(
        f.read(QStringLiteral("config.ini")),
        gbk(QStringLiteral("[检查清单]\r\n敏感词-乙站.txt=True\r\n错别字]旧.txt=False\r\n敏感词 某站.txt=True\r\n")));
}

void TestCheckLists::ignoredWordsFollowTheirBook_data()
{
    // from and to are paths relative to the test folder, written with /, while the file stores
    // books as shelf\name.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // 真实书稿二 shares the renamed book's name as a prefix and must be left alone; the last line has
    // no line end.
    const QByteArray lines = gbk(QStringLiteral("Book\\真实书稿\t林远\r\nBook\\真实书稿二\t苏晴\r\n"
                                                "Book\\别的书\t苏晴\r\nBook\\真实书稿\t苏晴"));
    // Only whole book names change: 别的书 and 真实书稿二 stay as they were.
    QTest::newRow("book renamed") << QStringLiteral("Book/真实书稿") << QStringLiteral("Book/新书名") << lines
                                  << gbk(QStringLiteral("Book\\新书名\t林远\r\nBook\\真实书稿二\t苏晴\r\n"
                                                        "Book\\别的书\t苏晴\r\nBook\\新书名\t苏晴"));
    QTest::newRow("book moved to another shelf")
        << QStringLiteral("Book/真实书稿") << QStringLiteral("Story/真实书稿") << lines
        << gbk(QStringLiteral("Story\\真实书稿\t林远\r\nBook\\真实书稿二\t苏晴\r\n"
                              "Book\\别的书\t苏晴\r\nStory\\真实书稿\t苏晴"));
    // A volume or chapter renamed inside a book does not change the book, so the file is expected
    // to stay unchanged.
    QTest::newRow("a volume renamed") << QStringLiteral("Book/真实书稿/卷一") << QStringLiteral("Book/真实书稿/卷二")
                                      << lines << lines;
    QTest::newRow("a chapter renamed") << QStringLiteral("Book/真实书稿/第1章.txt")
                                       << QStringLiteral("Book/真实书稿/第2章.txt") << lines << lines;
    // LF and CR breaks mixed, a stray byte and a comment: only the book names change.
    QTest::newRow("mixed file") << QStringLiteral("Book/真实书稿") << QStringLiteral("Book/长河")
                                << gbk(QStringLiteral("# 注\nBook\\真实书稿\t林远\r\r\n")) + "x\xff\n"
                                << gbk(QStringLiteral("# 注\nBook\\长河\t林远\r\r\n")) + "x\xff\n";
}

void TestCheckLists::ignoredWordsFollowTheirBook()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    TestFolder f;
    f.write(QStringLiteral("checks/忽略词.txt"), before);
    QString error;
    // The error text is filled on failure and printed with the failed check.
    QVERIFY2(IgnoredWords::entryRenamed(f.app(), f.path(from), f.path(to), &error), qPrintable(error));
    QCOMPARE(f.read(QStringLiteral("checks/忽略词.txt")), after);
}

void TestCheckLists::openBookFollowedWhenItsChapterMoves()
{
    TestFolder f;
    f.write(QStringLiteral("Book/长河/卷一/第1章.txt"), gbk(QStringLiteral("苏晴\r\n")));
    f.write(QStringLiteral("Book/别的书/第1章.txt"), gbk(QStringLiteral("苏晴\r\n")));
    CheckDesk desk(f.app());
    // The desk takes the open chapter's book, Book\长河, as the book for ignoring.
    desk.chapterOpened(f.path(QStringLiteral("Book/长河/卷一/第1章.txt")));
    QVERIFY(desk.ignore(QStringLiteral("苏晴"), nullptr));
    // Another program renamed the book's folder; the open chapter followed it.
    QVERIFY(QDir().rename(f.path(QStringLiteral("Book/长河")), f.path(QStringLiteral("Book/大河"))));
    QString error;
    QVERIFY(desk.chapterMoved(f.path(QStringLiteral("Book/长河/卷一/第1章.txt")),
                              f.path(QStringLiteral("Book/大河/卷一/第1章.txt")), &error));
    QCOMPARE(desk.book(), QStringLiteral("Book\\大河"));
    // The ignored word follows the book to its new name, both in the desk and in the file.
    QCOMPARE(desk.ignored(), QSet<QString>{QStringLiteral("苏晴")});
    QCOMPARE(f.read(QStringLiteral("checks/忽略词.txt")), gbk(QStringLiteral("Book\\大河\t苏晴\r\n")));
    // The chapter alone moved into a book that stays: that book's words, and the file as it was.
    QVERIFY(QDir().rename(f.path(QStringLiteral("Book/大河/卷一/第1章.txt")),
                          f.path(QStringLiteral("Book/别的书/第2章.txt"))));
    // Only the chapter moves into an existing book. The desk switches to that book, whose ignored
    // words are empty, and the file is not touched.
    QVERIFY(desk.chapterMoved(f.path(QStringLiteral("Book/大河/卷一/第1章.txt")),
                              f.path(QStringLiteral("Book/别的书/第2章.txt")), &error));
    QCOMPARE(desk.book(), QStringLiteral("Book\\别的书"));
    QVERIFY(desk.ignored().isEmpty());
    QCOMPARE(f.read(QStringLiteral("checks/忽略词.txt")), gbk(QStringLiteral("Book\\大河\t苏晴\r\n")));
}

void TestCheckLists::bookOfChapter_data()
{
    // relative is a path under the test folder, and book is the expected key, empty when the path
    // lies in no book.
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("book");
    QTest::newRow("chapter") << QStringLiteral("Book/我的书/第1章.txt") << QStringLiteral("Book\\我的书");
    // A chapter inside a volume still belongs to the book above the volume.
    QTest::newRow("in a volume") << QStringLiteral("Story/书/卷一/第1章.txt") << QStringLiteral("Story\\书");
    // A file lying directly on a shelf is in no book.
    QTest::newRow("on the shelf") << QStringLiteral("Book/散章.txt") << QString();
    // A path outside the folder is in no book either.
    QTest::newRow("outside") << QStringLiteral("../别处/书/章.txt") << QString();
}

void TestCheckLists::bookOfChapter()
{
    QFETCH(QString, relative);
    QFETCH(QString, book);
    TestFolder f;
    QCOMPARE(IgnoredWords::bookOf(f.app(), f.path(relative)), book);
}

void TestCheckLists::fiftyThousandWordsLoad()
{
    // Load time is measured in the benchmarks; here, that every line of a big list is taken.
    TestFolder f;
    QString text;
    // This writes 词0 to 词49999, each with level 禁止 and a CR LF line end.
    for (int i = 0; i < 50000; ++i) text += QStringLiteral("词%1\t禁止\r\n").arg(i);
    f.write(QStringLiteral("checks/敏感词.txt"), gbk(text));
    const auto lists = CheckLists::load(f.app());
    QCOMPARE(lists->words().size(), 50000);
    // 词4, 词49, 词499 and 词4999 are all words too, yet only one place is expected, the longest,
    // 词49999.
    const QList<CheckPlace> places = checkText(*lists, QStringLiteral("有词49999。"));
    QCOMPARE(places.size(), 1);
    QCOMPARE(places[0].matched, QStringLiteral("词49999"));
}

void TestCheckLists::bookCheckStreamsInOrderAndStops()
{
    TestFolder f;
    QList<Works::ChapterRef> chapters;
    for (int i = 0; i < 30; ++i) {
        const QString rel = QStringLiteral("Book/书/第%1章.txt").arg(i);
        // Odd chapters hold 林远, while even chapters hold no word.
        f.write(rel, gbk(i % 2 ? QStringLiteral("林远\r\n") : QStringLiteral("无\r\n")));
        chapters.append({f.path(rel), QStringLiteral("书\\第%1章").arg(i)});
    }
    // A chapter with no file is inserted at index 3, so every chapter i from 3 on now sits at
    // index i+1.
    chapters.insert(3, Works::ChapterRef{f.path(QStringLiteral("Book/书/不在.txt")), QStringLiteral("书\\不在")});
    const auto lists = CheckLists::fromTexts({{QStringLiteral("敏感词.txt"), QStringLiteral("林远")}});
    BookCheck check;
    QList<int> order;
    QSignalSpy done(&check, &BookCheck::finished);
    // c.index is the chapter's position in the list given to start().
    connect(&check, &BookCheck::found, &check, [&](const ChapterCheck& c) { order.append(c.index); });
    check.start(f.app(), chapters, lists, {});
    QVERIFY(done.wait(10000));
    // finished carries false after a full run, and true after a stop, as checked below.
    QCOMPARE(done.takeFirst().value(0).toBool(), false);
    // Chapters with places and the one that could not be read, in the order given.
    QList<int> expected{1, 3};
    for (int i = 4; i < 31; ++i)
        if ((i - 1) % 2) expected.append(i);
    QCOMPARE(order, expected);

    // Stopped: finished at once, and nothing more arrives.
    order.clear();
    check.start(f.app(), chapters, lists, {});
    // stop() sends finished at once, with no event loop needed, so done already holds one entry.
    check.stop();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.takeFirst().value(0).toBool(), true);
    const int seen = int(order.size());
    // Waiting lets any queued found signals arrive, and none are expected.
    QTest::qWait(200);
    QCOMPARE(order.size(), seen);
    QVERIFY(!check.isRunning());
}

void TestCheckLists::bookCheckReplacedOrDroppedMidRun()
{
    TestFolder f;
    QList<Works::ChapterRef> chapters;
    for (int i = 0; i < 200; ++i) {
        const QString rel = QStringLiteral("Book/书/第%1章.txt").arg(i);
        // Each chapter has 200 lines containing the word, so the first run is still busy after 100
        // ms.
        f.write(rel, gbk(QStringLiteral("林远走了。\r\n").repeated(200)));
        chapters.append({f.path(rel), QStringLiteral("书\\第%1章").arg(i)});
    }
    const auto lists = CheckLists::fromTexts({{QStringLiteral("敏感词.txt"), QStringLiteral("林远")}});

    // A new check replaces the running one: the old one ends stopped and sends nothing more, the new
    // one streams every chapter once, in order.
    BookCheck check;
    QList<int> order;
    QSignalSpy done(&check, &BookCheck::finished);
    connect(&check, &BookCheck::found, &check, [&](const ChapterCheck& c) { order.append(c.index); });
    check.start(f.app(), chapters, lists, {});
    // Without an event loop meanwhile, the first run's chapters wait in the queue when it is replaced.
    QThread::msleep(100);
    QVERIFY(check.isRunning());
    // Starting again while running ends the old run at once, and the spy sees finished(true)
    // without waiting.
    check.start(f.app(), chapters.mid(0, 5), lists, {});
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.takeFirst().value(0).toBool(), true);
    // Clearing here means any found still queued from the old run would show up in order and fail
    // the compare.
    order.clear();
    QVERIFY(done.wait(10000));
    QCOMPARE(done.takeFirst().value(0).toBool(), false);
    // The new run reports only its five chapters, each once, in order.
    QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4}));
    QTest::qWait(100);
    // No late finished arrives from the replaced run.
    QVERIFY(done.isEmpty());

    // The check goes while its job runs: the job ends on its own, nothing is left pointing at it.
    auto* dropped = new BookCheck;
    QSignalSpy seen(dropped, &BookCheck::found);
    dropped->start(f.app(), chapters, lists, {});
    // The wait ensures at least one chapter has been reported, so the job is mid-run when the
    // check is deleted.
    QVERIFY(seen.wait(10000));
    delete dropped;
    // The test passes if the job ends without touching the deleted check during this wait.
    QTest::qWait(300);
}

// No widgets are used, so the test runs with a GUI-less application and its event loop.
QTEST_GUILESS_MAIN(TestCheckLists)
#include "test_checklists.moc"
