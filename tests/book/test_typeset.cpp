// The typesetting rules as a table: what each rule turns a line into, and what it must leave alone.
#include "book/typeset.h"

#include <QTest>

class TestTypeset : public QObject {
    Q_OBJECT
private slots:
    void lineRules_data();
    void lineRules();
    void paragraphs_data();
    void paragraphs();
    void secondPassChangesNothing_data();
    void secondPassChangesNothing();
};

void TestTypeset::lineRules_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("changes");
    auto row = [](const char* name, const char* line, const char* expected, int changes) {
        QTest::newRow(name) << QString::fromUtf8(line) << QString::fromUtf8(expected) << changes;
    };
    // Punctuation among Chinese.
    row("comma", "他说,我们走吧", "他说，我们走吧", 1);
    row("full stop at end", "天黑了.", "天黑了。", 1);
    row("question and exclamation", "真的吗?!", "真的吗？！", 2);
    row("colon and semicolon", "原因有二:一是天冷;二是路远", "原因有二：一是天冷；二是路远", 2);
    row("space after comma dropped", "好的, 走吧", "好的，走吧", 1);
    row("colon before a time", "时间:12:30", "时间：12:30", 1);
    row("comma before a number", "他有三个,2个是新的", "他有三个，2个是新的", 1);
    // Left alone.
    row("decimal point", "圆周率约为3.14", "圆周率约为3.14", 0);
    row("time", "下午3:30见", "下午3:30见", 0);
    row("thousands", "共1,000元", "共1,000元", 0);
    row("latin sentence", "Hello, world. How are you?", "Hello, world. How are you?", 0);
    row("latin word in chinese", "他用Qt6.5写的", "他用Qt6.5写的", 0);
    row("file name", "打开文件.txt看看", "打开文件.txt看看", 0);
    row("url", "网址是http://例子.cn/a,b.html?x=1", "网址是http://例子.cn/a,b.html?x=1", 0);
    row("url after colon", "见:www.qinghe.cn/书,章", "见：www.qinghe.cn/书,章", 1);
    row("apostrophe", "他说don't这个词", "他说don't这个词", 0);
    row("already full width", "他说：“好。”", "他说：“好。”", 0);
    // Quotes.
    row("double quotes", "他说:\"走吧.\"", "他说：“走吧。”", 4);
    row("two speeches", "\"来.\"他说,\"快来.\"", "“来。”他说，“快来。”", 7);
    row("single quotes inside", "“他说'好'。”", "“他说‘好’。”", 2);
    row("quoted latin in chinese", "他说\"OK\"就走了", "他说“OK”就走了", 2);
    row("english quotes stay", "He said \"yes\" twice", "He said \"yes\" twice", 0);
    row("curly pair mended", "“你好“，他说", "“你好”，他说", 1);
    row("speech runs on", "\"这件事要从头说起", "“这件事要从头说起", 1);
    // Ellipses and dashes.
    row("three dots", "他想了想...", "他想了想……", 1);
    row("six dots", "啊......", "啊……", 1);
    row("ideographic stops", "嗯。。。好吧", "嗯……好吧", 1);
    row("one ellipsis", "嗯…好吧", "嗯……好吧", 1);
    row("three ellipses", "嗯………好吧", "嗯……好吧", 1);
    row("right ellipsis", "嗯……好吧", "嗯……好吧", 0);
    row("latin dots", "wait... what", "wait... what", 0);
    row("two hyphens", "他--不见了", "他——不见了", 1);
    row("one dash", "他—不见了", "他——不见了", 1);
    row("right dash", "他——不见了", "他——不见了", 0);
    row("latin option", "run --help now", "run --help now", 0);
    row("negative number", "零下-5度", "零下-5度", 0);
}

void TestTypeset::lineRules()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QFETCH(int, changes);
    int counted = 0;
    QCOMPARE(typesetLine(line, &counted), expected);
    QCOMPARE(counted, changes);
}

void TestTypeset::paragraphs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("indent");
    QTest::addColumn<int>("blanks");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("changes");
    using O = TypesetOptions;
    const int ideo = int(O::Indent::Ideographic), four = int(O::Indent::FourSpaces);
    const int keep = int(O::BlankLines::KeepOne), remove = int(O::BlankLines::Remove);
    auto row = [](const char* name, const char* text, int indent, int blanks, const char* expected, int changes) {
        QTest::newRow(name) << QString::fromUtf8(text) << indent << blanks << QString::fromUtf8(expected) << changes;
    };
    row("ideographic indent", "第一段\r\n    第二段", ideo, remove, "　　第一段\r\n　　第二段", 2);
    row("four spaces", "　　第一段\r\n\t第二段", four, remove, "    第一段\r\n    第二段", 2);
    row("already indented", "    第一段\r\n    第二段", four, remove, "    第一段\r\n    第二段", 0);
    row("blank lines removed", "　　甲\r\n\r\n\r\n　　乙", ideo, remove, "　　甲\r\n　　乙", 2);
    row("one blank kept", "　　甲\r\n\r\n\r\n　　乙", ideo, keep, "　　甲\r\n\r\n　　乙", 1);
    row("one blank added", "　　甲\r\n　　乙", ideo, keep, "　　甲\r\n\r\n　　乙", 1);
    row("space-only line is blank", "　　甲\r\n  　\r\n　　乙", ideo, remove, "　　甲\r\n　　乙", 1);
    row("trailing spaces", "　　甲  \r\n　　乙　\t", ideo, remove, "　　甲\r\n　　乙", 2);
    row("blank lines at the ends", "\r\n\r\n　　甲\r\n\r\n", ideo, remove, "　　甲", 4);
    row("lf text", "甲\n乙", ideo, remove, "　　甲\r\n　　乙", 2);
    row("empty", "", ideo, keep, "", 0);
    row("rules inside paragraphs", "他说,好...\r\n", four, remove, "    他说，好……", 4);
}

void TestTypeset::paragraphs()
{
    QFETCH(QString, text);
    QFETCH(int, indent);
    QFETCH(int, blanks);
    QFETCH(QString, expected);
    QFETCH(int, changes);
    const Typeset out =
        typeset(text, {TypesetOptions::Indent(indent), TypesetOptions::BlankLines(blanks)}, LineEnd::CrLf);
    QCOMPARE(out.text, expected);
    QCOMPARE(out.changes, changes);
}

void TestTypeset::secondPassChangesNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("mixed") << QStringLiteral("他说:\"走吧...\"\r\n\r\n\r\n她--笑了.  \r\nHello, world.");
    QTest::newRow("quotes") << QStringLiteral("'甲'\"乙\"\r\n“丙“");
}

void TestTypeset::secondPassChangesNothing()
{
    QFETCH(QString, text);
    for (const auto blanks : {TypesetOptions::BlankLines::KeepOne, TypesetOptions::BlankLines::Remove}) {
        const TypesetOptions options{TypesetOptions::Indent::Ideographic, blanks};
        const Typeset once = typeset(text, options);
        QVERIFY(once.changes > 0);
        const Typeset twice = typeset(once.text, options);
        QCOMPARE(twice.text, once.text);
        QCOMPARE(twice.changes, 0);
    }
}

QTEST_GUILESS_MAIN(TestTypeset)
#include "test_typeset.moc"
