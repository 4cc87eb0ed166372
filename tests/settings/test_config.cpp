/*
 * Tests Config, which reads and writes key=value lines under the [config] section of config.ini in
 * an application folder while keeping the file's other lines, encoding and line ends as they were.
 * Each test builds a fresh TestFolder, puts the file's bytes there itself, usually through gbk(),
 * and then compares both Config's reads and the exact bytes the file holds afterwards.
 * kWindowsFile is the shared file as written on Windows, and kKeys lists the keys of its config
 * section. The last tests check the static helpers valueText, toTruth, toWhole and toReal, which
 * turn typed values into stored text and back.
 */
#include "settings/config.h"
#include "support/testfolder.h"
#include "toolkit/codec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The eleven keys of the config section in kWindowsFile, in file order; several tests loop over
// them to write, rewrite and read each one.
const QStringList kKeys = {u"字体"_s, u"斜体"_s,     u"删除线"_s,   u"下划线"_s,   u"粗体"_s,    u"字符集"_s,
                           u"字号"_s, u"字体颜色"_s, u"背景颜色"_s, u"定时存档"_s, u"最后打开"_s};

// A settings file as the program wrote it on Windows, with a comment and a section of somebody else.
const QString kWindowsFile = u"[config]\r\n"
                             u"字体=宋体\r\n"
                             u"斜体=False\r\n"
                             u"删除线=1\r\n"
                             u"下划线=True\r\n"
                             u"粗体=700\r\n"
                             u"字符集=134\r\n"
                             u"字号=10.5\r\n"
                             u"字体颜色=255\r\n"
                             u"背景颜色=15266815\r\n"
                             u"定时存档=5\r\n"
                             u"最后打开=我的书\\第一卷\\第三章\r\n"
                             u"\r\n"
                             u"; 其他程序的设置\r\n"
                             u"[其他]\r\n"
                             u"字号=99\r\n"_s;

} // namespace

class TestConfig : public QObject {
    Q_OBJECT
private slots:
    void readsNothingAndCreatesNothingWithoutFile();
    void readsWindowsFile_data();
    void readsWindowsFile();
    void readsHandEditedLayout_data();
    void readsHandEditedLayout();
    void firstWriteCreatesFileAndSection();
    void replacingOneKeyKeepsOtherLines();
    void newKeyGoesToEndOfSection();
    void everyKeyReadsBackAfterWrites();
    void editsByOthersAreRead();
    void groupOfKeysInOneWrite();
    void typedValuesReadBack();
    void sharedKeysHaveAccessors();
    void everyKeyHasAnAccessor_data();
    void everyKeyHasAnAccessor();
    void longValueIsStoredWholeAndReadCut();
    void utf8FileWithLfAndBom();
    void writeThatCannotBeMadeIsLost();
    void readOnlyFolder();

    void valueTextReal_data();
    void valueTextReal();
    void valueTextOthers();
    void toTruth_data();
    void toTruth();
    void toWhole_data();
    void toWhole();
    void toReal_data();
    void toReal();
};

// With no config.ini, every key reads as empty, and reading must not create the file or anything
// else in the folder, while path() still names where the file would go.
void TestConfig::readsNothingAndCreatesNothingWithoutFile()
{
    TestFolder folder;
    const Config config(folder.app());
    QCOMPARE(config.path(), folder.path(u"config.ini"_s));
    for (const QString& key : kKeys) QCOMPARE(config.ReadConfig(key), QString());
    QVERIFY(!folder.exists(u"config.ini"_s));
    // Hidden is included so that a dot-file left behind would show up too.
    QStringList made = QDir(folder.root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    made.removeAll(u".xdg-data"_s); // the test's own desktop trash
    QCOMPARE(made, QStringList());
}

// The named accessors read and write the same keys as ReadConfig, and their values are the stored
// text, not converted.
void TestConfig::sharedKeysHaveAccessors()
{
    TestFolder folder;
    folder.write(u"config.ini"_s, gbk(kWindowsFile));
    const Config config(folder.app());
    QCOMPARE(config.lastOpened(), u"我的书\\第一卷\\第三章"_s);
    QCOMPARE(config.saveInterval(), u"5"_s);
    // The setters work on a const Config, and ReadConfig afterwards sees the new values.
    config.setLastOpened(u"书\\章"_s);
    config.setSaveInterval(u"30"_s);
    QCOMPARE(config.ReadConfig(u"最后打开"_s), u"书\\章"_s);
    QCOMPARE(config.ReadConfig(u"定时存档"_s), u"30"_s);
}

namespace {
// Each key's accessors: what a read gives from the Windows file, and what a write stores.
struct KeyAccessors {
    QString key;
    // The Config getter for this key, called as (config.*read)().
    QString (Config::*read)() const;
    // Null for a key with no setter, in which case the test checks only the read.
    std::function<void(const Config&)> write;
    // The exact text the setter must leave in the file, e.g. setTextColor(0x00FF8040) stores
    // 16744512, since 0xFF8040 is 255 * 65536 + 128 * 256 + 64.
    QString stored;
};

// Built once as a function-local static and returned by reference, so the _data function and the
// test index the same rows. False flags are stored in different forms per key, "0" for 删除线 but
// "False" for 下划线, as kWindowsFile holds them.
const QList<KeyAccessors>& keyAccessors()
{
    static const QList<KeyAccessors> rows = {
        {u"字体"_s, &Config::fontFace, [](const Config& c) { c.setFontFace(u"楷体"_s); }, u"楷体"_s},
        {u"斜体"_s, &Config::fontItalic, [](const Config& c) { c.setFontItalic(true); }, u"True"_s},
        {u"删除线"_s, &Config::fontStrikeOut, [](const Config& c) { c.setFontStrikeOut(false); }, u"0"_s},
        {u"下划线"_s, &Config::fontUnderline, [](const Config& c) { c.setFontUnderline(false); }, u"False"_s},
        {u"粗体"_s, &Config::fontWeight, [](const Config& c) { c.setFontWeight(400); }, u"400"_s},
        {u"字符集"_s, &Config::fontCharSet, [](const Config& c) { c.setFontCharSet(0); }, u"0"_s},
        {u"字号"_s, &Config::fontSize, [](const Config& c) { c.setFontSize(9.75f); }, u"9.75"_s},
        {u"字体颜色"_s, &Config::textColor, [](const Config& c) { c.setTextColor(0x00FF8040); }, u"16744512"_s},
        {u"背景颜色"_s, &Config::backColor, [](const Config& c) { c.setBackColor(0x00FFFFFF); }, u"16777215"_s},
        {u"定时存档"_s, &Config::saveInterval, [](const Config& c) { c.setSaveInterval(u"30"_s); }, u"30"_s},
        {u"最后打开"_s, &Config::lastOpened, [](const Config& c) { c.setLastOpened(u"书\\章"_s); }, u"书\\章"_s},
        {u"网站"_s, &Config::site, nullptr, {}},
        {u"Cookie"_s, &Config::cookie, nullptr, {}},
        {u"QQ群"_s, &Config::qqGroup, nullptr, {}},
    };
    return rows;
}
} // namespace

void TestConfig::everyKeyHasAnAccessor_data()
{
    QTest::addColumn<int>("row");
    // One row per table entry, named after its key and carrying only the index; the test looks the
    // entry up again.
    for (int i = 0; i < keyAccessors().size(); ++i) QTest::newRow(qPrintable(keyAccessors()[i].key)) << i;
}

void TestConfig::everyKeyHasAnAccessor()
{
    QFETCH(int, row);
    const KeyAccessors& k = keyAccessors()[row];
    TestFolder folder;
    const Config config(folder.app());
    // A misspelled key in an accessor reads nothing of what the file holds under the right one.
    config.WriteConfig(k.key, u"手写的值"_s);
    QCOMPARE((config.*k.read)(), u"手写的值"_s);
    // The last three keys have no setter, so the test ends here for them.
    if (!k.write) return;
    // The setter overwrites the hand-written value, and ReadConfig must then give exactly the
    // stored form from the table.
    k.write(config);
    QCOMPARE(config.ReadConfig(k.key), k.stored);
}

void TestConfig::readsWindowsFile_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("font") << u"字体"_s << u"宋体"_s;
    QTest::newRow("strike-out") << u"删除线"_s << u"1"_s;
    QTest::newRow("size") << u"字号"_s << u"10.5"_s;
    QTest::newRow("last opened") << u"最后打开"_s << u"我的书\\第一卷\\第三章"_s;
    // 其他 appears in the file only as a section name, so it reads as empty.
    QTest::newRow("key only in another section") << u"其他"_s << QString();
    QTest::newRow("absent key") << u"不存在"_s << QString();
}

void TestConfig::readsWindowsFile()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    TestFolder folder;
    folder.write(u"config.ini"_s, gbk(kWindowsFile));
    QCOMPARE(Config(folder.app()).ReadConfig(key), value);
    // Reading must leave the file's bytes exactly as they were.
    QCOMPARE(folder.read(u"config.ini"_s), gbk(kWindowsFile));
}

void TestConfig::readsHandEditedLayout_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Section names match without regard to case, and blanks around key and value are dropped, so
    // " 字号 = 12 " gives "12".
    QTest::newRow("blanks and case") << u"[Config]\r\n 字号 = 12 \r\n"_s << u"字号"_s << u"12"_s;
    // Latin keys match without regard to case as well: fONT finds Font.
    QTest::newRow("ascii key in other case") << u"[CONFIG]\r\nFont=a\r\n"_s << u"fONT"_s << u"a"_s;
    QTest::newRow("empty value") << u"[config]\r\n字体=\r\n字号=12\r\n"_s << u"字体"_s << QString();
    QTest::newRow("key without equals") << u"[config]\r\n字体\r\n"_s << u"字体"_s << QString();
    // Surrounding double quotes are stripped from the value.
    QTest::newRow("quoted value") << u"[config]\r\n字体=\"微软雅黑\"\r\n"_s << u"字体"_s << u"微软雅黑"_s;
    QTest::newRow("lf ends") << u"[config]\n字号=12\n"_s << u"字号"_s << u"12"_s;
    // A key before any section header belongs to no section and is not found.
    QTest::newRow("no section") << u"字号=12\r\n"_s << u"字号"_s << QString();
}

void TestConfig::readsHandEditedLayout()
{
    QFETCH(QString, file);
    QFETCH(QString, key);
    QFETCH(QString, value);
    TestFolder folder;
    folder.write(u"config.ini"_s, gbk(file));
    QCOMPARE(Config(folder.app()).ReadConfig(key), value);
}

void TestConfig::firstWriteCreatesFileAndSection()
{
    TestFolder folder;
    const Config config(folder.app());
    config.WriteConfig(u"字体"_s, u"宋体"_s);
    // The first write creates the file with the section header and the line, each ending in CRLF.
    QCOMPARE(folder.read(u"config.ini"_s), gbk(u"[config]\r\n字体=宋体\r\n"_s));
    QCOMPARE(config.ReadConfig(u"字体"_s), u"宋体"_s);
    // Only config.ini is left behind, no temporary file.
    QCOMPARE(QDir(folder.root()).entryList(QDir::Files | QDir::Hidden), QStringList{u"config.ini"_s});

    // A file with only other sections gets ours at the end.
    folder.write(u"config.ini"_s, gbk(u"[其他]\r\n字号=99"_s));
    // The file has no line end after 字号=99, so the write must add CRLF before appending the new
    // [config] section; the int 12 is written as "12".
    config.WriteConfig(u"字号"_s, 12);
    QCOMPARE(folder.read(u"config.ini"_s), gbk(u"[其他]\r\n字号=99\r\n[config]\r\n字号=12\r\n"_s));
}

void TestConfig::replacingOneKeyKeepsOtherLines()
{
    TestFolder folder;
    // Odd bytes that are not code page 936 must come back untouched too.
    const QByteArray oddLine = QByteArray("\x80\xFF odd\r\n");
    // The odd line comes before the section, so the rewrite must carry bytes it cannot decode.
    folder.write(u"config.ini"_s, oddLine + gbk(kWindowsFile));
    const Config config(folder.app());
    config.WriteConfig(u"字号"_s, 9.75f);

    QString expected = kWindowsFile;
    // Only the one line changes, 10.5 to 9.75; every other byte, including the comment and the
    // [其他] section, stays the same.
    expected.replace(u"字号=10.5"_s, u"字号=9.75"_s);
    QCOMPARE(folder.read(u"config.ini"_s), oddLine + gbk(expected));
    QCOMPARE(config.ReadConfig(u"字号"_s), u"9.75"_s);

    // Writing the value it already holds leaves the file as it is.
    config.WriteConfig(u"字号"_s, 9.75f);
    // The same bytes after the repeated write of 9.75.
    QCOMPARE(folder.read(u"config.ini"_s), oddLine + gbk(expected));
}

void TestConfig::newKeyGoesToEndOfSection()
{
    TestFolder folder;
    folder.write(u"config.ini"_s, gbk(u"[config]\r\n字体=宋体\r\n\r\n[其他]\r\n字号=99\r\n"_s));
    const Config config(folder.app());
    config.WriteConfig(u"字号"_s, 12);
    // 字号 lands after 字体=宋体 and before the blank line that ends [config], not at the end of the
    // file under [其他].
    QCOMPARE(folder.read(u"config.ini"_s), gbk(u"[config]\r\n字体=宋体\r\n字号=12\r\n\r\n[其他]\r\n字号=99\r\n"_s));
}

void TestConfig::everyKeyReadsBackAfterWrites()
{
    TestFolder folder;
    const Config config(folder.app());
    // The first pass adds each key as a new line, e.g. 字体 gets 字体值.
    for (const QString& key : kKeys) config.WriteConfig(key, key + u"值"_s);
    // Rewriting keeps one line per key.
    for (const QString& key : kKeys) config.WriteConfig(key, key + u"的值"_s);
    for (const QString& key : kKeys) QCOMPARE(config.ReadConfig(key), key + u"的值"_s);
    const QByteArray bytes = folder.read(u"config.ini"_s);
    // Eleven key lines plus the [config] header make twelve CRLFs; any duplicated key line would
    // raise the count.
    QCOMPARE(bytes.count("\r\n"), kKeys.size() + 1);
    // The file we write is plain code page 936 and is recognised as such.
    QCOMPARE(Codec::decode(bytes).encoding, TextEncoding::Gbk);
}

// The file is changed outside Config between reads, through editInPlace, and each change must be
// seen by the next ReadConfig.
void TestConfig::editsByOthersAreRead()
{
    TestFolder folder;
    const Config config(folder.app());
    const QString file = folder.path(u"config.ini"_s);
    // Opens without truncating (creating the file on first use) and overwrites from the start;
    // every text has the same byte length, so the file's size never changes. An invalid time
    // leaves the modification time as the write set it.
    const auto editInPlace = [&](const QString& text, const QDateTime& time) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write(gbk(text));
        if (time.isValid()) QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
    };
    // An old file, read once and kept; then edited in place by hand, the same size, an hour later
    // than it was: the edit is read.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    editInPlace(u"[config]\r\n定时存档=5\r\n"_s, old);
    QCOMPARE(config.ReadConfig(u"定时存档"_s), u"5"_s);
    // The second read of the unchanged file gives the same value.
    QCOMPARE(config.ReadConfig(u"定时存档"_s), u"5"_s);
    // The same size as before; only the time, an hour later, and one digit differ.
    editInPlace(u"[config]\r\n定时存档=6\r\n"_s, old.addSecs(3600));
    QCOMPARE(config.ReadConfig(u"定时存档"_s), u"6"_s);
    // Edits in quick succession, each the same size as the one before, keep the same file time
    // where the clock has not ticked between them: each is read all the same.
    for (int i = 0; i < 40; ++i) {
        // i % 10 keeps the value to one digit, so every version of the file has the same size.
        editInPlace(u"[config]\r\n定时存档=%1\r\n"_s.arg(i % 10), QDateTime());
        QCOMPARE(config.ReadConfig(u"定时存档"_s), QString::number(i % 10));
    }
    // Gone, it holds nothing.
    QVERIFY(QFile::remove(file));
    // Once the file is removed, the key reads as empty.
    QCOMPARE(config.ReadConfig(u"定时存档"_s), QString());
}

// writeGroupIn writes several keys of a named section in one file write, leaving [config] alone.
void TestConfig::groupOfKeysInOneWrite()
{
    TestFolder folder;
    folder.write(u"config.ini"_s, gbk(kWindowsFile));
    const Config config(folder.app());
    const QByteArray before = folder.read(u"config.ini"_s);
    // A key the layout cannot hold ("=" in it) is left out; the others are written together.
    config.writeGroupIn(u"其他"_s, {{u"字号"_s, u"12"_s}, {u"键=值"_s, u"1"_s}, {u"新键"_s, u"新值"_s}});
    QString expected = kWindowsFile;
    // 字号 is replaced in place under [其他], and 新键 goes after it as the last line of that section;
    // 键=值 appears nowhere.
    expected.replace(u"字号=99\r\n"_s, u"字号=12\r\n新键=新值\r\n"_s);
    QCOMPARE(folder.read(u"config.ini"_s), gbk(expected));
    QCOMPARE(config.readIn(u"其他"_s, u"字号"_s), u"12"_s);
    QCOMPARE(config.readIn(u"其他"_s, u"新键"_s), u"新值"_s);
    // [config] still holds its own 字号, untouched by the write to [其他].
    QCOMPARE(config.ReadConfig(u"字号"_s), u"10.5"_s);
    QVERIFY(before != folder.read(u"config.ini"_s));
}

void TestConfig::typedValuesReadBack()
{
    TestFolder folder;
    const Config config(folder.app());
    bool ok = false;

    config.WriteConfig(u"斜体"_s, true);
    // A bool is stored as True or False, the form the Windows file uses.
    QCOMPARE(config.ReadConfig(u"斜体"_s), u"True"_s);
    QVERIFY(Config::toTruth(config.ReadConfig(u"斜体"_s), &ok));
    QVERIFY(ok);

    config.WriteConfig(u"删除线"_s, 1);
    // Numbers stored as 1 and 0 also read as truths.
    QVERIFY(Config::toTruth(config.ReadConfig(u"删除线"_s), &ok));
    config.WriteConfig(u"删除线"_s, 0);
    QVERIFY(!Config::toTruth(config.ReadConfig(u"删除线"_s), &ok));
    QVERIFY(ok);

    config.WriteConfig(u"字体颜色"_s, 0x00FF8040);
    // 0x00FF8040 is stored as decimal 16744512, and toWhole reads it back as the same qint64.
    QCOMPARE(Config::toWhole(config.ReadConfig(u"字体颜色"_s), &ok), qint64(0x00FF8040));
    QVERIFY(ok);

    config.WriteConfig(u"背景颜色"_s, uint(0x00FFFFFF));
    QCOMPARE(config.ReadConfig(u"背景颜色"_s), u"16777215"_s);
    // A negative qint64 keeps its sign in the text.
    config.WriteConfig(u"背景颜色"_s, qint64(-2147483643LL));
    QCOMPARE(config.ReadConfig(u"背景颜色"_s), u"-2147483643"_s);

    config.WriteConfig(u"字号"_s, 10.5f);
    QCOMPARE(config.ReadConfig(u"字号"_s), u"10.5"_s);
    // 10.5 is exact in both float and double, so the comparison is exact.
    QCOMPARE(Config::toReal(config.ReadConfig(u"字号"_s), &ok), 10.5);

    // Blanks around a value are not kept, as with the platform's routines.
    config.WriteConfig(u"定时存档"_s, u" 5 "_s);
    QCOMPARE(config.ReadConfig(u"定时存档"_s), u"5"_s);
}

void TestConfig::longValueIsStoredWholeAndReadCut()
{
    TestFolder folder;
    const Config config(folder.app());
    QString chapter;
    for (int i = 0; i < 20; ++i) chapter += u"\\第一百二十三章节名"_s;
    const QString path = u"长篇"_s + chapter;
    // Each repeat is a one-byte backslash and nine two-byte characters, 19 bytes; 20 repeats plus
    // the four bytes of 长篇 make 384.
    QVERIFY(gbk(path).size() > 254);

    config.WriteConfig(u"最后打开"_s, path);
    // The file gets the whole value, followed by CRLF.
    QVERIFY(folder.read(u"config.ini"_s).contains(gbk(path) + "\r\n"));
    const QString read = config.ReadConfig(u"最后打开"_s);
    // Reads give at most 254 bytes: 4 + 13 * 19 = 251, then a backslash at byte 252 and a whole
    // character at bytes 253 and 254.
    QCOMPARE(gbk(read).size(), 254);
    QVERIFY(path.startsWith(read));

    // When byte 254 would be half a character, the whole character goes.
    const QString shifted = u"a"_s + path;
    config.WriteConfig(u"最后打开"_s, shifted);
    const QString cut = config.ReadConfig(u"最后打开"_s);
    // With the extra a, that character takes bytes 254 and 255, so it is dropped and 253 bytes
    // remain.
    QCOMPARE(gbk(cut).size(), 253);
    QVERIFY(shifted.startsWith(cut));
}

// A hand-written UTF-8 file with a byte order mark and LF line ends is read and rewritten in the
// same form.
void TestConfig::utf8FileWithLfAndBom()
{
    TestFolder folder;
    const QByteArray bom("\xEF\xBB\xBF");
    folder.write(u"config.ini"_s, bom + u"; 手工编辑\n[Config]\n字号 = 12\n字体=宋体\n"_s.toUtf8());
    const Config config(folder.app());
    // [Config] in another case and blanks around = still match.
    QCOMPARE(config.ReadConfig(u"字号"_s), u"12"_s);
    QCOMPARE(config.ReadConfig(u"字体"_s), u"宋体"_s);

    config.WriteConfig(u"字体"_s, u"黑体"_s);
    config.WriteConfig(u"最后打开"_s, u"书\\章"_s);
    // The BOM, the comment, the LF ends and UTF-8 all stay; 字体 is replaced in place and 最后打开 is
    // appended at the end of the section with LF.
    QCOMPARE(folder.read(u"config.ini"_s),
             bom + u"; 手工编辑\n[Config]\n字号 = 12\n字体=黑体\n最后打开=书\\章\n"_s.toUtf8());
    QCOMPARE(config.ReadConfig(u"字体"_s), u"黑体"_s);
}

void TestConfig::writeThatCannotBeMadeIsLost()
{
    TestFolder folder;
    // The application folder's place is taken by a regular file.
    folder.write(u"plain"_s, "not a folder");
    // AppFolder names a regular file, so config.ini can never be made under it; the write is
    // dropped and the read stays empty.
    const Config config(AppFolder(folder.path(u"plain"_s)));
    config.WriteConfig(u"字体"_s, u"宋体"_s);
    QCOMPARE(config.ReadConfig(u"字体"_s), QString());
    QCOMPARE(folder.read(u"plain"_s), QByteArray("not a folder"));

    // config.ini that cannot be read is not replaced by a file holding only the new key.
    folder.mkdir(u"config.ini/inside"_s);
    const Config blocked(folder.app());
    QCOMPARE(blocked.ReadConfig(u"字体"_s), QString());
    blocked.WriteConfig(u"字体"_s, u"宋体"_s);
    // A directory named config.ini cannot be read as a file, and after the write it must still be
    // a directory with its contents.
    QVERIFY(QFileInfo(folder.path(u"config.ini"_s)).isDir());
    QVERIFY(folder.exists(u"config.ini/inside"_s));
}

void TestConfig::readOnlyFolder()
{
    TestFolder folder;
    folder.mkdir(u"app"_s);
    folder.write(u"app/config.ini"_s, gbk(kWindowsFile));
    const QString app = folder.path(u"app"_s);
    // The app folder, holding kWindowsFile, is made read and execute only for its owner before the
    // write.
    QVERIFY(QFile::setPermissions(app, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The guard gives write permission back when restore leaves scope, also when a check fails and
    // the test returns early.
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(app, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); });

    const Config config{AppFolder(app)};
    config.WriteConfig(u"字号"_s, 20);
    // Creating a probe file tells whether this process can still write in the folder despite the
    // permissions.
    QFile probe(app + u"/probe"_s);
    if (probe.open(QIODevice::WriteOnly)) {
        // Running with the power to write anyway (root): the write went through whole.
        probe.close();
        probe.remove();
        QCOMPARE(config.ReadConfig(u"字号"_s), u"20"_s);
        return;
    }
    // Otherwise the write fails, and both the read and the file's bytes show kWindowsFile
    // unchanged.
    QCOMPARE(config.ReadConfig(u"字号"_s), u"10.5"_s);
    QCOMPARE(folder.read(u"app/config.ini"_s), gbk(kWindowsFile));
}

// The rows show floats written with up to seven significant digits and no exponent, and without
// trailing zeros or the sign of zero.
void TestConfig::valueTextReal_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 12.0f << u"12"_s;
    QTest::newRow("half") << 10.5f << u"10.5"_s;
    QTest::newRow("quarters") << 9.75f << u"9.75"_s;
    QTest::newRow("tenth") << 0.1f << u"0.1"_s;
    QTest::newRow("third") << 1.0f / 3 << u"0.3333333"_s;
    QTest::newRow("negative") << -2.5f << u"-2.5"_s;
    QTest::newRow("zero") << 0.0f << u"0"_s;
    QTest::newRow("negative zero") << -0.0f << u"0"_s;
    QTest::newRow("hundred") << 100.0f << u"100"_s;
    QTest::newRow("small") << 1e-7f << u"0.0000001"_s;
    QTest::newRow("large") << 1e10f << u"10000000000"_s;
    QTest::newRow("seven digits") << 123456.7f << u"123456.7"_s;
    // 16777216 has eight digits; rounded to seven significant ones, it becomes 16777220.
    QTest::newRow("eight digits rounded") << 16777216.0f << u"16777220"_s;
    QTest::newRow("many fraction digits") << 72.123456f << u"72.12346"_s;
}

void TestConfig::valueTextReal()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(Config::valueText(value), text);
    bool ok = false;
    // Each text must parse with toReal and, cast back to float, give the same text again.
    const double back = Config::toReal(text, &ok);
    QVERIFY(ok);
    QCOMPARE(Config::valueText(float(back)), text);
}

void TestConfig::valueTextOthers()
{
    // Bools use True and False; integers of each width give plain decimal, such as the int minimum
    // -2147483648.
    QCOMPARE(Config::valueText(true), u"True"_s);
    QCOMPARE(Config::valueText(false), u"False"_s);
    QCOMPARE(Config::valueText(qint8(-128)), u"-128"_s);
    QCOMPARE(Config::valueText(quint8(1)), u"1"_s);
    QCOMPARE(Config::valueText(qint16(32767)), u"32767"_s);
    QCOMPARE(Config::valueText(std::numeric_limits<int>::min()), u"-2147483648"_s);
    QCOMPARE(Config::valueText(qint64(4294967295LL)), u"4294967295"_s);
    // NaN and infinities are written as names instead of digits.
    QCOMPARE(Config::valueText(std::numeric_limits<float>::quiet_NaN()), u"NaN"_s);
    QCOMPARE(Config::valueText(-std::numeric_limits<float>::infinity()), u"-Infinity"_s);
}

void TestConfig::toTruth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("value");
    QTest::newRow("True") << u"True"_s << true << true;
    QTest::newRow("False") << u"False"_s << true << false;
    QTest::newRow("lower case") << u"true"_s << true << true;
    QTest::newRow("upper case") << u"FALSE"_s << true << false;
    QTest::newRow("blanks") << u" True "_s << true << true;
    // Numbers count as truths when not zero, so -1 and 0.5 are true and 0.0 is false.
    QTest::newRow("zero") << u"0"_s << true << false;
    QTest::newRow("one") << u"1"_s << true << true;
    QTest::newRow("minus one") << u"-1"_s << true << true;
    QTest::newRow("zero point zero") << u"0.0"_s << true << false;
    QTest::newRow("fraction") << u"0.5"_s << true << true;
    QTest::newRow("empty") << QString() << false << false;
    QTest::newRow("word") << u"yes"_s << false << false;
    // Only the whole word counts, so a longer word starting with True is refused.
    QTest::newRow("truthy prefix") << u"Truee"_s << false << false;
}

void TestConfig::toTruth()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(bool, value);
    // Starting converted at the opposite of the expected flag shows that toTruth sets it in both
    // cases.
    bool converted = !ok;
    QCOMPARE(Config::toTruth(text, &converted), value);
    QCOMPARE(converted, ok);
}

void TestConfig::toWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    QTest::newRow("weight") << u"700"_s << true << qint64(700);
    QTest::newRow("negative") << u"-2147483643"_s << true << qint64(-2147483643LL);
    QTest::newRow("plus") << u"+7"_s << true << qint64(7);
    QTest::newRow("blanks") << u" 134 "_s << true << qint64(134);
    // A failure gives 0 along with ok set to false.
    QTest::newRow("empty") << QString() << false << qint64(0);
    QTest::newRow("sign only") << u"-"_s << false << qint64(0);
    // Only plain decimal whole numbers with an optional sign are taken; fractions, exponents and
    // hex are refused.
    QTest::newRow("fraction") << u"12.5"_s << false << qint64(0);
    QTest::newRow("exponent") << u"1e3"_s << false << qint64(0);
    QTest::newRow("hex") << u"0x10"_s << false << qint64(0);
    QTest::newRow("trailing letters") << u"12pt"_s << false << qint64(0);
    QTest::newRow("inner blank") << u"1 2"_s << false << qint64(0);
    // Twenty digits is beyond qint64 and is refused.
    QTest::newRow("too large") << u"99999999999999999999"_s << false << qint64(0);
    // Full-width digits are not taken as digits.
    QTest::newRow("full-width digits") << u"１２"_s << false << qint64(0);
}

void TestConfig::toWhole()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    // converted starts opposite to the expected flag, so toWhole must set it either way.
    bool converted = !ok;
    QCOMPARE(Config::toWhole(text, &converted), value);
    QCOMPARE(converted, ok);
}

void TestConfig::toReal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << u"12"_s << true << 12.0;
    QTest::newRow("fraction") << u"10.5"_s << true << 10.5;
    QTest::newRow("negative") << u"-0.25"_s << true << -0.25;
    // A missing digit on one side of the point is allowed, but a point alone is not.
    QTest::newRow("no leading digit") << u".5"_s << true << 0.5;
    QTest::newRow("no trailing digit") << u"5."_s << true << 5.0;
    QTest::newRow("exponent") << u"1E-07"_s << true << 1e-7;
    QTest::newRow("blanks") << u" 9.75 "_s << true << 9.75;
    QTest::newRow("empty") << QString() << false << 0.0;
    QTest::newRow("point only") << u"."_s << false << 0.0;
    // A comma is not taken as the decimal mark.
    QTest::newRow("comma") << u"10,5"_s << false << 0.0;
    QTest::newRow("word") << u"abc"_s << false << 0.0;
    QTest::newRow("trailing letters") << u"12pt"_s << false << 0.0;
    QTest::newRow("bare exponent") << u"1e"_s << false << 0.0;
    // Only finite values are accepted: inf, NaN and the overflowing 1e999 all fail.
    QTest::newRow("infinity") << u"inf"_s << false << 0.0;
    QTest::newRow("not a number") << u"NaN"_s << false << 0.0;
    QTest::newRow("overflow") << u"1e999"_s << false << 0.0;
    QTest::newRow("hex") << u"0x1p3"_s << false << 0.0;
}

void TestConfig::toReal()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // converted starts opposite to the expected flag, so toReal must set it either way.
    bool converted = !ok;
    QCOMPARE(Config::toReal(text, &converted), value);
    QCOMPARE(converted, ok);
}

// Config needs no GUI, so the test runs under a QCoreApplication.
QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
