// The typesetting rules as a table: what each rule turns a line into, and what it must leave alone.
#include "book/typeset.h"

#include <QTest>

// A data-driven QtTest class. QtTest runs each slot once for every row that its matching _data
// slot adds. Each run reads the row with QFETCH and compares what typesetLine or typeset returns
// with the expected columns.
class TestTypeset : public QObject {
    Q_OBJECT
private slots:
    void lineRules_data();
    void lineRules();
    void quoteContexts_data();
    void quoteContexts();
    void runs_data();
    void runs();
    void paragraphs_data();
    void paragraphs();
    void placeFollowed_data();
    void placeFollowed();
    void rightTextStaysAsWritten_data();
    void rightTextStaysAsWritten();
    void secondPassChangesNothing_data();
    void secondPassChangesNothing();
};

void TestTypeset::lineRules_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("changes");
    // Converts the UTF-8 literals to QString so that the Chinese text survives. changes is the
    // count that typesetLine must report through its out-parameter.
    auto row = [](const char* name, const char* line, const char* expected, int changes) {
        QTest::newRow(name) << QString::fromUtf8(line) << QString::fromUtf8(expected) << changes;
    };
    // Punctuation among Chinese.
    row("comma", "他说,我们走吧", "他说，我们走吧", 1);
    row("full stop at end", "天黑了.", "天黑了。", 1);
    // Each replaced mark counts as one change, so ?! gives 2.
    row("question and exclamation", "真的吗?!", "真的吗？！", 2);
    row("colon and semicolon", "原因有二:一是天冷;二是路远", "原因有二：一是天冷；二是路远", 2);
    // The comma and the space dropped after it count as a single change.
    row("space after comma dropped", "好的, 走吧", "好的，走吧", 1);
    // Only the colon after a Chinese character widens. The one between digits stays, so the count
    // is 1.
    row("colon before a time", "时间:12:30", "时间：12:30", 1);
    // A comma between a Chinese character and a digit still widens. Compare the thousands row,
    // where digits stand on both sides.
    row("comma before a number", "他有三个,2个是新的", "他有三个，2个是新的", 1);
    // Left alone.
    row("decimal point", "圆周率约为3.14", "圆周率约为3.14", 0);
    row("time", "下午3:30见", "下午3:30见", 0);
    row("thousands", "共1,000元", "共1,000元", 0);
    row("latin sentence", "Hello, world. How are you?", "Hello, world. How are you?", 0);
    row("latin word in chinese", "他用Qt6.5写的", "他用Qt6.5写的", 0);
    row("file name", "打开文件.txt看看", "打开文件.txt看看", 0);
    // Commas, dots and the question mark inside a web address stay half-width.
    row("url", "网址是http://例子.cn/a,b.html?x=1", "网址是http://例子.cn/a,b.html?x=1", 0);
    // The colon follows Chinese and widens, but the comma inside the address stays, giving 1.
    row("url after colon", "见:www.qinghe.cn/书,章", "见：www.qinghe.cn/书,章", 1);
    row("apostrophe", "他说don't这个词", "他说don't这个词", 0);
    row("already full width", "他说：“好。”", "他说：“好。”", 0);
    // Quotes.
    row("double quotes", "他说:\"走吧.\"", "他说：“走吧。”", 4);
    // Straight quotes alternate open, close, open, close. Four quotes, two stops and a comma make
    // 7.
    row("two speeches", "\"来.\"他说,\"快来.\"", "“来。”他说，“快来。”", 7);
    // Straight single quotes inside a curly double pair become curly single quotes.
    row("single quotes inside", "“他说'好'。”", "“他说‘好’。”", 2);
    row("quoted latin in chinese", "他说\"OK\"就走了", "他说“OK”就走了", 2);
    row("english quotes stay", "He said \"yes\" twice", "He said \"yes\" twice", 0);
    // The second opening quote has no partner, so it is turned into the closing one.
    row("curly pair mended", "“你好“，他说", "“你好”，他说", 1);
    // An unpaired straight quote at the start opens a speech that runs on past the line.
    row("speech runs on", "\"这件事要从头说起", "“这件事要从头说起", 1);
    // Ellipses and dashes.
    row("three dots", "他想了想...", "他想了想……", 1);
    // Six dots become one pair of ellipses. A whole run counts as one change, not one per dot.
    row("six dots", "啊......", "啊……", 1);
    row("ideographic stops", "嗯。。。好吧", "嗯……好吧", 1);
    row("one ellipsis", "嗯…好吧", "嗯……好吧", 1);
    row("right ellipsis", "嗯……好吧", "嗯……好吧", 0);
    row("latin dots", "wait... what", "wait... what", 0);
    // Ten ellipses form an even run and are kept as written.
    row("long ellipsis", "他沉默了……………………然后说", "他沉默了……………………然后说", 0);
    // Nine dots make three ellipses, one for every three dots. That odd run is then evened to
    // four.
    row("nine dots", "啊.........", "啊…………", 1);
    row("two hyphens", "他--不见了", "他——不见了", 1);
    row("one dash", "他—不见了", "他——不见了", 1);
    row("right dash", "他——不见了", "他——不见了", 0);
    row("latin option", "run --help now", "run --help now", 0);
    // A hyphen before a digit is a minus sign and is kept.
    row("negative number", "零下-5度", "零下-5度", 0);
    row("horizontal bars", "他――不见了", "他——不见了", 1);
    // Apostrophes, straight or curly, are no quotes.
    row("curly apostrophes", "I don’t know, it’s fine.", "I don’t know, it’s fine.", 0);
    row("curly apostrophe among chinese", "他说don’t这个词", "他说don’t这个词", 0);
    row("apostrophe in quoted english", "他说‘I can’t’就走了", "他说‘I can’t’就走了", 0);
    row("apostrophe beyond ascii", "他说café’s不错", "他说café’s不错", 0);
    row("rock and roll", "听rock ’n’ roll", "听rock ’n’ roll", 0);
}

// Curly quotes already right in their paragraph stay; straight ones pair around them.
void TestTypeset::quoteContexts_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const char* line, const char* expected) {
        QTest::newRow(name) << QString::fromUtf8(line) << QString::fromUtf8(expected);
    };
    row("balanced", "“你保重。”他转身，又回头说：“记住。”", "“你保重。”他转身，又回头说：“记住。”");
    // The closing quote comes first because the speech carries on from an earlier paragraph, so it
    // is left as it is.
    row("closing first", "你保重。”他转身，又回头说：“记住。”", "你保重。”他转身，又回头说：“记住。”");
    // Once a paragraph opens with a closing quote, the odd opening quote at its end is also left
    // alone.
    row("closing first then odd", "走吧。”他说“来“", "走吧。”他说“来“");
    row("single closing first", "好’他说，‘走’", "好’他说，‘走’");
    row("runs on into the next paragraph", "“甲。”“乙。”“丙", "“甲。”“乙。”“丙");
    row("english quoted", "He said “yes”.", "He said “yes”.");
    row("single inside double", "“他说‘好’。”", "“他说‘好’。”");
    row("corner brackets", "「师父说：『不可。』」", "「师父说：『不可。』」");
    // A straight quote before a curly closing quote becomes the matching opening one.
    row("straight before closing opens", "\"来.”他说", "“来。”他说");
    row("straight after opening closes", "“好\"他说", "“好”他说");
    row("straight pair outside curly", "“甲。”他说\"乙\"", "“甲。”他说“乙”");
    // A straight pair nested inside curly double quotes becomes curly single quotes.
    row("straight pair inside curly", "“他说\"好\"。”", "“他说‘好’。”");
    row("straight after a closing-first paragraph", "走吧。”他说\"来\"", "走吧。”他说“来”");
    row("chinese after english quote", "他说“好”.", "他说“好”。");
    row("two openings mended", "“你好“，他说", "“你好”，他说");
    // A lone straight quote inside a curly speech has nothing to pair with and stays straight.
    row("lone straight inside a speech", "“他说\"好”", "“他说\"好”");
    row("straight closing after a full stop", "他说完了.\"", "他说完了。”");
    row("comma after straight-quoted chinese", "\"好\",他说", "“好”，他说");
}

void TestTypeset::quoteContexts()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    int changes = 0;
    QCOMPARE(typesetLine(line, &changes), expected);
    // This table has no counts, so it only checks that a change is reported exactly when the line
    // differs from the expected text.
    QCOMPARE(changes > 0, line != expected);
}

// The rule for runs: … and — come in pairs (one alone doubled, an odd run made even, an even run
// kept); three or more dots or 。 are … for every three, made even; 。 and . alone are left to the
// punctuation rule.
void TestTypeset::runs_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("becomes");
    auto row = [](const char* mark, int length, const char* becomes) {
        const QString m = QString::fromUtf8(mark);
        // The row name joins the mark's UTF-8 bytes with the run length.
        QTest::addRow("%s x%d", mark, length) << m << length << QString::fromUtf8(becomes);
    };
    row("…", 1, "……");
    row("…", 2, "……");
    row("…", 3, "…………");
    row("…", 4, "…………");
    row("…", 5, "………………");
    row("…", 6, "………………");
    row("—", 1, "——");
    row("—", 2, "——");
    row("—", 3, "————");
    row("—", 4, "————");
    row("—", 5, "——————");
    row("—", 6, "——————");
    row(".", 1, "。");
    // Two dots are neither a lone stop nor a run of three, so they stay as written.
    row(".", 2, "..");
    row(".", 3, "……");
    row(".", 4, "……");
    row(".", 5, "……");
    row(".", 6, "……");
    row("。", 1, "。");
    row("。", 2, "。。");
    row("。", 3, "……");
    row("。", 4, "……");
    row("。", 5, "……");
    row("。", 6, "……");
    row("-", 1, "-");
    // The rows below show two hyphens becoming one pair of dashes, four also giving one pair, and
    // five giving two pairs.
    row("-", 2, "——");
    row("-", 4, "——");
    row("-", 5, "————");
}

void TestTypeset::runs()
{
    QFETCH(QString, mark);
    QFETCH(int, length);
    QFETCH(QString, becomes);
    // The run is placed between Chinese characters so that the Chinese-context rules apply to it.
    const QString run = mark.repeated(length);
    int changes = 0;
    QCOMPARE(typesetLine(QStringLiteral("他说%1好").arg(run), &changes), QStringLiteral("他说%1好").arg(becomes));
    // Any change to a run counts once. For example, three ellipses become four with a count of 1.
    QCOMPARE(changes, becomes == run ? 0 : 1);
}

void TestTypeset::lineRules()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QFETCH(int, changes);
    int counted = 0;
    QCOMPARE(typesetLine(line, &counted), expected);
    // Here the reported count must match the table exactly.
    QCOMPARE(counted, changes);
}

void TestTypeset::paragraphs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("indent");
    QTest::addColumn<int>("blanks");
    QTest::addColumn<bool>("keepOwn");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("changes");
    using O = TypesetOptions;
    // The enums are stored as ints in the table and cast back in paragraphs().
    const int ideo = int(O::Indent::Ideographic), four = int(O::Indent::FourSpaces);
    const int keep = int(O::BlankLines::KeepOne), remove = int(O::BlankLines::Remove);
    // rowOwn sets keepOwn directly. row always passes true.
    auto rowOwn = [](const char* name, bool keepOwn, const char* text, int indent, int blanks, const char* expected,
                     int changes) {
        QTest::newRow(name) << QString::fromUtf8(text) << indent << blanks << keepOwn << QString::fromUtf8(expected)
                            << changes;
    };
    auto row = [rowOwn](const char* name, const char* text, int indent, int blanks, const char* expected, int changes) {
        rowOwn(name, true, text, indent, blanks, expected, changes);
    };
    // With keepOwn false, four half-width spaces and a missing indent both become two ideographic
    // spaces. The count is one change per line.
    rowOwn("ideographic indent", false, "第一段\r\n    第二段", ideo, remove, "　　第一段\r\n　　第二段", 2);
    row("four spaces", "　　第一段\r\n\t第二段", four, remove, "    第一段\r\n    第二段", 2);
    row("already indented", "    第一段\r\n    第二段", four, remove, "    第一段\r\n    第二段", 0);
    // Each removed blank line counts one change, so two are removed for 2.
    row("blank lines removed", "　　甲\r\n\r\n\r\n　　乙", ideo, remove, "　　甲\r\n　　乙", 2);
    row("one blank kept", "　　甲\r\n\r\n\r\n　　乙", ideo, keep, "　　甲\r\n\r\n　　乙", 1);
    // With KeepOne, a blank line is inserted between two paragraphs that had none.
    row("one blank added", "　　甲\r\n　　乙", ideo, keep, "　　甲\r\n\r\n　　乙", 1);
    row("space-only line is blank", "　　甲\r\n  　\r\n　　乙", ideo, remove, "　　甲\r\n　　乙", 1);
    row("trailing spaces", "　　甲  \r\n　　乙　\t", ideo, remove, "　　甲\r\n　　乙", 2);
    // The two leading and two trailing empty lines are all dropped, giving 4.
    row("blank lines at the ends", "\r\n\r\n　　甲\r\n\r\n", ideo, remove, "　　甲", 4);
    // The LF input comes out with CRLF breaks, yet only the two added indents are counted.
    row("lf text", "甲\n乙", ideo, remove, "　　甲\r\n　　乙", 2);
    row("empty", "", ideo, keep, "", 0);
    // The comma, the dots, the indent and the removed trailing empty line make 4.
    row("rules inside paragraphs", "他说,好...\r\n", four, remove, "    他说，好……", 4);
    // Indentation of the author's own.
    const char* poem = "　　他念道：\r\n床前明月光，\r\n        疑是地上霜。\r\n　　念完了。";
    // Lines whose indent differs from the usual one, including unindented ones, count as the
    // author's own and are kept.
    row("poem", poem, ideo, remove, poem, 0);
    // With KeepOne, blank lines go only around the poem, not between its lines, giving 2.
    row("poem with blank lines", poem, ideo, keep,
        "　　他念道：\r\n\r\n床前明月光，\r\n        疑是地上霜。\r\n\r\n　　念完了。", 2);
    // Blank lines between the author's own indented lines survive even with Remove.
    row("poem's blank lines kept", "　　甲\r\n  春眠\r\n\r\n\r\n  不觉晓\r\n　　乙", ideo, remove,
        "　　甲\r\n  春眠\r\n\r\n\r\n  不觉晓\r\n　　乙", 0);
    // With keepOwn false, the poem's two lines are given the standard indent as well.
    rowOwn("poem when asked to", false, poem, ideo, remove,
           "　　他念道：\r\n　　床前明月光，\r\n　　疑是地上霜。\r\n　　念完了。", 2);
    row("letter", "　　此致\r\n　　敬礼\r\n                    李四", four, remove,
        "    此致\r\n    敬礼\r\n                    李四", 2);
    // When no line is indented, every line is given the indent, so the count is 3.
    row("no indents at all", "第一段\r\n第二段\r\n第三段", ideo, remove, "　　第一段\r\n　　第二段\r\n　　第三段", 3);
    // Two half-width spaces are the usual indent here and become ideographic. The six-space line
    // differs and is kept.
    row("half-width spaces", "  甲\r\n  乙\r\n      诗", ideo, remove, "　　甲\r\n　　乙\r\n      诗", 2);
    // Both four spaces and two ideographic spaces count as a standard indent, so only 乙 is
    // rewritten.
    row("either standard indent", "    甲\r\n　　乙\r\n    丙", four, remove, "    甲\r\n    乙\r\n    丙", 1);
    // If the three separators were counted, the unindented lines would outnumber the two-space
    // ones. Without them, two spaces is the usual indent and 丙 stays as the author's own.
    row("separators not counted for the usual indent", "  甲\r\n  乙\r\n***\r\n***\r\n***\r\n丙", ideo, remove,
        "　　甲\r\n　　乙\r\n***\r\n***\r\n***\r\n丙", 2);
    row("tab", "\t甲\r\n\t乙", ideo, remove, "　　甲\r\n　　乙", 2);
    // Separator lines stay exactly as written.
    const char* separators = "　　甲\r\n————————————\r\n＊＊＊\r\n  * * *\r\n＝＝＝\r\n　　乙";
    row("separators", separators, ideo, remove, separators, 0);
    row("separators with blank lines", separators, ideo, keep,
        "　　甲\r\n\r\n————————————\r\n＊＊＊\r\n  * * *\r\n＝＝＝\r\n\r\n　　乙", 2);
    // A line of dashes after an indent is broken-off speech, not a separator. Its single dash is
    // doubled.
    row("broken-off speech is no separator", "　　——\r\n　　—", ideo, remove, "　　——\r\n　　——", 1);
}

void TestTypeset::paragraphs()
{
    QFETCH(QString, text);
    QFETCH(int, indent);
    QFETCH(int, blanks);
    QFETCH(bool, keepOwn);
    QFETCH(QString, expected);
    QFETCH(int, changes);
    const Typeset out =
        typeset(text, {TypesetOptions::Indent(indent), TypesetOptions::BlankLines(blanks), keepOwn}, LineEnd::CrLf);
    QCOMPARE(out.text, expected);
    QCOMPARE(out.changes, changes);
}

void TestTypeset::secondPassChangesNothing_data()
{
    QTest::addColumn<QString>("text");
    // Each text is given the indent that TypesetOptions::Indent::Ideographic selects, so the first
    // pass has some change to count even where the punctuation is already right.
    QTest::newRow("mixed") << QStringLiteral("他说:\"走吧...\"\r\n\r\n\r\n她--笑了.  \r\nHello, world.");
    QTest::newRow("quotes") << QStringLiteral("'甲'\"乙\"\r\n“丙“");
    QTest::newRow("quotes in context") << QStringLiteral("“他说\"好\"。”\r\n他说完了.\"\r\n\"好\",他说");
}

void TestTypeset::secondPassChangesNothing()
{
    QFETCH(QString, text);
    // Running a second pass must be a no-op under both blank-line modes.
    for (const auto blanks : {TypesetOptions::BlankLines::KeepOne, TypesetOptions::BlankLines::Remove}) {
        const TypesetOptions options{TypesetOptions::Indent::Ideographic, blanks};
        const Typeset once = typeset(text, options);
        // This guards against a row that passes only because the first pass did nothing.
        QVERIFY(once.changes > 0);
        const Typeset twice = typeset(once.text, options);
        QCOMPARE(twice.text, once.text);
        QCOMPARE(twice.changes, 0);
    }
}

// The caret, shown as |, stays in its line as the lines around it change.
void TestTypeset::placeFollowed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const char* text, const char* expected) {
        QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(expected);
    };
    // The blank lines before the caret are removed, yet it stays between 乙 and 丙 behind the new
    // indent.
    row("later paragraph", "甲\r\n\r\n\r\n乙|丙", "    甲\r\n    乙|丙");
    row("at the end", "甲,乙\r\n丙,丁|", "    甲，乙\r\n    丙，丁|");
    row("at a line's start", "甲\r\n|乙", "    甲\r\n    |乙");
    // A caret after one of two ideographic spaces lands after one of the four spaces that replace
    // them.
    row("in the indentation", "　　甲\r\n　|　乙", "    甲\r\n |   乙");
    // A caret in a removed blank line moves to the start of the next kept line, before its indent.
    row("in a blank line", "甲\r\n|\r\n\r\n乙", "    甲\r\n|    乙");
    // A caret among the trailing spaces moves to the new line end.
    row("in trailing spaces", "甲  |  \r\n乙", "    甲|\r\n    乙");
    row("after a run made shorter", "他说......|\r\n乙", "    他说……|\r\n    乙");
    row("in a separator", "甲\r\n**|*\r\n乙", "    甲\r\n**|*\r\n    乙");
    // A caret after the trailing blank lines ends up at the end of the last text.
    row("blank lines at the end", "甲\r\n\r\n|", "    甲|");
}

void TestTypeset::placeFollowed()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The caret is the position in the text without the marker. typeset takes it as its fourth
    // argument and returns the mapped position in out.place.
    const qsizetype place = text.indexOf(u'|');
    text.remove(place, 1);
    Typeset out =
        typeset(text, {TypesetOptions::Indent::FourSpaces, TypesetOptions::BlankLines::Remove}, LineEnd::CrLf, place);
    out.text.insert(out.place, u'|');
    QCOMPARE(out.text, expected);
}

// A chapter in the shape authors send it, every line already right: quotes, corner brackets,
// English, numbers, addresses, a poem, separators and long runs of … and —.
void TestTypeset::rightTextStaysAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lineEnd");
    const QStringList lines = {
        QStringLiteral("第十二章　归来"),
        QStringLiteral("　　“你保重。”他转身，又回头说：“记住。”"),
        QStringLiteral("　　你保重。”他转身，又回头说：“记住。”"),
        QStringLiteral("　　「师父说：『不可。』」"),
        QStringLiteral("　　I don’t know, it’s fine. He said “yes”."),
        QStringLiteral("　　价格是3.14元，共1,000件，12:30见，网址 https://example.com/a_b?x=1 邮箱 a.b@example.com"),
        QStringLiteral("床前明月光，"),
        QStringLiteral("        疑是地上霜。"),
        QStringLiteral("————————————"),
        QStringLiteral("＊＊＊"),
        QStringLiteral("***"),
        QStringLiteral("　　他沉默了……………………然后说——不——"),
        QStringLiteral("　　唉…………"),
    };
    // The same chapter is checked with both line ends, and output must keep the one it is given.
    QTest::newRow("crlf") << lines.join(QStringLiteral("\r\n")) << int(LineEnd::CrLf);
    QTest::newRow("lf") << lines.join(u'\n') << int(LineEnd::Lf);
}

void TestTypeset::rightTextStaysAsWritten()
{
    QFETCH(QString, text);
    QFETCH(int, lineEnd);
    const LineEnd end = LineEnd(lineEnd);
    const Typeset joined =
        typeset(text, {TypesetOptions::Indent::Ideographic, TypesetOptions::BlankLines::Remove}, end);
    QCOMPARE(joined.text, text);
    QCOMPARE(joined.changes, 0);
    // With a blank line asked for between paragraphs, blank lines are all that is added.
    const Typeset spaced =
        typeset(text, {TypesetOptions::Indent::Ideographic, TypesetOptions::BlankLines::KeepOne}, end);
    // Two breaks in a row mark one blank line.
    const QString br = Codec::lineBreak(end).toString();
    QString unspaced = spaced.text;
    while (unspaced.contains(br + br)) unspaced.replace(br + br, br);
    QCOMPARE(unspaced, text);
    // Each inserted blank line counts one change.
    QCOMPARE(spaced.changes, spaced.text.count(br + br));
}

// Runs the test slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestTypeset)
#include "test_typeset.moc"
