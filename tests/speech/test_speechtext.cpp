// How manuscript text is cut into pieces for the engine: Latin words to the English voice, the rest
// to the Mandarin voice, clause ends kept, long runs cut so a reading can stop between pieces.
#include "speech/speechtext.h"

#include <QtTest>

Q_DECLARE_METATYPE(QList<SpeechChunk>)

namespace {
SpeechChunk han(const QString& t, bool end = false) { return {t, false, end}; }
SpeechChunk latin(const QString& t, bool end = false) { return {t, true, end}; }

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
    void longRunsAreCutWithinLimits_data();
    void longRunsAreCutWithinLimits();
};

void TestSpeechText::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<SpeechChunk>>("expected");

    QTest::newRow("chinese clauses") << QStringLiteral("你好，今天天气很好。")
                                     << QList<SpeechChunk>{han("你好,", true), han("今天天气很好。", true)};
    QTest::newRow("latin words and digits in chinese")
        << QStringLiteral("我买了iPhone 15和MacBook，花了12000元。")
        << QList<SpeechChunk>{han("我买了"), latin("iPhone"), han("15和"), latin("MacBook,", true),
                              han("花了12000元。", true)};
    QTest::newRow("english sentence keeps its digits")
        << QStringLiteral("I have 3 cats.") << QList<SpeechChunk>{latin("I have 3 cats.", true)};
    QTest::newRow("english then chinese")
        << QStringLiteral("Hello world. 你好") << QList<SpeechChunk>{latin("Hello world.", true), han("你好")};
    QTest::newRow("numbers are not clause ends")
        << QStringLiteral("圆周率是3.14，约12,000人")
        << QList<SpeechChunk>{han("圆周率是3.14,", true), han("约12,000人")};
    QTest::newRow("full-width letters become plain")
        << QStringLiteral("ＡＢＣ电视") << QList<SpeechChunk>{latin("ABC"), han("电视")};
    QTest::newRow("line breaks end clauses")
        << QStringLiteral("第一行\r\n第二行") << QList<SpeechChunk>{han("第一行", true), han("第二行")};
    QTest::newRow("closing quote stays with its clause")
        << QStringLiteral("他说：“走吧。”然后")
        << QList<SpeechChunk>{han("他说:", true), han("“走吧。”", true), han("然后")};
    QTest::newRow("control characters are spaces")
        << (QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(1) + QStringLiteral("c"))
        << QList<SpeechChunk>{latin("a b c")};
    QTest::newRow("abbreviation stays whole") << QStringLiteral("e.g. 例如")
                                              << QList<SpeechChunk>{latin("e.g.", true), han("例如")};
    QTest::newRow("empty") << QString() << QList<SpeechChunk>{};
    QTest::newRow("indent spaces") << QStringLiteral("    ") << QList<SpeechChunk>{};
    QTest::newRow("only punctuation") << QStringLiteral("。，！\r\n……") << QList<SpeechChunk>{};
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

void TestSpeechText::longRunsAreCutWithinLimits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isLatin");
    QString han;
    for (int i = 0; i < 40; ++i) han += QChar(0x4E00 + i);
    QTest::newRow("han") << han << false;
    QString ext; // characters beyond the basic plane, two UTF-16 units each
    for (int i = 0; i < 40; ++i) ext += QString::fromUcs4(std::u32string(1, char32_t(0x20000 + i)).data(), 1);
    QTest::newRow("beyond the basic plane") << ext << false;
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
        const qsizetype codePoints = c.text.toUcs4().size();
        QVERIFY2(codePoints <= (isLatin ? kMaxLatinChunk : kMaxHanChunk), qPrintable(c.text));
        // Cuts fall between characters (and, in English, between words).
        QVERIFY(!c.text.front().isLowSurrogate() && !c.text.back().isHighSurrogate());
        if (isLatin) QVERIFY2(text.contains(c.text + QLatin1Char(' ')) || text.endsWith(c.text), qPrintable(c.text));
        joined += c.text + (isLatin ? QStringLiteral(" ") : QString());
    }
    QCOMPARE(joined.trimmed(), text);
}

QTEST_APPLESS_MAIN(TestSpeechText)
#include "test_speechtext.moc"
