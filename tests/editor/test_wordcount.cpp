// The word count: characters by their code page 936 code, breaks counting as the file holds them (CR
// LF two symbols, a lone LF or CR one), characters beyond code page 936 as Chinese, and the exact
// four lines of the report.
#include "editor/wordcount.h"

#include <QtTest>

namespace {
// Turns each CR LF into one U+2029, the form the editor holds its text in; a lone CR or LF stays
// as it is. For example, "一\r\n二" becomes three characters.
QString rawBreaks(QString crlfText)
{
    crlfText.replace(QStringLiteral("\r\n"), QStringLiteral("\u2029"));
    return crlfText;
}
} // namespace

class TestWordCount : public QObject {
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void breaksCountAsTheFileHoldsThem_data();
    void breaksCountAsTheFileHoldsThem();
    void longTextsDrainEveryCounter();
    void report();
    void zi_data();
    void zi();
};

void TestWordCount::counts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("chinese");
    QTest::addColumn<qint64>("letters");
    QTest::addColumn<qint64>("digits");
    QTest::addColumn<qint64>("symbols");
    QTest::newRow("empty") << "" << 0LL << 0LL << 0LL << 0LL << 0LL;
    // a and b are letters and 1 is a digit. The full-width comma counts as Chinese and the space
    // as a symbol, for a total of 5.
    QTest::newRow("two letters, digit, full-width comma, space") << "ab1， " << 5LL << 1LL << 2LL << 1LL << 1LL;
    // The CR LF counts as two symbols: 6 + 2 = 8.
    QTest::newRow("two lines of three") << "一二三\r\n四五六" << 8LL << 6LL << 0LL << 0LL << 2LL;
    // Full-width digits count as Chinese, not as digits.
    QTest::newRow("full-width digits") << "１２３" << 3LL << 3LL << 0LL << 0LL << 0LL;
    // 第 章 ， 世 界 ！ Ａ Ｂ Ｃ € | 1 123 | Hello | space CR LF space tab
    QTest::newRow("mixed") << "第1章 Hello，世界！\r\nＡＢＣ 123\t€" << 24LL << 10LL << 5LL << 4LL << 5LL;
    QTest::newRow("half-width punctuation") << "a.b,c!?-_[]{}~@" << 15LL << 0LL << 3LL << 0LL << 12LL;
    // The neighbours just outside each range, / : @ [ ` {, are symbols. 0 and 9 are digits and A Z
    // a z are letters.
    QTest::newRow("edges of the ranges") << "/09:@AZ[`az{" << 12LL << 0LL << 4LL << 2LL << 6LL;
    QTest::newRow("control characters") << QStringLiteral("\x01\x7f") << 2LL << 0LL << 0LL << 0LL << 2LL;
    // Beyond code page 936: one Chinese character each, a pair being one character.
    QTest::newRow("emoji") << "a😀b" << 3LL << 1LL << 2LL << 0LL << 0LL;
    QTest::newRow("lone halves") << QString(QChar(0xD800)) + QChar(u'x') + QChar(0xDC00) << 3LL << 2LL << 1LL << 0LL
                                 << 0LL;
    // A low half before a high half makes no pair, so each half counts alone.
    QTest::newRow("halves in the wrong order")
        << QString(QChar(0xDC00)) + QChar(0xD800) << 2LL << 2LL << 0LL << 0LL << 0LL;
    QTest::newRow("private use") << "\uE7E7\uE81C" << 2LL << 2LL << 0LL << 0LL << 0LL;
    // Without the editor flag, U+2029 is a plain character counted as Chinese, not a break.
    QTest::newRow("paragraph separator as a character") << "a\u2029b" << 3LL << 1LL << 2LL << 0LL << 0LL;
}

void TestWordCount::counts()
{
    QFETCH(QString, text);
    QFETCH(qint64, total);
    QFETCH(qint64, chinese);
    QFETCH(qint64, letters);
    QFETCH(qint64, digits);
    QFETCH(qint64, symbols);
    const CharacterCounts c = countCharacters(text);
    QCOMPARE(c.total, total);
    QCOMPARE(c.chinese, chinese);
    QCOMPARE(c.letters, letters);
    QCOMPARE(c.digits, digits);
    QCOMPARE(c.symbols, symbols);
    // The four kinds split the total with nothing left over.
    QCOMPARE(c.chinese + c.letters + c.digits + c.symbols, c.total);
    // The editor's own text, each break one U+2029, counts the same.
    if (!text.contains(QChar(0x2029))) {
        // With the flag and no line end given, each U+2029 counts two symbols. For example,
        // "一二三\r\n四五六" becomes 7 characters but still totals 8.
        const CharacterCounts r = countCharacters(rawBreaks(text), true);
        QCOMPARE(r.total, total);
        QCOMPARE(r.symbols, symbols);
        QCOMPARE(r.chinese, chinese);
    }
}

void TestWordCount::breaksCountAsTheFileHoldsThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lineEnd");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("symbols");
    const QString lines = QStringLiteral("一二三\r\n四五六\r\n\r\n七");
    // The text has three breaks. As CR LF each counts 2, so 7 Chinese + 6 = 13; as LF or CR each
    // counts 1, giving 10.
    QTest::newRow("CR LF") << lines << int(LineEnd::CrLf) << 13LL << 6LL;
    QTest::newRow("LF") << lines << int(LineEnd::Lf) << 10LL << 3LL;
    QTest::newRow("CR") << lines << int(LineEnd::Cr) << 10LL << 3LL;
    QTest::newRow("no break, LF") << QStringLiteral("a b") << int(LineEnd::Lf) << 3LL << 1LL;
    QTest::newRow("only breaks, LF") << QStringLiteral("\r\n\r\n") << int(LineEnd::Lf) << 2LL << 2LL;
}

void TestWordCount::breaksCountAsTheFileHoldsThem()
{
    QFETCH(QString, text);
    QFETCH(int, lineEnd);
    QFETCH(qint64, total);
    QFETCH(qint64, symbols);
    const LineEnd style = LineEnd(lineEnd);
    const CharacterCounts r = countCharacters(rawBreaks(text), true, style);
    QCOMPARE(r.total, total);
    QCOMPARE(r.symbols, symbols);
    QCOMPARE(r.chinese + r.letters + r.digits + r.symbols, r.total);
    // The same as counting the text the file holds.
    const CharacterCounts f = countCharacters(Codec::withLineEnds(text, style));
    QCOMPARE(f.total, total);
    QCOMPARE(f.symbols, symbols);
}

void TestWordCount::longTextsDrainEveryCounter()
{
    // Runs of one kind far longer than a packed counter holds, and a mixture across chunk ends.
    QString text = QString(1000, QChar(u'中')) + QString(777, QLatin1Char('a')) + QString(1234, QLatin1Char('7'))
                   + QString(600, QLatin1Char(' '));
    // The pattern gives 1000 each of U+2029, emoji and full-width comma, so the kinds alternate
    // across every chunk end.
    for (int i = 0; i < 3000; ++i)
        text += i % 3 == 0 ? QStringLiteral("\u2029") : i % 3 == 1 ? QStringLiteral("😀") : QStringLiteral("，");
    const CharacterCounts c = countCharacters(text, true);
    QCOMPARE(c.chinese, 1000 + 1000 + 1000);
    QCOMPARE(c.letters, 777);
    QCOMPARE(c.digits, 1234);
    // Each U+2029 counts two symbols under the default line end, so 600 spaces + 2000. The emoji
    // and commas join the Chinese count.
    QCOMPARE(c.symbols, 600 + 2 * 1000);
    QCOMPARE(c.total, 1000 + 777 + 1234 + 600 + 2000 + 1000 + 1000);
}

void TestWordCount::report()
{
    // A default-constructed CharacterCounts reports every count as 0.
    CharacterCounts c;
    QCOMPARE(
        wordCountReport(c),
        QStringLiteral("本文共有：0字\r\n汉字字数:0个(含全角标点)\r\n英文字符:0个(不含半角标点)\r\n数字:0个 符号:0个"));
    c = countCharacters(u"ab1， ");
    QCOMPARE(
        wordCountReport(c),
        QStringLiteral("本文共有：5字\r\n汉字字数:1个(含全角标点)\r\n英文字符:2个(不含半角标点)\r\n数字:1个 符号:1个"));
    // Only total is changed; it is printed as plain digits with no grouping.
    c.total = 1234567;
    QVERIFY(wordCountReport(c).startsWith(QStringLiteral("本文共有：1234567字\r\n")));
}

// The main made here runs every slot declared in the class, including the zi tests defined below.
QTEST_MAIN(TestWordCount)

void TestWordCount::zi_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("zi");
    QTest::addColumn<qint64>("hanzi");
    QTest::newRow("empty") << "" << 0LL << 0LL;
    // 你好世界 and the full-width comma give 5 hanzi; the half-width ! counts only toward the 6 zi.
    QTest::newRow("Chinese with both widths of punctuation") << "你好，世界!" << 6LL << 5LL;
    // The space is not counted, so 5 letters + 4 digits = 9.
    QTest::newRow("Latin and digits") << "Hello 2026" << 9LL << 0LL;
    // Ideographic spaces, space, tab, no-break space, CR LF, U+2029 and LF all count as nothing,
    // leaving 一 二 三 四 五.
    QTest::newRow("blanks of every kind") << QStringLiteral("　　一 \t二\u00a0三\r\n四\u2029五\n") << 5LL << 5LL;
    QTest::newRow("emoji is one") << "a😀b" << 3LL << 1LL;
    QTest::newRow("lone half is one") << QString(QChar(0xD800)) + QChar(u'x') << 2LL << 1LL;
    QTest::newRow("private use") << "\uE7E7\uE81C" << 2LL << 2LL;
    // Control characters count as zero here, though countCharacters counts them as symbols.
    QTest::newRow("controls") << QStringLiteral("\x01\x7f") << 0LL << 0LL;
    QTest::newRow("ellipsis and dash") << "……——" << 4LL << 4LL;
}

void TestWordCount::zi()
{
    QFETCH(QString, text);
    QFETCH(qint64, zi);
    QFETCH(qint64, hanzi);
    QCOMPARE(countZi(text), zi);
    // With true, countZi keeps only hanzi, full-width punctuation included.
    QCOMPARE(countZi(text, true), hanzi);
}

#include "test_wordcount.moc"
