// How manuscript text is cut into pieces for the engine: Latin words to the English voice, the rest
// to the Mandarin voice, clause ends kept, long runs cut so a reading can stop between pieces.
#include "speech/speechtext.h"

#include <QtTest>

// Registers the chunk list with Qt's meta-type system, which QTest needs before a data column can
// hold it and QFETCH can read it back.
Q_DECLARE_METATYPE(QList<SpeechChunk>)

namespace {
// Build the expected chunks: the two helpers differ only in the voice flag, and the optional
// second argument marks a chunk that closes a clause.
SpeechChunk han(const QString& t, bool end = false) { return {t, false, end}; }
SpeechChunk latin(const QString& t, bool end = false) { return {t, true, end}; }

// Renders chunks as one string so a failed QCOMPARE prints the whole list; for example han("你好,",
// true) shows as "zh[你好,]|". Only text, voice and clause end are compared.
QString describe(const QList<SpeechChunk>& chunks)
{
    QStringList parts;
    for (const SpeechChunk& c : chunks)
        parts << QStringLiteral("%1[%2]%3").arg(c.latin ? "en" : "zh", c.text, c.clauseEnd ? "|" : "");
    return parts.join(QLatin1Char(' '));
}
} // namespace

class TestSpeechText : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void numbersReadAsChinese_data();
    void numbersReadAsChinese();
    void longRunsAreCutWithinLimits_data();
    void longRunsAreCutWithinLimits();
};

void TestSpeechText::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<SpeechChunk>>("expected");

    // Full-width comma and colon in the input come out as ASCII marks, and each mark closes the
    // chunk it ends.
    QTest::newRow("chinese clauses") << QStringLiteral("你好，今天天气很好。")
                                     << QList<SpeechChunk>{han("你好,", true), han("今天天气很好。", true)};
    // Digits inside Chinese become Chinese numerals ("15" gives 十五, "12000" gives 一万二千), the space
    // before 15 is gone, and an English chunk can close a clause too.
    QTest::newRow("latin words and digits in chinese")
        << QStringLiteral("我买了iPhone 15和MacBook，花了12000元。")
        << QList<SpeechChunk>{han("我买了"), latin("iPhone"), han("十五和"), latin("MacBook,", true),
                              han("花了一万二千元。", true)};
    QTest::newRow("english sentence keeps its digits")
        << QStringLiteral("I have 3 cats.") << QList<SpeechChunk>{latin("I have 3 cats.", true)};
    QTest::newRow("english then chinese")
        << QStringLiteral("Hello world. 你好") << QList<SpeechChunk>{latin("Hello world.", true), han("你好")};
    // Neither the decimal point nor the grouping comma ends a clause; 3.14 is read with 点 instead.
    QTest::newRow("numbers are not clause ends")
        << QStringLiteral("圆周率是3.14，约12,000人")
        << QList<SpeechChunk>{han("圆周率是三点一四,", true), han("约一万二千人")};
    QTest::newRow("digits joined to a latin word stay english")
        << QStringLiteral("MP3播放器和A4纸")
        << QList<SpeechChunk>{latin("MP3"), han("播放器和"), latin("A4"), han("纸")};
    QTest::newRow("full-width letters become plain")
        << QStringLiteral("ＡＢＣ电视") << QList<SpeechChunk>{latin("ABC"), han("电视")};
    // CRLF is one break; it ends the first line's chunk but appears in no chunk text.
    QTest::newRow("line breaks end clauses")
        << QStringLiteral("第一行\r\n第二行") << QList<SpeechChunk>{han("第一行", true), han("第二行")};
    // The closing quote follows the full stop into the same chunk, so the next chunk starts at 然后.
    QTest::newRow("closing quote stays with its clause")
        << QStringLiteral("他说：“走吧。”然后")
        << QList<SpeechChunk>{han("他说:", true), han("“走吧。”", true), han("然后")};
    QTest::newRow("control characters are spaces")
        << (QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(1) + QStringLiteral("c"))
        << QList<SpeechChunk>{latin("a b c")};
    QTest::newRow("abbreviation stays whole")
        << QStringLiteral("e.g. 例如") << QList<SpeechChunk>{latin("e.g.", true), han("例如")};
    // Text with nothing to speak, whether empty, blank or only marks and breaks, gives no chunks
    // at all.
    QTest::newRow("empty") << QString() << QList<SpeechChunk>{};
    QTest::newRow("indent spaces") << QStringLiteral("    ") << QList<SpeechChunk>{};
    QTest::newRow("only punctuation") << QStringLiteral("。，！\r\n……") << QList<SpeechChunk>{};
    // A mark after a space joins the chunk before it, converted to ASCII.
    QTest::newRow("lone mark closes the clause before it")
        << QStringLiteral("好 ！") << QList<SpeechChunk>{han("好 !", true)};
}

void TestSpeechText::split()
{
    QFETCH(QString, text);
    QFETCH(QList<SpeechChunk>, expected);
    const QList<SpeechChunk> got = splitForSpeech(text);
    QCOMPARE(describe(got), describe(expected));
}

void TestSpeechText::numbersReadAsChinese_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("small") << QStringLiteral("第3章有15节") << QStringLiteral("第三章有十五节");
    QTest::newRow("ten") << QStringLiteral("10个") << QStringLiteral("十个");
    QTest::newRow("hundreds") << QStringLiteral("100人") << QStringLiteral("一百人");
    QTest::newRow("inner zero") << QStringLiteral("1005元") << QStringLiteral("一千零五元");
    QTest::newRow("ten thousands") << QStringLiteral("12000元") << QStringLiteral("一万二千元");
    // The empty thousands and hundreds of 10050 produce a single 零, not two.
    QTest::newRow("gap after wan") << QStringLiteral("10050米") << QStringLiteral("一万零五十米");
    QTest::newRow("hundred thousand") << QStringLiteral("100000字") << QStringLiteral("十万字");
    QTest::newRow("yi") << QStringLiteral("300000000人") << QStringLiteral("三亿人");
    QTest::newRow("grouped") << QStringLiteral("约1,234,567册") << QStringLiteral("约一百二十三万四千五百六十七册");
    QTest::newRow("zero") << QStringLiteral("0分") << QStringLiteral("零分");
    QTest::newRow("decimal") << QStringLiteral("3.14") << QStringLiteral("三点一四");
    QTest::newRow("percent") << QStringLiteral("50%的人") << QStringLiteral("百分之五十的人");
    QTest::newRow("full-width percent") << QStringLiteral("５０％") << QStringLiteral("百分之五十");
    // A four-digit number before 年 is read digit by digit, while the two-digit 10年 below is read
    // as a quantity.
    QTest::newRow("year") << QStringLiteral("2013年1月4日") << QStringLiteral("二零一三年一月四日");
    QTest::newRow("years of time") << QStringLiteral("10年") << QStringLiteral("十年");
    QTest::newRow("date") << QStringLiteral("2026/12/3") << QStringLiteral("二零二六年十二月三日");
    // The minutes 05 keep their zero as 零五; the next row shows that zero minutes give 整.
    QTest::newRow("time") << QStringLiteral("1:05:26") << QStringLiteral("一点零五分二十六秒");
    QTest::newRow("full hour") << QStringLiteral("10:00") << QStringLiteral("十点整");
    // An 11-digit run, and a number with a leading zero, are read digit by digit.
    QTest::newRow("telephone") << QStringLiteral("13800138000") << QStringLiteral("一三八零零一三八零零零");
    QTest::newRow("leading zero") << QStringLiteral("0571") << QStringLiteral("零五七一");
    // U+0663 is a digit outside ASCII and full-width forms and passes through unconverted.
    QTest::newRow("other digits untouched") << QStringLiteral("\u0663") << QStringLiteral("\u0663");
}

void TestSpeechText::numbersReadAsChinese()
{
    QFETCH(QString, text);
    QFETCH(QString, spoken);
    QString got;
    for (const SpeechChunk& c : splitForSpeech(text)) got += c.text;
    // Chunk texts are joined across voice splits, then commas are dropped so the result does not
    // depend on which clause marks survive.
    got.remove(QLatin1Char(','));
    QCOMPARE(got, spoken);
}

void TestSpeechText::longRunsAreCutWithinLimits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isLatin");
    QString han;
    // Forty consecutive code points from U+4E00 with no punctuation, so only the length limit can
    // cut them.
    for (int i = 0; i < 40; ++i) han += QChar(0x4E00 + i);
    QTest::newRow("han") << han << false;
    QString ext; // characters beyond the basic plane, two UTF-16 units each
    // Each step adds one character from plane 2 as a surrogate pair: 40 characters, 80 UTF-16
    // units.
    for (int i = 0; i < 40; ++i) ext += QString::fromUcs4(std::u32string(1, char32_t(0x20000 + i)).data(), 1);
    QTest::newRow("beyond the basic plane") << ext << false;
    // Nine words five times over, trimmed so the text ends on a letter.
    QTest::newRow("english") << QStringLiteral("the quick brown fox jumps over the lazy dog ").repeated(5).trimmed()
                             << true;
}

void TestSpeechText::longRunsAreCutWithinLimits()
{
    QFETCH(QString, text);
    QFETCH(bool, isLatin);
    const QList<SpeechChunk> chunks = splitForSpeech(text);
    QVERIFY(chunks.size() > 1);
    QString joined;
    for (const SpeechChunk& c : chunks) {
        QCOMPARE(c.latin, isLatin);
        // Counting through toUcs4 charges a surrogate pair once against the limit, not twice.
        const qsizetype codePoints = c.text.toUcs4().size();
        QVERIFY2(codePoints <= (isLatin ? kMaxLatinChunk : kMaxHanChunk), qPrintable(c.text));
        // Cuts fall between characters (and, in English, between words).
        QVERIFY(!c.text.front().isLowSurrogate() && !c.text.back().isHighSurrogate());
        // An English chunk must occur followed by a space or end the text, which shows the cut
        // fell between words.
        if (isLatin) QVERIFY2(text.contains(c.text + QLatin1Char(' ')) || text.endsWith(c.text), qPrintable(c.text));
        joined += c.text + (isLatin ? QStringLiteral(" ") : QString());
    }
    // Han pieces rejoin directly and English ones with one space each; matching the input proves
    // no character was lost or reordered.
    QCOMPARE(joined.trimmed(), text);
}

// No QApplication is created; the splitting works on strings only.
QTEST_APPLESS_MAIN(TestSpeechText)
#include "test_speechtext.moc"
