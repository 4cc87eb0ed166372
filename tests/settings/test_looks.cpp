/*
 * Tests Looks, which asks a ScriptedPrompts for a font or background colour, applies the answer to
 * a QPlainTextEdit, stores it in config.ini through Config, and through applyStored puts the
 * stored values on a fresh box at the next start. Stored colours are decimal numbers with red in
 * the low byte, converted by colorNumber, colorFromNumber and colorFromText, which the first tests
 * check on their own. Each test starts from a Box whose font and colours differ from any stored
 * value, so a change, or the lack of one, shows in the box. The tests queue answers in fontAnswers
 * and colorAnswers and read the questions back from asked.
 */
#include "settings/looks.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "toolkit/codec.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A text box with a font and colours that no stored value in these tests happens to have.
struct Box {
    QPlainTextEdit edit;
    // The font family BoxDefault at 11 points, text (1, 2, 3) and base (250, 251, 252); tests
    // compare against these to see that nothing was applied.
    Box()
    {
        QFont f(u"BoxDefault"_s);
        f.setPointSizeF(11);
        edit.setFont(f);
        QPalette p = edit.palette();
        p.setColor(QPalette::Text, QColor(1, 2, 3));
        p.setColor(QPalette::Base, QColor(250, 251, 252));
        edit.setPalette(p);
    }
    // The colour the box draws its text in, read back from its palette.
    QColor text() const { return edit.palette().color(QPalette::Text); }
    QColor base() const { return edit.palette().color(QPalette::Base); }
};

// Builds a FontChoice as the font dialog would answer; weight is cast to QFont::Weight, so 700
// gives QFont::Bold and 400 the normal weight.
FontChoice choice(const QString& family, double points, bool italic, bool strikeOut, bool underline, int weight,
                  const QColor& color)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setItalic(italic);
    f.setStrikeOut(strikeOut);
    f.setUnderline(underline);
    f.setWeight(QFont::Weight(weight));
    return FontChoice{f, color};
}

} // namespace

class TestLooks : public QObject {
    Q_OBJECT
private slots:
    void colorNumbers_data();
    void colorNumbers();
    void colorTexts_data();
    void colorTexts();

    void fontChoiceIsAppliedStoredAndReadAtNextStart();
    void confirmedFontKeepsItsSize_data();
    void confirmedFontKeepsItsSize();
    void cancelChangesAndWritesNothing();
    void sizesOutOfRangeAreRefused_data();
    void sizesOutOfRangeAreRefused();
    void storedCharSetIsKept_data();
    void storedCharSetIsKept();
    void backColorIsAppliedAndStored();

    void applyStored_data();
    void applyStored();
};

void TestLooks::colorNumbers_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<quint32>("number");
    QTest::newRow("black") << QColor(0, 0, 0) << 0u;
    QTest::newRow("red is the low byte") << QColor(255, 0, 0) << 255u;
    QTest::newRow("green") << QColor(0, 255, 0) << 65280u;
    QTest::newRow("blue is the high byte") << QColor(0, 0, 255) << 16711680u;
    // Red goes to the low byte and blue to the high one: (0x12, 0x34, 0x56) gives 0x563412.
    QTest::newRow("mixed") << QColor(0x12, 0x34, 0x56) << 0x563412u;
    QTest::newRow("white") << QColor(255, 255, 255) << 16777215u;
}

void TestLooks::colorNumbers()
{
    QFETCH(QColor, color);
    QFETCH(quint32, number);
    QCOMPARE(colorNumber(color), number);
    QCOMPARE(colorFromNumber(number).value_or(QColor()), color);
    // Transparency has no place in the number.
    QColor translucent = color;
    translucent.setAlpha(10);
    QCOMPARE(colorNumber(translucent), number);
}

void TestLooks::colorTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<QColor>("color");
    // 15266815 is 0xE8F3FF, so red is 0xFF, green 0xF3 and blue 0xE8.
    QTest::newRow("decimal") << u"15266815"_s << true << QColor(0xFF, 0xF3, 0xE8);
    QTest::newRow("blanks around") << u" 255 "_s << true << QColor(255, 0, 0);
    QTest::newRow("empty") << QString() << false << QColor();
    QTest::newRow("word") << u"red"_s << false << QColor();
    QTest::newRow("hex") << u"&HFF&"_s << false << QColor();
    QTest::newRow("fraction") << u"255.5"_s << false << QColor();
    QTest::newRow("negative") << u"-1"_s << false << QColor();
    // Anything beyond 16777215, the largest 24-bit number, is refused.
    QTest::newRow("beyond 24 bits") << u"16777216"_s << false << QColor();
    // A system colour index as the Windows toolkit stores its defaults (0x80000008).
    QTest::newRow("system colour") << u"2147483656"_s << false << QColor();
    QTest::newRow("system colour signed") << u"-2147483640"_s << false << QColor();
    QTest::newRow("too long") << u"99999999999999999999999"_s << false << QColor();
}

void TestLooks::colorTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, converts);
    QFETCH(QColor, color);
    const std::optional<QColor> c = colorFromText(text);
    QCOMPARE(c.has_value(), converts);
    // The colour is compared only when a value came back.
    if (converts) QCOMPARE(*c, color);
}

void TestLooks::fontChoiceIsAppliedStoredAndReadAtNextStart()
{
    TestFolder folder;
    const Config config(folder.app());
    ScriptedPrompts prompts;
    const QColor ink(0x11, 0x22, 0x33);
    // The answer is 宋体 at 10.5 points, italic and struck out, at weight 700, in ink.
    prompts.fontAnswers.append(choice(u"宋体"_s, 10.5, true, true, false, 700, ink));
    {
        // The box and Looks live only in this block, so the second start below begins with nothing
        // left from the first.
        Box box;
        Looks looks(config, prompts, &box.edit);
        looks.ChooseEditorFont();

        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked[0].kind, u"font"_s);
        QCOMPARE(prompts.asked[0].defaultText, u"8-72"_s); // the size limits handed to the dialog
        QCOMPARE(box.edit.font().family(), u"宋体"_s);
        QVERIFY(box.edit.font().italic());
        QVERIFY(box.edit.font().strikeOut());
        QVERIFY(!box.edit.font().underline());
        QCOMPARE(box.edit.font().weight(), QFont::Bold);
        QCOMPARE(box.edit.font().pointSizeF(), 10.5);
        // The chosen colour becomes the box's text colour.
        QCOMPARE(box.text(), ink);
    }

    // The file holds the forms the Windows program wrote and reads.
    const QList<QPair<QString, QString>> stored = {{u"字体"_s, u"宋体"_s}, {u"斜体"_s, u"True"_s},
                                                   {u"删除线"_s, u"1"_s},  {u"下划线"_s, u"False"_s},
                                                   {u"粗体"_s, u"700"_s},  {u"字符集"_s, u"134"_s},
                                                   {u"字号"_s, u"10.5"_s}, {u"字体颜色"_s, QString::number(0x332211)}};
    // 字符集 was not part of the answer, and 134 is written in its place, as when nothing is stored;
    // ink (0x11, 0x22, 0x33) is stored red-low as 0x332211.
    for (const auto& [key, value] : stored) QCOMPARE(config.ReadConfig(key), value);
    // Choosing a font writes no background key.
    QVERIFY(config.ReadConfig(u"背景颜色"_s).isEmpty());
    const QString file = Codec::decodeGbk(folder.read(u"config.ini"_s));
    QVERIFY2(file.contains(u"字体=宋体"_s), qPrintable(file));

    // The next start applies all of it to a fresh box.
    Box next;
    // A new Config over the same folder reads the file afresh.
    Looks again(Config(folder.app()), prompts, &next.edit);
    again.applyStored();
    QCOMPARE(next.edit.font().family(), u"宋体"_s);
    QVERIFY(next.edit.font().italic());
    QVERIFY(next.edit.font().strikeOut());
    QVERIFY(!next.edit.font().underline());
    QCOMPARE(next.edit.font().weight(), QFont::Bold);
    QCOMPARE(next.edit.font().pointSizeF(), 10.5);
    QCOMPARE(next.text(), ink);
    // No background was stored, so the box keeps its own.
    QCOMPARE(next.base(), QColor(250, 251, 252));
    QCOMPARE(again.charSet(), 134);
}

void TestLooks::confirmedFontKeepsItsSize_data()
{
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("stored");
    // 10.5 must not come back as 9.75, as a detour through a character height would make it.
    QTest::newRow("10.5") << 10.5 << u"10.5"_s;
    QTest::newRow("9.75") << 9.75 << u"9.75"_s;
    QTest::newRow("12") << 12.0 << u"12"_s;
    // 8 and 72, the ends of the range handed to the dialog, are both accepted.
    QTest::newRow("smallest") << 8.0 << u"8"_s;
    QTest::newRow("largest") << 72.0 << u"72"_s;
}

void TestLooks::confirmedFontKeepsItsSize()
{
    QFETCH(double, points);
    QFETCH(QString, stored);
    TestFolder folder;
    const Config config(folder.app());
    ScriptedPrompts prompts;
    Box box;
    QFont f = box.edit.font();
    f.setPointSizeF(points);
    box.edit.setFont(f);
    // The dialog confirmed as it opened.
    prompts.fontAnswers.append(FontChoice{box.edit.font(), box.text()});
    Looks looks(config, prompts, &box.edit);
    looks.ChooseEditorFont();
    // The size comes back as given, and the stored 字号 is in valueText's form, e.g. 12.0 as 12.
    QCOMPARE(box.edit.font().pointSizeF(), points);
    QCOMPARE(config.ReadConfig(u"字号"_s), stored);
    QCOMPARE(config.ReadConfig(u"字体"_s), u"BoxDefault"_s);
    // The box's own text colour (1, 2, 3) is stored as 0x030201.
    QCOMPARE(config.ReadConfig(u"字体颜色"_s), QString::number(0x030201));
    QCOMPARE(config.ReadConfig(u"粗体"_s), u"400"_s);
    // False flags are stored as 0 for 删除线 but as False for 斜体, the forms of the Windows file.
    QCOMPARE(config.ReadConfig(u"删除线"_s), u"0"_s);
    QCOMPARE(config.ReadConfig(u"斜体"_s), u"False"_s);
}

void TestLooks::cancelChangesAndWritesNothing()
{
    TestFolder folder;
    const Config config(folder.app());
    ScriptedPrompts prompts;
    prompts.fontAnswers.append(std::nullopt);
    prompts.colorAnswers.append(std::nullopt);
    Box box;
    const QFont before = box.edit.font();
    Looks looks(config, prompts, &box.edit);
    looks.ChooseEditorFont();
    looks.ChooseEditorBackColor();
    // Both questions were asked but answered with nullopt, so nothing is applied and no file is
    // made.
    QCOMPARE(prompts.asked.size(), 2);
    QCOMPARE(box.edit.font(), before);
    QCOMPARE(box.text(), QColor(1, 2, 3));
    QCOMPARE(box.base(), QColor(250, 251, 252));
    QVERIFY(!folder.exists(u"config.ini"_s));
}

void TestLooks::sizesOutOfRangeAreRefused_data()
{
    QTest::addColumn<double>("points");
    // Sizes just below 8 and just above 72 are refused, like the far-off ones.
    QTest::newRow("7.75") << 7.75;
    QTest::newRow("6") << 6.0;
    QTest::newRow("72.5") << 72.5;
    QTest::newRow("100") << 100.0;
}

void TestLooks::sizesOutOfRangeAreRefused()
{
    QFETCH(double, points);
    TestFolder folder;
    const Config config(folder.app());
    // A stored value first, so the test can see that the file's bytes stay the same.
    config.WriteConfig(u"字号"_s, u"11"_s);
    const QByteArray fileBefore = folder.read(u"config.ini"_s);
    ScriptedPrompts prompts;
    prompts.fontAnswers.append(choice(u"宋体"_s, points, true, false, false, 400, Qt::red));
    Box box;
    const QFont before = box.edit.font();
    Looks looks(config, prompts, &box.edit);
    looks.ChooseEditorFont();
    // The whole answer is refused: font, text colour and file stay as they were, although the
    // answer also asked for italic and red.
    QCOMPARE(box.edit.font(), before);
    QCOMPARE(box.text(), QColor(1, 2, 3));
    QCOMPARE(folder.read(u"config.ini"_s), fileBefore);
}

void TestLooks::storedCharSetIsKept_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written");
    // With no 字符集 stored, or one that is not a number or, like 300, too big for a byte, a font
    // choice writes 134; a valid stored value is written back as it was.
    QTest::newRow("none stored") << QString() << u"134"_s;
    QTest::newRow("western") << u"0"_s << u"0"_s;
    QTest::newRow("traditional") << u"136"_s << u"136"_s;
    QTest::newRow("not a byte") << u"300"_s << u"134"_s;
    QTest::newRow("not a number") << u"gb"_s << u"134"_s;
}

void TestLooks::storedCharSetIsKept()
{
    QFETCH(QString, stored);
    QFETCH(QString, written);
    TestFolder folder;
    const Config config(folder.app());
    config.WriteConfig(u"字体"_s, u"宋体"_s);
    if (!stored.isEmpty()) config.WriteConfig(u"字符集"_s, stored);
    ScriptedPrompts prompts;
    prompts.fontAnswers.append(choice(u"黑体"_s, 12, false, false, false, 400, Qt::black));
    Box box;
    Looks looks(config, prompts, &box.edit);
    // applyStored runs first so that Looks has the stored character set before the font is chosen.
    looks.applyStored();
    looks.ChooseEditorFont();
    QCOMPARE(config.ReadConfig(u"字符集"_s), written);
}

void TestLooks::backColorIsAppliedAndStored()
{
    TestFolder folder;
    const Config config(folder.app());
    ScriptedPrompts prompts;
    // Two answers, one for each of the two background questions below.
    prompts.colorAnswers = {QColor(0x10, 0x20, 0x30), QColor(Qt::white)};
    Box box;
    const QFont before = box.edit.font();
    Looks looks(config, prompts, &box.edit);
    looks.ChooseEditorBackColor();
    QCOMPARE(box.base(), QColor(0x10, 0x20, 0x30));
    // (0x10, 0x20, 0x30) is stored red-low as 0x302010.
    QCOMPARE(config.ReadConfig(u"背景颜色"_s), QString::number(0x302010));
    // Only the one key; the font stays, and the text, never chosen, turns light to be read on the
    // dark background.
    QVERIFY(config.ReadConfig(u"字体"_s).isEmpty());
    QVERIFY(config.ReadConfig(u"字体颜色"_s).isEmpty());
    QCOMPARE(box.edit.font(), before);
    QCOMPARE(box.text(), QColor(Qt::white));

    looks.ChooseEditorBackColor();
    QCOMPARE(config.ReadConfig(u"背景颜色"_s), u"16777215"_s);
    QCOMPARE(prompts.asked.size(), 2);
    // A white background turns the text black again.
    QCOMPARE(box.text(), QColor(Qt::black));

    Box next;
    // A Looks on the same Config applies the white background, and the font stays as it was, since
    // none was stored.
    Looks(config, prompts, &next.edit).applyStored();
    QCOMPARE(next.base(), QColor(Qt::white));
    QCOMPARE(next.edit.font(), before);
}

void TestLooks::applyStored_data()
{
    // Expected values; "" / -1 / 0 mean the box keeps what it had.
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("family");
    // For the three flags, 0 means false, not keep; only -1 keeps.
    QTest::addColumn<int>("italic");
    QTest::addColumn<int>("strikeOut");
    QTest::addColumn<int>("underline");
    QTest::addColumn<int>("weight");
    QTest::addColumn<double>("points");
    QTest::addColumn<qint64>("text");
    QTest::addColumn<qint64>("back");
    QTest::addColumn<int>("charSet");

    QTest::newRow("written on Windows")
        << u"[config]\r\n字体=宋体\r\n斜体=False\r\n删除线=1\r\n下划线=True\r\n粗体=700\r\n"
           u"字符集=134\r\n字号=9.75\r\n字体颜色=255\r\n背景颜色=15266815\r\n"_s
        << u"宋体"_s << 0 << 1 << 1 << 700 << 9.75 << qint64(255) << qint64(15266815) << 134;
    // An empty face drops the whole font group, text colour included, but the background is still
    // applied.
    QTest::newRow("face empty: font group ignored, background applied")
        << u"[config]\r\n字体=\r\n斜体=True\r\n粗体=700\r\n字号=30\r\n字体颜色=255\r\n背景颜色=65280\r\n"_s << QString()
        << -1 << -1 << -1 << 0 << 0.0 << qint64(-1) << qint64(65280) << 134;
    QTest::newRow("face absent") << u"[config]\r\n斜体=True\r\n下划线=1\r\n字号=30\r\n字体颜色=255\r\n"_s << QString()
                                 << -1 << -1 << -1 << 0 << 0.0 << qint64(-1) << qint64(-1) << 134;
    QTest::newRow("only the face") << u"[config]\r\n字体=楷体\r\n"_s << u"楷体"_s << -1 << -1 << -1 << 0 << 0.0
                                   << qint64(-1) << qint64(-1) << 134;
    // Each unreadable value is skipped on its own; besides the face, only 删除线=1 is applied.
    QTest::newRow("unconvertible keys are passed over")
        << u"[config]\r\n字体=黑体\r\n斜体=maybe\r\n删除线=1\r\n下划线=yes\r\n粗体=heavy\r\n字符集=gb\r\n"
           u"字号=big\r\n字体颜色=red\r\n背景颜色=blue\r\n"_s
        << u"黑体"_s << -1 << 1 << -1 << 0 << 0.0 << qint64(-1) << qint64(-1) << 134;
    // Any number other than 0 is a truth, so -1 and 2 turn the flag on.
    QTest::newRow("numbers as flags") << u"[config]\r\n字体=黑体\r\n斜体=-1\r\n删除线=0\r\n下划线=2\r\n"_s << u"黑体"_s
                                      << 1 << 0 << 1 << 0 << 0.0 << qint64(-1) << qint64(-1) << 134;
    // A weight of 5000, a set of 300, size 0, a negative text colour and a background beyond 24
    // bits are all ignored, while the face still applies.
    QTest::newRow("values beyond reason") << u"[config]\r\n字体=黑体\r\n粗体=5000\r\n字符集=300\r\n字号=0\r\n"
                                             u"字体颜色=-5\r\n背景颜色=2147483653\r\n"_s
                                          << u"黑体"_s << -1 << -1 << -1 << 0 << 0.0 << qint64(-1) << qint64(-1) << 134;
    QTest::newRow("huge size") << u"[config]\r\n字体=黑体\r\n字号=1e30\r\n"_s << u"黑体"_s << -1 << -1 << -1 << 0 << 0.0
                               << qint64(-1) << qint64(-1) << 134;
    // Weight 300, set 0 and the largest size, 72, are accepted.
    QTest::newRow("other weights and sets")
        << u"[config]\r\n字体=黑体\r\n粗体=300\r\n字符集=0\r\n字号=72\r\n"_s << u"黑体"_s << -1 << -1 << -1 << 300
        << 72.0 << qint64(-1) << qint64(-1) << 0;
    // Without a [config] header the key belongs to no section, so nothing is applied.
    QTest::newRow("no file section") << u"字体=黑体\r\n"_s << QString() << -1 << -1 << -1 << 0 << 0.0 << qint64(-1)
                                     << qint64(-1) << 134;
}

void TestLooks::applyStored()
{
    QFETCH(QString, ini);
    QFETCH(QString, family);
    QFETCH(int, italic);
    QFETCH(int, strikeOut);
    QFETCH(int, underline);
    QFETCH(int, weight);
    QFETCH(double, points);
    QFETCH(qint64, text);
    QFETCH(qint64, back);
    QFETCH(int, charSet);

    TestFolder folder;
    folder.write(u"config.ini"_s, gbk(ini));
    const QByteArray fileBefore = folder.read(u"config.ini"_s);
    ScriptedPrompts prompts;
    Box box;
    const QFont before = box.edit.font();
    Looks looks(Config(folder.app()), prompts, &box.edit);
    looks.applyStored();

    const QFont f = box.edit.font();
    // Each empty or sentinel expectation falls back to what the box had before.
    QCOMPARE(f.family(), family.isEmpty() ? before.family() : family);
    QCOMPARE(f.italic(), italic < 0 ? before.italic() : bool(italic));
    QCOMPARE(f.strikeOut(), strikeOut < 0 ? before.strikeOut() : bool(strikeOut));
    QCOMPARE(f.underline(), underline < 0 ? before.underline() : bool(underline));
    QCOMPARE(int(f.weight()), weight == 0 ? int(before.weight()) : weight);
    QCOMPARE(f.pointSizeF(), points == 0 ? before.pointSizeF() : points);
    // colorFromNumber is dereferenced only when a colour was expected, that is, when the number is
    // not negative.
    QCOMPARE(box.text(), text < 0 ? QColor(1, 2, 3) : *colorFromNumber(text));
    QCOMPARE(box.base(), back < 0 ? QColor(250, 251, 252) : *colorFromNumber(back));
    QCOMPARE(looks.charSet(), charSet);
    // Applying reads only.
    QCOMPARE(folder.read(u"config.ini"_s), fileBefore);
    QVERIFY(prompts.asked.isEmpty());
}

// QTEST_MAIN creates a QApplication here, which the widgets in Box need.
QTEST_MAIN(TestLooks)
#include "test_looks.moc"
