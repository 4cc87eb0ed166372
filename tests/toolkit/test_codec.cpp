// The text codec: code page 936 byte for byte as Windows writes it, GB18030 four-byte sequences
// for the rest, UTF-8 files kept as UTF-8, and every byte of a file we cannot read kept.
#include "toolkit/codec.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

// Registering the enums as metatypes is what lets them serve as QTest data columns and be read
// back with QFETCH; without it addColumn<TextEncoding> and addColumn<LineEnd> do not compile.
Q_DECLARE_METATYPE(TextEncoding)
Q_DECLARE_METATYPE(LineEnd)

namespace {

// Builds a string one UTF-16 unit at a time, so rows can hold lone surrogates, NUL and private-use
// units exactly as given. A string literal cannot carry a lone surrogate.
QString units(std::initializer_list<char16_t> list)
{
    QString s;
    for (char16_t u : list) s.append(QChar(u));
    return s;
}

// QByteArray::fromHex skips characters that are not hex digits, so spaced tables such as the
// alphabet in randomJunkRoundTrips read as plain bytes.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// Byte arrays are compared through their spaced hex form, so a failing QCOMPARE prints readable
// bytes such as "d6 d0" instead of raw text.
QString showBytes(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')); }

// Decoding with detection and encoding back must give the bytes, and so must the plain code
// page 936 path.
void checkRoundTrip(const QByteArray& bytes)
{
    // Detection may pick any encoding for arbitrary bytes. Whatever it picks, encoding the text
    // back with that same encoding must give the input unchanged.
    const DecodedText d = Codec::decode(bytes);
    QCOMPARE(showBytes(Codec::encode(d.text, d.encoding)), showBytes(bytes));
    // The second path forces code page 936 even on bytes that detection would read as UTF-8 or
    // UTF-16. The code page 936 decoder must therefore keep every byte on its own as well.
    const QString text = Codec::decodeGbk(bytes);
    QCOMPARE(showBytes(Codec::encodeGbk(text)), showBytes(bytes));
}

} // namespace

// Each private slot is one Qt Test function. A slot named with "_data" fills the rows that the
// slot of the same name without the suffix reads with QFETCH, one run per row.
class TestCodec : public QObject {
    Q_OBJECT

private slots:
    void codePage936ByteForByte_data();
    void codePage936ByteForByte();
    void agreesWithWindows936OnEveryCharacter();
    void beyondCodePage936_data();
    void beyondCodePage936();
    void everyCodePointRoundTrips();
    void loneSurrogatesSurvive_data();
    void loneSurrogatesSurvive();
    void utf8Files_data();
    void utf8Files();
    void utf8LoneSurrogates();
    void utf16Files_data();
    void utf16Files();
    void lineEndStyle_data();
    void lineEndStyle();
    void withLineEnds_data();
    void withLineEnds();
    void invalidBytesRoundTrip_data();
    void invalidBytesRoundTrip();
    void everyShortSequenceRoundTrips();
    void randomJunkRoundTrips();
    void gbkCode_data();
    void gbkCode();
    void emptyInput();
};

// Each row pairs a text with the exact bytes Windows code page 936 gives for it. Every row must
// hold in both directions and must also be detected as code page 936.
void TestCodec::codePage936ByteForByte_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Chinese") << QStringLiteral("中文") << hex("d6d0cec4");
    QTest::newRow("one character that is also UTF-8") << QStringLiteral("中") << hex("d6d0");
    QTest::newRow("ASCII") << QStringLiteral("Hello, 123 ~") << QByteArray("Hello, 123 ~");
    QTest::newRow("CR LF") << QStringLiteral("第一章\r\n正文\r\n") << hex("b5dad2bbd5c20d0ad5fdcec40d0a");
    QTest::newRow("full-width punctuation")
        << QStringLiteral("，。！？：；“”（）") << hex("a3aca1a3a3a1a3bfa3baa3bba1b0a1b1a3a8a3a9");
    // The euro sign takes the single byte 0x80 between two other encodings: 价 gives bc db, € gives
    // 80, and 5 gives 35.
    QTest::newRow("euro is 0x80") << QStringLiteral("价€5") << hex("bcdb8035");
    QTest::newRow("U+F8F5 is 0xFF") << units({0xF8F5}) << hex("ff");
    QTest::newRow("middle dot") << units({0x00B7}) << hex("a1a4");
    // Each of these private-use units has its own two-byte code, for example U+E7E7 gives a9 89.
    // They are ordinary characters to this codec, not escapes.
    QTest::newRow("private use") << units({0xE7E7, 0xE7F3, 0xE81C, 0xE815, 0xE822, 0xE83E, 0xE848})
                                 << hex("a989a995fe57fe50fe5dfe79fe84");
    // Control characters and NUL pass through as the same single bytes.
    QTest::newRow("NUL and controls") << units({0, 9, 0x1B, 0x7F}) << hex("00091b7f");
}

void TestCodec::codePage936ByteForByte()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(showBytes(Codec::encodeGbk(text)), showBytes(bytes));
    // The generic encode with TextEncoding::Gbk must match encodeGbk exactly, not only the
    // detection path.
    QCOMPARE(Codec::encode(text, TextEncoding::Gbk), bytes);
    QCOMPARE(Codec::decodeGbk(bytes), text);
    // Detection must settle on code page 936 for every row, including the pure ASCII one.
    const DecodedText d = Codec::decode(bytes);
    QCOMPARE(d.encoding, TextEncoding::Gbk);
    QCOMPARE(d.text, text);
}

// Wherever Qt's windows-936 converter maps a character both ways, we write its bytes.
void TestCodec::agreesWithWindows936OnEveryCharacter()
{
    // The Stateless flag makes each encode or decode call stand alone, so no state carries over
    // from one character to the next in the loop. isValid fails the test when this Qt build has no
    // GBK converter.
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    QVERIFY(encoder.isValid());
    int agreed = 0;
    // Every BMP unit is tried except the surrogate block, because a lone surrogate is not a
    // character that Qt's converter can map.
    for (int u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u < 0xE000) continue;
        const QString s = QString(QChar(char16_t(u)));
        const QByteArray qt = encoder.encode(s);
        // A character counts as code page 936 only when Qt's bytes decode back to the same
        // character. Characters that Qt writes as a substitute or through a one-way mapping fall
        // out here.
        const bool windows936 = decoder.decode(qt) == s;
        // gbkCode returns -1 exactly for the characters Qt's converter cannot map both ways, so
        // the codec's table covers the same set, no more and no less.
        QCOMPARE(Codec::gbkCode(char16_t(u)) != -1, windows936);
        if (!windows936) continue;
        // On a mismatch the message names the code point in hex, padded to four digits; for
        // example 0x4e2d prints as "U+4e2d".
        if (Codec::encodeGbk(s) != qt) QFAIL(qPrintable(QStringLiteral("U+%1").arg(u, 4, 16, QLatin1Char('0'))));
        ++agreed;
    }
    // The lower bound on matches keeps the test from passing when both sides agree only because
    // almost nothing was mapped.
    QVERIFY(agreed > 21000);
}

// Characters without a code page 936 code are written as GB18030 four-byte sequences. The flag
// column marks the rows where Qt's own GB18030 encoder gives the same bytes.
void TestCodec::beyondCodePage936_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("standardGb18030");
    QTest::newRow("emoji") << QString::fromUcs4(U"\U0001F600") << hex("9439fc36") << true;
    QTest::newRow("CJK extension B") << QString::fromUcs4(U"\U00020000") << hex("95328236") << true;
    QTest::newRow("last code point") << QString::fromUcs4(U"\U0010FFFF") << hex("e3329a35") << true;
    // U+0080 is the first character with no code page 936 code. It takes 81 30 81 30, the lowest
    // four-byte sequence, so length 4 holds even just above ASCII.
    QTest::newRow("U+0080") << units({0x0080}) << hex("81308130") << true;
    QTest::newRow("replacement character") << units({0xFFFD}) << hex("8431a437") << true;
    // U+FFFF ends on 84 31 a4 39. The byte tests below rely on the sequences after it being free
    // for lone surrogates.
    QTest::newRow("U+FFFF") << units({0xFFFF}) << hex("8431a439") << true;
    // A four-byte sequence between two-byte characters must not upset their alignment: d6d0 |
    // 9439fc36 | cec4 | 0d0a.
    QTest::newRow("inside Chinese") << QString::fromUcs4(U"中\U0001F600文\r\n") << hex("d6d09439fc36cec40d0a") << true;
    // GB18030 writes these with the two bytes code page 936 gives a private-use character.
    QTest::newRow("m with acute") << units({0x1E3F}) << hex("8135f437") << false;
    QTest::newRow("U+303E") << units({0x303E}) << hex("8336c831") << false;
}

void TestCodec::beyondCodePage936()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, standardGb18030);
    QCOMPARE(showBytes(Codec::encodeGbk(text)), showBytes(bytes));
    const DecodedText d = Codec::decode(bytes);
    QCOMPARE(d.encoding, TextEncoding::Gbk);
    QCOMPARE(d.text, text);
    // The comparison with Qt's GB18030 is skipped for the rows whose bytes follow code page 936
    // rather than standard GB18030.
    if (standardGb18030) {
        QStringEncoder gb18030("GB18030", QStringConverter::Flag::Stateless);
        QCOMPARE(showBytes(gb18030.encode(text)), showBytes(bytes));
    }
}

void TestCodec::everyCodePointRoundTrips()
{
    // The string holds every Unicode scalar value from U+0001 to U+10FFFF, with supplementary
    // characters as surrogate pairs. Reserving twice 0x110000 units is an upper bound on its size.
    QString all;
    all.reserve(0x110000 * 2);
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        if (c < 0x10000) {
            all.append(QChar(char16_t(c)));
        } else {
            all.append(QChar(QChar::highSurrogate(c)));
            all.append(QChar(QChar::lowSurrogate(c)));
        }
    }
    const QByteArray bytes = Codec::encodeGbk(all);
    // QVERIFY rather than QCOMPARE is used here so that a failure does not print two strings of
    // over a million units.
    QVERIFY(Codec::decodeGbk(bytes) == all);
    // And one by one, so no character leans on its neighbours.
    for (int u = 0x80; u < 0x10000; ++u) {
        if (u >= 0xD800 && u < 0xE000) continue;
        const QString s = QString(QChar(char16_t(u)));
        const QByteArray b = Codec::encodeGbk(s);
        const int code = Codec::gbkCode(char16_t(u));
        // The expected length follows from gbkCode. -1 means four bytes, as for U+0080. A code
        // below 0x100 means one byte, as for the euro at 0x80. Any other code means two bytes, as
        // for 中 at 0xD6D0.
        QCOMPARE(int(b.size()), code == -1 ? 4 : code < 0x100 ? 1 : 2);
        if (Codec::decodeGbk(b) != s) QFAIL(qPrintable(QStringLiteral("U+%1").arg(u, 4, 16, QLatin1Char('0'))));
    }
}

// A lone surrogate is not a character, yet it must be written as bytes and read back as the same
// unit.
void TestCodec::loneSurrogatesSurvive_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("high") << units({0xD800});
    // Unreadable bytes decode to U+DC00 plus the byte, for example 0x81 to U+DC81 in the rows
    // below. Lone low surrogates just outside that range, such as U+DC7F and U+DFFF, must stay
    // ordinary units and never be taken for escaped bytes.
    QTest::newRow("low outside the escapes") << units({0xDFFF});
    QTest::newRow("low just below the escapes") << units({0xDC7F});
    QTest::newRow("two highs then text") << units({0xD83D, 0xD83D, u'x'});
    QTest::newRow("high at the end") << units({u'a', 0xDBFF});
    QTest::newRow("high before Chinese") << units({0xD800, u'中'});
    QTest::newRow("low then high") << units({0xDFFF, 0xD800});
    // The lone high must not pair with the emoji's own high surrogate; the emoji must still come
    // out as one character.
    QTest::newRow("high before an emoji") << (units({0xD800}) + QString::fromUcs4(U"\U0001F600"));
}

void TestCodec::loneSurrogatesSurvive()
{
    QFETCH(QString, text);
    const QByteArray bytes = Codec::encodeGbk(text);
    // A '?' in the output would mean a unit had been replaced by a substitute instead of being
    // kept.
    QVERIFY(!bytes.contains('?'));
    QCOMPARE(Codec::decodeGbk(bytes), text);
    // The bytes written for lone surrogates must also survive detection and the plain code page
    // 936 path.
    checkRoundTrip(bytes);
}

void TestCodec::utf8Files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QString>("text");
    // With the UTF-8 byte order mark, the file is UTF-8 whatever follows, and encoding writes the
    // mark back.
    const QByteArray bom("\xEF\xBB\xBF");
    QTest::newRow("with BOM") << bom + QStringLiteral("青禾写作\r\n").toUtf8() << TextEncoding::Utf8Bom
                              << QStringLiteral("青禾写作\r\n");
    QTest::newRow("without BOM") << QStringLiteral("第一章\r\n正文").toUtf8() << TextEncoding::Utf8
                                 << QStringLiteral("第一章\r\n正文");
    QTest::newRow("emoji") << QString::fromUcs4(U"笑\U0001F600").toUtf8() << TextEncoding::Utf8
                           << QString::fromUcs4(U"笑\U0001F600");
    QTest::newRow("BOM only") << bom << TextEncoding::Utf8Bom << QString();
    QTest::newRow("BOM with ASCII") << bom + "abc" << TextEncoding::Utf8Bom << QStringLiteral("abc");
    // Only the first mark is removed; a second one stays in the text as U+FEFF.
    QTest::newRow("second BOM is text") << bom + bom + "a" << TextEncoding::Utf8Bom << units({0xFEFF, u'a'});
    // After a mark, bytes that are not UTF-8 are kept one by one as U+DC00 plus the byte. Here ff
    // becomes DCFF, a lone c3 becomes DCC3, and the truncated e4 b8 becomes DCE4 and DCB8.
    // Encoding as Utf8Bom writes them back as the raw bytes.
    QTest::newRow("BOM then bytes that are not UTF-8")
        << bom + QStringLiteral("中").toUtf8() + "\xFF\xC3" + "\xE4\xB8" << TextEncoding::Utf8Bom
        << units({u'中', 0xDCFF, 0xDCC3, 0xDCE4, 0xDCB8});
    // Without a mark, one broken sequence at the end is enough for the file not to be taken as
    // UTF-8. A null text column means only the encoding and the round trip are checked.
    QTest::newRow("UTF-8 broken at the end")
        << QStringLiteral("中文").toUtf8().chopped(1) << TextEncoding::Gbk << QString();
    // Pure ASCII is valid in both encodings, and without a mark detection gives code page 936.
    QTest::newRow("ASCII only") << QByteArray("plain\r\n") << TextEncoding::Gbk << QStringLiteral("plain\r\n");
    QTest::newRow("two-byte sequences only") << hex("d6d00d0a") << TextEncoding::Gbk << QStringLiteral("中\r\n");
}

void TestCodec::utf8Files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, encoding);
    QFETCH(QString, text);
    const DecodedText d = Codec::decode(bytes);
    QCOMPARE(d.encoding, encoding);
    // A null QString marks rows whose text is not compared. This includes "BOM only", whose
    // expected text is QString().
    if (!text.isNull()) QCOMPARE(d.text, text);
    QCOMPARE(showBytes(Codec::encode(d.text, d.encoding)), showBytes(bytes));
}

void TestCodec::utf8LoneSurrogates()
{
    // DC81 has the form of an escaped 0x81 byte, while D800 is a lone high surrogate.
    const QString text = units({u'a', 0xDC81, 0xD800, u'b'});
    // Without a BOM the file must stay well-formed UTF-8, or the next read would not see UTF-8.
    QCOMPARE(showBytes(Codec::encode(text, TextEncoding::Utf8)), showBytes(hex("61efbfbdefbfbd62")));
    // With a mark, the escape goes back to the raw byte 0x81. Without one, both units become ef bf
    // bd, the UTF-8 form of U+FFFD, so the file stays valid UTF-8 and is detected as UTF-8 again.
    QCOMPARE(showBytes(Codec::encode(text, TextEncoding::Utf8Bom)), showBytes(hex("efbbbf6181efbfbd62")));
}

// Notepad's "Unicode" and "Unicode big endian": read unit for unit, written back byte for byte.
void TestCodec::utf16Files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QString>("text");
    // Each unit sits low byte first after ff fe: 2d 4e is 中, and 0d 00 0a 00 is CR LF.
    QTest::newRow("little-endian") << hex("fffe2d4e87650d000a0061000d000a00") << TextEncoding::Utf16Le
                                   << QStringLiteral("中文\r\na\r\n");
    QTest::newRow("big-endian") << hex("feff4e2d6587000a0061") << TextEncoding::Utf16Be << QStringLiteral("中文\na");
    QTest::newRow("mark only, little-endian") << hex("fffe") << TextEncoding::Utf16Le << QString();
    QTest::newRow("mark only, big-endian") << hex("feff") << TextEncoding::Utf16Be << QString();
    QTest::newRow("emoji") << hex("fffe3dd800de") << TextEncoding::Utf16Le << QString::fromUcs4(U"\U0001F600");
    // In UTF-16, DC80 is a plain unit read from 80 dc and is written back as those two bytes, not
    // as an escaped 0x80 byte.
    QTest::newRow("lone surrogates stay units")
        << hex("fffe00d86100dcdc80dc") << TextEncoding::Utf16Le << units({0xD800, u'a', 0xDCDC, 0xDC80});
    // The separators, NUL and the noncharacter U+FDD0 pass through untouched.
    QTest::newRow("separators and NUL") << hex("feff202920280000fdd0") << TextEncoding::Utf16Be
                                        << units({0x2029, 0x2028, 0, 0xFDD0});
    QTest::newRow("second mark is text") << hex("fffefffe") << TextEncoding::Utf16Le << units({0xFEFF});
    // An odd length cannot be UTF-16; code page 936 keeps every byte.
    QTest::newRow("odd length, little-endian mark") << hex("fffe41") << TextEncoding::Gbk << QString();
    // Five bytes cannot be whole UTF-16 units, so a UTF-16 mark alone does not decide; the file
    // falls back to code page 936.
    QTest::newRow("odd length, big-endian mark") << hex("feff4100d6") << TextEncoding::Gbk << QString();
    // The UTF-8 mark is checked first. The ff fe after it is then read as two unreadable UTF-8
    // bytes and is not taken as a UTF-16 mark.
    QTest::newRow("UTF-8 mark wins") << hex("efbbbffffe") << TextEncoding::Utf8Bom << units({0xDCFF, 0xDCFE});
}

void TestCodec::utf16Files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, encoding);
    QFETCH(QString, text);
    const DecodedText d = Codec::decode(bytes);
    QCOMPARE(d.encoding, encoding);
    if (!text.isNull()) QCOMPARE(d.text, text);
    QCOMPARE(showBytes(Codec::encode(d.text, d.encoding)), showBytes(bytes));
}

// The style is the most frequent break, and a CR LF counts as one break. Ties go to CR LF first,
// then LF, then CR, and text without breaks gives CR LF. For example, "a\r\nb\n" has one CR LF and
// one LF, so it gives CR LF, while "a\n\rb" has one LF and one CR, so it gives LF.
void TestCodec::lineEndStyle_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<LineEnd>("lineEnd");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << LineEnd::CrLf;
    QTest::newRow("LF only") << QByteArray("a\nb\n") << LineEnd::Lf;
    QTest::newRow("CR only") << QByteArray("a\rb\r") << LineEnd::Cr;
    QTest::newRow("no break") << QByteArray("abc") << LineEnd::CrLf;
    QTest::newRow("empty") << QByteArray() << LineEnd::CrLf;
    QTest::newRow("mostly LF") << QByteArray("a\r\nb\nc\nd") << LineEnd::Lf;
    QTest::newRow("mostly CR LF") << QByteArray("a\r\nb\r\nc\nd\r") << LineEnd::CrLf;
    QTest::newRow("mostly CR") << QByteArray("a\rb\rc\r\nd\n") << LineEnd::Cr;
    QTest::newRow("tie goes to CR LF") << QByteArray("a\r\nb\n") << LineEnd::CrLf;
    QTest::newRow("LF before CR on a tie") << QByteArray("a\n\rb") << LineEnd::Lf;
    // "\r\r\n" is a lone CR followed by one CR LF, a tie that goes to CR LF.
    QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << LineEnd::CrLf;
    // Two LFs against one CR LF gives LF.
    QTest::newRow("LF at both ends") << QByteArray("\na\r\n\n") << LineEnd::Lf;
    QTest::newRow("Chinese with LF") << hex("d6d00ab9fa0a") << LineEnd::Lf;
    QTest::newRow("UTF-8 with LF") << QStringLiteral("第一章\n正文\n").toUtf8() << LineEnd::Lf;
    QTest::newRow("UTF-8 mark with CR") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("第一章\r正文").toUtf8()
                                        << LineEnd::Cr;
    // For UTF-16, breaks are counted in decoded units, not in raw bytes.
    QTest::newRow("UTF-16 little-endian with LF") << hex("fffe2d4e0a0087650a00") << LineEnd::Lf;
    QTest::newRow("UTF-16 big-endian with CR LF") << hex("feff4e2d000d000a6587") << LineEnd::CrLf;
    // Bytes 0D 0A inside a UTF-16 unit are no break.
    QTest::newRow("UTF-16 units holding 0D 0A") << hex("fffe0d0a0a0d0a00") << LineEnd::Lf;
}

void TestCodec::lineEndStyle()
{
    QFETCH(QByteArray, bytes);
    QFETCH(LineEnd, lineEnd);
    const DecodedText d = Codec::decode(bytes);
    // The style found while decoding and the one lineEndOf finds in the decoded text must agree.
    QCOMPARE(d.lineEnd, lineEnd);
    QCOMPARE(Codec::lineEndOf(d.text), lineEnd);
    // Keeping the style changes nothing in a file that uses only that style.
    QCOMPARE(showBytes(Codec::encode(d.text, d.encoding)), showBytes(bytes));
}

void TestCodec::withLineEnds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<LineEnd>("lineEnd");
    QTest::addColumn<QString>("expected");
    // The mixed text holds five breaks: CR LF, LF, CR, CR and CR LF. Each expected string below
    // has exactly five of the chosen kind.
    const QString mixed = QStringLiteral("一\r\n二\n三\r四\r\r\n");
    QTest::newRow("mixed to CR LF") << mixed << LineEnd::CrLf << QStringLiteral("一\r\n二\r\n三\r\n四\r\n\r\n");
    QTest::newRow("mixed to LF") << mixed << LineEnd::Lf << QStringLiteral("一\n二\n三\n四\n\n");
    QTest::newRow("mixed to CR") << mixed << LineEnd::Cr << QStringLiteral("一\r二\r三\r四\r\r");
    QTest::newRow("CR LF to LF") << QStringLiteral("a\r\n\r\nb") << LineEnd::Lf << QStringLiteral("a\n\nb");
    // LF followed by CR is two breaks, not one reversed CR LF.
    QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << LineEnd::CrLf << QStringLiteral("a\r\n\r\nb");
    QTest::newRow("break at both ends") << QStringLiteral("\nx\n") << LineEnd::Cr << QStringLiteral("\rx\r");
    QTest::newRow("no break") << QStringLiteral("abc") << LineEnd::Lf << QStringLiteral("abc");
    QTest::newRow("empty") << QString() << LineEnd::Cr << QString();
    // Unicode line and paragraph separators and NEL are left as they are; only CR, LF and CR LF
    // are rewritten.
    QTest::newRow("other separators are not breaks")
        << QStringLiteral("a\u2028b\u2029c\u0085d\r\n") << LineEnd::Lf << QStringLiteral("a\u2028b\u2029c\u0085d\n");
}

void TestCodec::withLineEnds()
{
    QFETCH(QString, text);
    QFETCH(LineEnd, lineEnd);
    QFETCH(QString, expected);
    const QString written = Codec::withLineEnds(text, lineEnd);
    QCOMPARE(written, expected);
    // Text with no break reports CR LF by default, so the check on the style is made only when the
    // result contains a break.
    if (written.contains(u'\r') || written.contains(u'\n')) QCOMPARE(Codec::lineEndOf(written), lineEnd);
    // Converting text that already uses the chosen style must change nothing.
    QCOMPARE(Codec::withLineEnds(written, lineEnd), written);
    // Only CR LF is two units long; the other styles are one.
    QCOMPARE(Codec::lineBreak(lineEnd).size(), lineEnd == LineEnd::CrLf ? 2 : 1);
}

void TestCodec::invalidBytesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // null when only the round trip matters
    // A lead byte with nothing after it becomes the escape U+DC81.
    QTest::newRow("lone lead byte at the end") << QByteArray("abc\x81") << QStringLiteral("abc") + units({0xDC81});
    QTest::newRow("lone lead byte") << QByteArray("\xFE") << units({0xDCFE});
    // A space cannot follow a lead byte, so 0x81 is escaped on its own and the space survives as
    // text.
    QTest::newRow("lead byte before a space") << QByteArray("\x81 ") << units({0xDC81, u' '});
    QTest::newRow("0xFF") << QByteArray("\xFF\xFF") << units({0xF8F5, 0xF8F5});
    // 0x80 is the euro sign here, not a lead byte, so each 80 20 reads as euro and space.
    QTest::newRow("0x80 0x20") << QByteArray("\x80\x20\x80\x20") << units({0x20AC, u' ', 0x20AC, u' '});
    // 0x7F is not a valid second byte, so b0 is escaped on its own and 0x7F is kept as DEL.
    QTest::newRow("0x7F is no trail byte") << QByteArray("\xB0\x7F") << units({0xDCB0, 0x7F});
    // 81 30 81 begins a four-byte sequence and then stops. Each high byte is escaped, and 0x30
    // reads as '0'.
    QTest::newRow("truncated four bytes") << QByteArray("\x81\x30\x81") << units({0xDC81, u'0', 0xDC81});
    // e3 32 9a 36 is one step past e3 32 9a 35, the sequence for U+10FFFF. The high bytes become
    // DCE3 and DC9A, while 0x32 and 0x36 read as '2' and '6'.
    QTest::newRow("beyond U+10FFFF") << hex("e3329a36") << units({0xDCE3, u'2', 0xDC9A, u'6'});
    QTest::newRow("unassigned four bytes") << hex("85308130") << QString();
    QTest::newRow("GB18030 code of a code page 936 character") << hex("8336c739") << QString();
    QTest::newRow("UTF-8 among code page 936") << hex("e4b8add6d0") << QString();
    QTest::newRow("UTF-16 with BOM") << hex("fffe61002d4e") << QString();
    // 84 31 a5 30 decodes to a lone U+D800, as the row "lone high then text" shows. It and the
    // following lone low must come back as eight bytes and must not merge into one four-byte pair.
    QTest::newRow("lone high then lone low") << hex("8431a53084328d34") << QString();
    // The high's unit followed by the escape DC81 forms a valid surrogate pair in UTF-16. Encoding
    // must still write the two units apart and must not write a supplementary character.
    QTest::newRow("lone high then lead byte") << hex("8431a53081") << QString();
    QTest::newRow("lone highs then lead byte") << hex("8431a5308431a5308431a53081") << QString();
    QTest::newRow("lone high then text") << hex("8431a53041") << units({0xD800, u'A'});
    // Each lone high must stay separate, and the emoji after them must keep its own four bytes.
    QTest::newRow("lone highs before an emoji")
        << hex("8431a5308431a5309439fc36") << (units({0xD800, 0xD800}) + QString::fromUcs4(U"\U0001F600"));
}

void TestCodec::invalidBytesRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    if (!text.isNull()) QCOMPARE(Codec::decodeGbk(bytes), text);
    checkRoundTrip(bytes);
}

void TestCodec::everyShortSequenceRoundTrips()
{
    for (int b = 0; b < 0x100; ++b) {
        // Single bytes go through both paths, with detection. Pairs, checked in the loop below,
        // use the code page 936 path only.
        checkRoundTrip(QByteArray(1, char(b)));
        for (int c = 0; c < 0x100; ++c) {
            const char pair[2] = {char(b), char(c)};
            const QByteArray bytes(pair, 2);
            if (Codec::encodeGbk(Codec::decodeGbk(bytes)) != bytes) QFAIL(qPrintable(showBytes(bytes)));
        }
    }
    // Every four-byte sequence of the BMP range and the region after it, with a neighbour.
    for (int b1 = 0x81; b1 <= 0x84; ++b1)
        for (int b2 = 0x30; b2 <= 0x39; ++b2)
            for (int b3 = 0x81; b3 <= 0xFE; ++b3)
                for (int b4 = 0x30; b4 <= 0x39; ++b4) {
                    // The trailing 81 30 gives each four-byte sequence three neighbours. Length 4
                    // has none, length 5 adds a dangling lead byte, and length 6 adds the start of
                    // a second four-byte sequence that is cut short.
                    const char seq[6] = {char(b1), char(b2), char(b3), char(b4), '\x81', '\x30'};
                    for (int len : {4, 5, 6}) {
                        const QByteArray bytes(seq, len);
                        if (Codec::encodeGbk(Codec::decodeGbk(bytes)) != bytes) QFAIL(qPrintable(showBytes(bytes)));
                    }
                }
}

void TestCodec::randomJunkRoundTrips()
{
    // A fixed seed gives the same byte strings on every run, so any failure can be reproduced.
    QRandomGenerator random(20130104);
    // Bytes weighted towards the ones that start or continue sequences.
    const QByteArray alphabet = hex("00 0a 0d 20 30 35 39 40 41 7e 7f 80 81 84 8f 90 a1 a5 bf c3 d6 e3 e4 ef bb fe ff");
    // Lengths run from 0 to 23. random.bounded(3) is non-zero two times in three, so two bytes in
    // three come from the alphabet and the rest are uniform.
    for (int round = 0; round < 3000; ++round) {
        const int length = int(random.bounded(24));
        QByteArray bytes;
        for (int k = 0; k < length; ++k)
            bytes.append(random.bounded(3) ? alphabet.at(int(random.bounded(alphabet.size())))
                                           : char(random.bounded(256)));
        checkRoundTrip(bytes);
    }
    // A 64 KiB block of uniform random bytes tests the round trip at a size where detection sees a
    // long mixed file.
    QByteArray large(1 << 16, Qt::Uninitialized);
    for (char& c : large) c = char(random.bounded(256));
    checkRoundTrip(large);
}

// gbkCode gives a single-byte code below 0x100, or a two-byte code with the lead byte in the high
// eight bits, so 中 is 0xD6D0 as in the bytes d6 d0. It gives -1 when there is no code page 936
// code.
void TestCodec::gbkCode_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("code");
    QTest::newRow("NUL") << 0 << 0;
    QTest::newRow("letter") << int('A') << 65;
    QTest::newRow("CR") << 13 << 13;
    QTest::newRow("Chinese") << int(u'中') << 0xD6D0;
    QTest::newRow("full-width comma") << 0xFF0C << 0xA3AC;
    QTest::newRow("full-width digit") << 0xFF11 << 0xA3B1;
    QTest::newRow("euro") << 0x20AC << 0x80;
    QTest::newRow("U+F8F5") << 0xF8F5 << 0xFF;
    QTest::newRow("private use") << 0xE7E7 << 0xA989;
    QTest::newRow("U+0080") << 0x80 << -1;
    QTest::newRow("m with acute") << 0x1E3F << -1;
    QTest::newRow("high surrogate") << 0xD83D << -1;
    // A unit in the escape range has no code of its own; it stands for a raw byte.
    QTest::newRow("escaped byte") << 0xDC81 << -1;
}

void TestCodec::gbkCode()
{
    QFETCH(int, unit);
    QFETCH(int, code);
    QCOMPARE(Codec::gbkCode(char16_t(unit)), code);
}

// Empty input is detected as code page 936 with CR LF. Only Utf8Bom writes anything for an empty
// text, namely the three-byte mark.
void TestCodec::emptyInput()
{
    const DecodedText d = Codec::decode(QByteArrayView());
    QVERIFY(d.text.isEmpty());
    QCOMPARE(d.encoding, TextEncoding::Gbk);
    QVERIFY(Codec::decodeGbk(QByteArray()).isEmpty());
    QVERIFY(Codec::encodeGbk(QString()).isEmpty());
    QVERIFY(Codec::encode(QString(), TextEncoding::Utf8).isEmpty());
    QCOMPARE(Codec::encode(QString(), TextEncoding::Utf8Bom), QByteArray("\xEF\xBB\xBF"));
    QCOMPARE(d.lineEnd, LineEnd::CrLf);
}

QTEST_GUILESS_MAIN(TestCodec)
#include "test_codec.moc"
