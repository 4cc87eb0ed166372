/*
 * Checks how Profile reads and writes text made of bracketed section headers and key=value lines,
 * held as raw bytes. Each data function feeds rows through QFETCH into one call. value(), with the
 * section fixed to "config", returns an optional value. withValue() returns the whole edited text,
 * or nothing when a name cannot be written. cutGbk() shortens bytes without splitting a character.
 * The rows cover line endings, blanks, quotes, comments, and double-byte characters whose second
 * byte looks like ASCII. They also check that edits leave every other line byte for byte.
 * writtenValuesReadBack joins the two calls: what withValue writes, value must read back.
 */
#include "support/testfolder.h"
#include "toolkit/profile.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestProfile : public QObject {
    Q_OBJECT
private slots:
    void value_data();
    void value();
    void utf8NamesFoldOnlyAscii();
    void withValue_data();
    void withValue();
    void refusesNamesTheLayoutCannotHold_data();
    void refusesNamesTheLayoutCannotHold();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void cutGbk_data();
    void cutGbk();
};

void TestProfile::value_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("key");
    // "found" is kept apart from "value" because a present key with an empty value and an absent
    // key both give empty bytes, and only this column tells them apart.
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("value");

    const QByteArray size = gbk(u"字号"_s);
    const QByteArray font = gbk(u"字体"_s);
    const QByteArray song = gbk(u"宋体"_s);

    QTest::newRow("crlf") << "[config]\r\n" + font + "=" + song + "\r\n" + size + "=12\r\n"
                          << size << true << QByteArray("12");
    QTest::newRow("lf") << "[config]\n" + font + "=" + song + "\n" + size + "=12\n" << font << true << song;
    // The leading byte-order mark is skipped, so the first real line still reads as the section
    // header.
    QTest::newRow("bom") << "\xEF\xBB\xBF[config]\r\nk=v\r\n"_ba
                         << "k"_ba << true << "v"_ba;
    QTest::newRow("case of section and key") << "[Config]\r\nFONT=x\r\n"_ba
                                             << "font"_ba << true << "x"_ba;
    // Blanks around the header, the key and the value are trimmed, so " size = 12 " yields "12".
    QTest::newRow("blanks") << "  [config]  \r\n " + size + " = 12 \r\n" << size << true << QByteArray("12");
    // Tabs count as blanks, and an extra CR before the CRLF is trimmed along with them, while the
    // space inside "a b" stays.
    QTest::newRow("tabs and stray CR") << "[config]\r\n\tk\t=\t a b \t\r\r\n"_ba
                                       << "k"_ba << true << "a b"_ba;
    QTest::newRow("blanks inside brackets") << "[ config ]\r\nk=v\r\n"_ba
                                            << "k"_ba << true << "v"_ba;
    // Anything after the closing bracket is ignored, so a trailing comment does not hide the
    // section.
    QTest::newRow("text after bracket") << "[config] ; ours\r\nk=v\r\n"_ba
                                        << "k"_ba << true << "v"_ba;
    // An empty value and a bare key both count as found with empty bytes, unlike an absent key.
    QTest::newRow("empty value") << "[config]\r\n" + font + "=\r\n" << font << true << QByteArray();
    QTest::newRow("key without equals") << "[config]\r\nk\r\n"_ba
                                        << "k"_ba << true << QByteArray();
    QTest::newRow("value holds equals") << "[config]\r\nk=a=b\r\n"_ba
                                        << "k"_ba << true << "a=b"_ba;
    // One matching pair of quotes around the value is removed, and blanks inside the pair are
    // kept.
    QTest::newRow("double quotes") << "[config]\r\nk=\" a \"\r\n"_ba
                                   << "k"_ba << true << " a "_ba;
    QTest::newRow("single quotes") << "[config]\r\nk='a'\r\n"_ba
                                   << "k"_ba << true << "a"_ba;
    // Quotes are stripped only when the first and last bytes are the same quote. A mismatched pair
    // or a single quote stays literal, and "only one pair" shows that just the outer pair goes.
    QTest::newRow("quotes that differ") << "[config]\r\nk=\"a'\r\n"_ba
                                        << "k"_ba << true << "\"a'"_ba;
    QTest::newRow("lone quote") << "[config]\r\nk=\"\r\n"_ba
                                << "k"_ba << true << "\""_ba;
    QTest::newRow("only one pair") << "[config]\r\nk=\"\"a\"\"\r\n"_ba
                                   << "k"_ba << true << "\"a\""_ba;
    // The length 19 is passed because the literal holds a NUL, where the char* constructor would
    // stop. It counts 10 bytes for "[config]\r\n", 4 for "k=ab", 1 for the NUL, 2 for "cd" and 2
    // for the CRLF. Reading ends the value at the NUL.
    QTest::newRow("nul ends value") << QByteArray("[config]\r\nk=ab\0cd\r\n", 19) << "k"_ba << true << "ab"_ba;
    QTest::newRow("last line without break") << "[config]\r\nk=v"_ba
                                             << "k"_ba << true << "v"_ba;
    // k and K fold to the same key, and the first line wins.
    QTest::newRow("first of two keys") << "[config]\r\nk=1\r\nK=2\r\n"_ba
                                       << "k"_ba << true << "1"_ba;
    // ";k=1" is a comment, so the k found is the later k=2, and blank or whitespace-only lines are
    // passed over.
    QTest::newRow("comments blank and odd lines")
        << "; made by hand\r\n\r\n[config]\r\n;k=1\r\n\r\nodd line\r\n  \r\nk=2\r\n"_ba
        << "k"_ba << true << "2"_ba;
    // Only the first [config] section is searched. It holds j but not k, so neither k=4 in a later
    // [config] nor k in the other sections is found.
    QTest::newRow("other sections around") << "[a]\r\nk=1\r\n[config]\r\nj=0\r\n[b]\r\nk=3\r\n[config]\r\nk=4\r\n"_ba
                                           << "k"_ba << false << QByteArray();
    // A key before any header belongs to no section.
    QTest::newRow("key before any section") << "k=1\r\n[config]\r\n"_ba
                                            << "k"_ba << false << QByteArray();
    QTest::newRow("key in another section") << "[other]\r\nk=1\r\n"_ba
                                            << "k"_ba << false << QByteArray();
    // Section names must match whole, so [config2] is not config.
    QTest::newRow("section named alike") << "[config2]\r\nk=1\r\n"_ba
                                         << "k"_ba << false << QByteArray();
    // An empty text finds nothing rather than failing.
    QTest::newRow("no file") << QByteArray() << "k"_ba << false << QByteArray();
    // A line opening with '[' but lacking ']' does not start a new section, so k=1 still belongs
    // to config.
    QTest::newRow("unclosed bracket is not a section") << "[config]\r\n[other\r\nk=1\r\n"_ba
                                                       << "k"_ba << true << "1"_ba;
    // 0x81 0x5D is one double-byte character, not a closing bracket.
    QTest::newRow("trail byte like a bracket") << "[config]\r\n[x\x81]\r\nk=1\r\n"_ba
                                               << "k"_ba << true << "1"_ba;
    // 0x81 0x41 and 0x81 0x61 are different characters although 0x41 and 0x61 are "A" and "a".
    QTest::newRow("trail bytes do not fold") << "[config]\r\n\x81"
                                                "A=1\r\n"_ba
                                             << "\x81"
                                                "a"_ba
                                             << false << QByteArray();
    // A 400-byte value comes back whole, so reading imposes no shorter cut.
    QTest::newRow("long value whole") << "[config]\r\nk=" + QByteArray(400, 'x') + "\r\n"
                                      << "k"_ba << true << QByteArray(400, 'x');
}

void TestProfile::value()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, key);
    QFETCH(bool, found);
    QFETCH(QByteArray, value);
    // Every row reads section "config" as GBK text, so only the file and key vary.
    const std::optional<QByteArray> got = Profile::value(file, "config", key, TextEncoding::Gbk);
    QCOMPARE(got.has_value(), found);
    // The value is compared only when found, since an empty optional must not be dereferenced.
    if (found) QCOMPARE(*got, value);
}

void TestProfile::utf8NamesFoldOnlyAscii()
{
    // The same layout in UTF-8 with a byte-order mark. ASCII letters in section and key names fold
    // case, while the non-ASCII key is found by its exact bytes.
    const QByteArray file = "\xEF\xBB\xBF[CONFIG]\n" + u"字号"_s.toUtf8() + " = 12\nAbc=1\n";
    QCOMPARE(Profile::value(file, "config", u"字号"_s.toUtf8(), TextEncoding::Utf8Bom).value_or("-"), "12"_ba);
    QCOMPARE(Profile::value(file, "Config", "aBC", TextEncoding::Utf8Bom).value_or("-"), "1"_ba);
}

void TestProfile::withValue_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray size = gbk(u"字号"_s);
    const QByteArray font = gbk(u"字体"_s);

    // With no text, a new section header and key line are written with CRLF breaks.
    QTest::newRow("new file") << QByteArray() << font << gbk(u"宋体"_s)
                              << "[config]\r\n" + font + "=" + gbk(u"宋体"_s) + "\r\n";
    // Only the key's line in the first [config] changes. The comment, the odd line and the same
    // key under [x] stay byte for byte.
    QTest::newRow("replace keeps the other lines")
        << "; mine\r\n[config]\r\n" + font + "=a\r\n" + size + "=12\r\nodd\r\n[x]\r\n" + size + "=1\r\n"
        << size << QByteArray("14")
        << "; mine\r\n[config]\r\n" + font + "=a\r\n" + size + "=14\r\nodd\r\n[x]\r\n" + size + "=1\r\n";
    // The header's spelling and everything up to and including the blank after '=' stay. The old
    // value and its trailing blank are replaced, so " size = 12 " becomes " size = 9.75".
    QTest::newRow("replace keeps the spelling before the value")
        << "[Config]\r\n " + size + " = 12 \r\n"
        << size << QByteArray("9.75") << "[Config]\r\n " + size + " = 9.75\r\n";
    QTest::newRow("replace empty value") << "[config]\r\nk=\r\nj=1\r\n"_ba
                                         << "k"_ba
                                         << "v"_ba
                                         << "[config]\r\nk=v\r\nj=1\r\n"_ba;
    // The quotes belong to the old value and go with it, and the new value is written bare.
    QTest::newRow("replace quoted value") << "[config]\r\nk=\"a\"\r\n"_ba
                                          << "k"_ba
                                          << "b"_ba
                                          << "[config]\r\nk=b\r\n"_ba;
    // A bare key keeps its leading blanks, loses its trailing ones, and gains '=' and the value.
    QTest::newRow("replace key without equals") << "[config]\r\n  k  \r\n"_ba
                                                << "k"_ba
                                                << "v"_ba
                                                << "[config]\r\n  k=v\r\n"_ba;
    // Key "K" matches line "k", whose spelling stays, and the file's LF breaks are kept.
    QTest::newRow("replace in LF file keeps LF") << "[config]\nk=1\nj=2\n"_ba
                                                 << "K"_ba
                                                 << "3"_ba
                                                 << "[config]\nk=3\nj=2\n"_ba;
    // A last line without a break is replaced without adding one.
    QTest::newRow("replace last line without break") << "[config]\r\nk=1"_ba
                                                     << "k"_ba
                                                     << "2"_ba
                                                     << "[config]\r\nk=2"_ba;
    QTest::newRow("replace with empty") << "[config]\r\nk=1\r\n"_ba
                                        << "k"_ba
                                        << ""_ba
                                        << "[config]\r\nk=\r\n"_ba;
    // As in reading, only the first [config] is edited. The new key goes after a=1 inside it, and
    // the second section keeps its k=1.
    QTest::newRow("first of two sections") << "[config]\r\na=1\r\n[config]\r\nk=1\r\n"_ba
                                           << "k"_ba
                                           << "2"_ba
                                           << "[config]\r\na=1\r\nk=2\r\n[config]\r\nk=1\r\n"_ba;
    // A new key goes right after the section's last key line, before the blank line that precedes
    // the next header.
    QTest::newRow("new key after the last line of its section") << "[config]\r\na=1\r\n\r\n[x]\r\nb=2\r\n"_ba
                                                                << "k"_ba
                                                                << "v"_ba
                                                                << "[config]\r\na=1\r\nk=v\r\n\r\n[x]\r\nb=2\r\n"_ba;
    QTest::newRow("new key into empty section") << "[config]\r\n\r\n[x]\r\n"_ba
                                                << "k"_ba
                                                << "v"_ba
                                                << "[config]\r\nk=v\r\n\r\n[x]\r\n"_ba;
    // A header that ends the text gets a break first, so the key lands on its own line.
    QTest::newRow("new key after section without break") << "[a]\r\nb=1\r\n[config]"_ba
                                                         << "k"_ba
                                                         << "v"_ba
                                                         << "[a]\r\nb=1\r\n[config]\r\nk=v\r\n"_ba;
    // The breaks added follow the file's own LF style, both before and after the new line.
    QTest::newRow("new key after last line without break") << "[config]\nb=1"_ba
                                                           << "k"_ba
                                                           << "v"_ba
                                                           << "[config]\nb=1\nk=v\n"_ba;
    // A missing section is appended at the end, after a break is added to the unterminated last
    // line.
    QTest::newRow("new section after other text") << "[a]\r\nb=1"_ba
                                                  << "k"_ba
                                                  << "v"_ba
                                                  << "[a]\r\nb=1\r\n[config]\r\nk=v\r\n"_ba;
    QTest::newRow("new section in LF file") << "[a]\nb=1\n"_ba
                                            << "k"_ba
                                            << "v"_ba
                                            << "[a]\nb=1\n[config]\nk=v\n"_ba;
    QTest::newRow("byte-order mark kept") << "\xEF\xBB\xBF[config]\r\nk=1\r\n"_ba
                                          << "k"_ba
                                          << "2"_ba
                                          << "\xEF\xBB\xBF[config]\r\nk=2\r\n"_ba;
    // A text holding only the byte-order mark keeps it first and falls back to CRLF, as an empty
    // text does.
    QTest::newRow("byte-order mark alone") << "\xEF\xBB\xBF"_ba
                                           << "k"_ba
                                           << "2"_ba
                                           << "\xEF\xBB\xBF[config]\r\nk=2\r\n"_ba;
    // The value is cut at its first line break, so the rest cannot become a line of its own, such
    // as a section header.
    QTest::newRow("line break in value cut") << "[config]\r\nj=1\r\n"_ba
                                             << "k"_ba
                                             << "a\r\n[evil]"_ba
                                             << "[config]\r\nj=1\r\nk=a\r\n"_ba;
    // The key with a different trail byte is not folded into the existing one, so a second line is
    // appended instead of replacing it.
    QTest::newRow("trail bytes do not fold") << "[config]\r\n\x81"
                                                "A=1\r\n"_ba
                                             << "\x81"
                                                "a"_ba
                                             << "2"_ba
                                             << "[config]\r\n\x81"
                                                "A=1\r\n\x81"
                                                "a=2\r\n"_ba;
}

void TestProfile::withValue()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    // withValue yields nothing only for names it refuses, so every row here expects text back.
    const std::optional<QByteArray> got = Profile::withValue(file, "config", key, value, TextEncoding::Gbk);
    QVERIFY(got);
    QCOMPARE(*got, expected);
}

void TestProfile::refusesNamesTheLayoutCannotHold_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    // A blank key trims to nothing.
    QTest::newRow("empty key") << "config"_ba
                               << " "_ba;
    // Each key is refused because, written as "key=v", its line would read as something else: a
    // different key, a header, a comment, or two lines.
    QTest::newRow("equals in key") << "config"_ba
                                   << "a=b"_ba;
    QTest::newRow("key like a section") << "config"_ba
                                        << "[a]"_ba;
    QTest::newRow("key like a comment") << "config"_ba
                                        << ";a"_ba;
    QTest::newRow("line break in key") << "config"_ba
                                       << "a\nb"_ba;
    QTest::newRow("empty section") << ""_ba
                                   << "k"_ba;
    QTest::newRow("line break in section") << "a\r\n[config"_ba
                                           << "k"_ba;
    // The last byte would take the closing ']' (0x5D) as its second byte, so the written header
    // would not read as a section.
    QTest::newRow("section ending in half a character") << "config\xB0"_ba
                                                        << "k"_ba;
}

void TestProfile::refusesNamesTheLayoutCannotHold()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    // The text is fixed and only the names vary, and every row must be refused.
    QVERIFY(!Profile::withValue("[config]\r\n", section, key, "v", TextEncoding::Gbk));
}

void TestProfile::writtenValuesReadBack_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("readBack");
    QTest::newRow("plain") << gbk(u"第一卷\\第三章"_s) << gbk(u"第一卷\\第三章"_s);
    // Blanks around a written value are trimmed when read back, so "  a b  " reads as "a b".
    QTest::newRow("blanks around are not part of it") << "  a b  "_ba
                                                      << "a b"_ba;
    // The written line starts with the key, so brackets, ';' and another '=' in the value stay
    // part of it.
    QTest::newRow("equals and brackets") << "=[x];"_ba
                                         << "=[x];"_ba;
    QTest::newRow("empty") << ""_ba
                           << ""_ba;
}

void TestProfile::writtenValuesReadBack()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, readBack);
    QByteArray file = "[other]\r\nk=0\r\n";
    // The first round appends a new [config] after [other], and the second replaces k in place.
    // Both rounds must read back with the names in another case, while [other] keeps k=0.
    for (int round = 0; round < 2; ++round) {
        // .value() throws std::bad_optional_access if the write is refused.
        file = Profile::withValue(file, "config", "k", value, TextEncoding::Gbk).value();
        QCOMPARE(Profile::value(file, "CONFIG", "K", TextEncoding::Gbk).value_or("-"), readBack);
        QCOMPARE(Profile::value(file, "other", "k", TextEncoding::Gbk).value_or("-"), "0"_ba);
    }
}

void TestProfile::cutGbk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("max");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("fits") << "abc"_ba << 3 << "abc"_ba;
    QTest::newRow("ascii") << "abcd"_ba << 3 << "abc"_ba;
    // A double-byte character that ends exactly at the limit is kept.
    QTest::newRow("whole double-byte") << "a\xD7\xD6"_ba << 3 << "a\xD7\xD6"_ba;
    // The character would need bytes 2 and 3, ending past the 3-byte limit, so its lead byte is
    // dropped rather than left alone.
    QTest::newRow("lead byte dropped") << "ab\xD7\xD6"_ba << 3 << "ab"_ba;
    // Scanning from the start, 0x81 'A' is one character at bytes 0–1. The second starts at byte 2
    // and would end past 3, so it goes. Taking the second 'A' as ASCII would have left a lone lead
    // byte.
    QTest::newRow("trail byte like ASCII") << "\x81"
                                              "A\x81"
                                              "A"_ba
                                           << 3
                                           << "\x81"
                                              "A"_ba;
    // The four-byte character fills bytes 1–4, which ends past the limit of 4 bytes, so only "a"
    // stays.
    QTest::newRow("four-byte form kept whole") << "a\x81\x30\x81\x30"_ba << 4 << "a"_ba;
    // The expected bytes show a space after 0x81 is not taken as its second half, so 0x81 stands
    // alone and the cut at 2 keeps both bytes.
    QTest::newRow("lead byte without trail") << "\x81\x20\x20"_ba << 2 << "\x81\x20"_ba;
}

void TestProfile::cutGbk()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, max);
    QFETCH(QByteArray, expected);
    QCOMPARE(Profile::cutGbk(bytes, max), expected);
}

QTEST_GUILESS_MAIN(TestProfile)
#include "test_profile.moc"
