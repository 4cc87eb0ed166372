// Expanding cabinets into the phrase folder: real cabinets from other tools' test suites and
// cabinets of our own making, hostile names, damage, and the all-or-nothing move.
#include "phrases/cabinet.h"
#include "support/cabwriter.h"
#include "support/foldertree.h"
#include "support/testfolder.h"
#include "toolkit/codec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtTest>

namespace {

// corpus_data reports this root when it finds 80 or fewer cabinets, so a missing corpus fails
// loudly rather than passing with no rows.
QString testData() { return qEnvironmentVariable("QH_TESTDATA"); }

// Every path under root as folderTree gives it, less the test's own desktop trash, which is no
// part of what an expansion may touch.
QStringList listTree(const QString& root)
{
    QStringList all = folderTree(root);
    all.removeIf([](const QString& rel) { return rel.startsWith(QLatin1String(".xdg-data")); });
    return all;
}

// The phrase folder as names and contents, to prove it did not change.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    QMap<QString, QByteArray> files;
    for (const QString& rel : listTree(dir)) {
        QFile f(dir + QLatin1Char('/') + rel);
        // An entry that cannot be opened as a file, such as a folder, records as "<dir>". A file
        // turning into a folder, or the reverse, therefore changes the snapshot.
        files.insert(rel, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<dir>"));
    }
    return files;
}

} // namespace

// Every slot builds its own TestFolder, so no state is shared between slots or rows.
class TestCabinet : public QObject {
    Q_OBJECT

private slots:
    void corpus_data();
    void corpus();
    void corpusContents();
    void replacesAndKeeps();
    void confinedNames_data();
    void confinedNames();
    void refusedNameFailsWhole_data();
    void refusedNameFailsWhole();
    void nameEncodings();
    void damagedCabinet_data();
    void damagedCabinet();
    void onlyKeptEntriesMoveIn();
    void targetNotAFolder();
    void createsMissingTarget();
    void failedMoveRestoresOldFiles();
    void lastOfSameNameWins();
    void largeEntrySpanningBlocks();
};

// Cabinets that hold every one of their files whole; all others must fail. Besides the damaged
// ones, that is utf8-stresstest.cab (names with control characters), normal_255c_filename.cab
// (a name too long for a category file), dirwalk-vulns.cab (names that are no file name at all,
// such as "///"), cabinets that are part of a set and those found only by searching inside a file.
static const QSet<QString> kWhole = {
    QStringLiteral("cabextract-bugs/cve-2010-2801-qtm-flush.cab"),
    QStringLiteral("cabextract-cabs/large-files-cab.cab"),
    QStringLiteral("libmspack-cabd/hidden-files.cab"),
    QStringLiteral("cabextract-cabs/case-ascii.cab"),
    QStringLiteral("cabextract-cabs/case-utf8.cab"),
    QStringLiteral("cabextract-cabs/dir.cab"),
    QStringLiteral("cabextract-cabs/encoding-koi8.cab"),
    QStringLiteral("cabextract-cabs/encoding-latin1.cab"),
    QStringLiteral("cabextract-cabs/encoding-sjis.cab"),
    QStringLiteral("cabextract-cabs/mixed.cab"),
    QStringLiteral("cabextract-cabs/simple.cab"),
    QStringLiteral("libmspack-cabd/mszip_lzx_qtm.cab"),
    QStringLiteral("libmspack-cabd/normal_2files_1folder.cab"),
    QStringLiteral("libmspack-cabd/normal_2files_2folders.cab"),
    QStringLiteral("libmspack-cabd/reserve_---.cab"),
    QStringLiteral("libmspack-cabd/reserve_--D.cab"),
    QStringLiteral("libmspack-cabd/reserve_-F-.cab"),
    QStringLiteral("libmspack-cabd/reserve_-FD.cab"),
    QStringLiteral("libmspack-cabd/reserve_H--.cab"),
    QStringLiteral("libmspack-cabd/reserve_H-D.cab"),
    QStringLiteral("libmspack-cabd/reserve_HF-.cab"),
    QStringLiteral("libmspack-cabd/reserve_HFD.cab"),
};

// Every .cab below cabs becomes one row named by its sorted relative path. The check that more
// than 80 are found guards against an empty or misplaced corpus.
void TestCabinet::corpus_data()
{
    QTest::addColumn<QString>("relative");
    const QString root = testData() + QStringLiteral("/cabs");
    QStringList found;
    QDirIterator it(root, {QStringLiteral("*.cab")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) found.append(QDir(root).relativeFilePath(it.next()));
    found.sort();
    QVERIFY2(found.size() > 80, qPrintable(root));
    for (const QString& rel : found) QTest::newRow(qPrintable(rel)) << rel;
}

void TestCabinet::corpus()
{
    QFETCH(QString, relative);
    TestFolder folder;
    // The cabinet is copied in as late.cab next to a late folder that already has files. Expansion
    // therefore always meets an existing target.
    QVERIFY(QFile::copy(testData() + QStringLiteral("/cabs/") + relative, folder.path(QStringLiteral("late.cab"))));
    folder.write(QStringLiteral("late/旧.txt"), gbk(QStringLiteral("旧词条")));
    folder.write(QStringLiteral("late/hello.c"), "old");
    const QStringList before = listTree(folder.root());
    const auto oldLate = snapshot(folder.path(QStringLiteral("late")));

    QStringList written;
    const FileResult r =
        expandCabinet(folder.path(QStringLiteral("late.cab")), folder.path(QStringLiteral("late")), {}, &written);

    // Success must match membership in kWhole exactly, so a cabinet outside the list that does
    // expand fails the row too.
    QCOMPARE(r.ok, kWhole.contains(relative));
    const QStringList after = listTree(folder.root());
    if (!r.ok) {
        QVERIFY(!r.error.isEmpty());
        // On failure the whole test folder, not just late, must be as it was, so nothing may be
        // left anywhere in the test folder.
        QCOMPARE(after, before);
        QCOMPARE(snapshot(folder.path(QStringLiteral("late"))), oldLate);
        return;
    }
    QVERIFY(!written.isEmpty());
    // The expected tree is the old one plus late/<name> for each name written and not already
    // there. A cabinet entry replacing hello.c adds nothing new, and 旧.txt must survive.
    QStringList expected = before;
    for (const QString& name : written) {
        if (!expected.contains(QStringLiteral("late/") + name)) expected.append(QStringLiteral("late/") + name);
    }
    expected.sort();
    QCOMPARE(after, expected);
    QCOMPARE(folder.read(QStringLiteral("late/旧.txt")), gbk(QStringLiteral("旧词条")));
}

void TestCabinet::corpusContents()
{
    // Known contents, one file per compression method.
    TestFolder folder;
    const QString cabs = testData() + QStringLiteral("/cabs/");
    // Called with only the cabinet and the target, expansion keeps every entry and reports no
    // names.
    QVERIFY(expandCabinet(cabs + QStringLiteral("cabextract-cabs/simple.cab"), folder.path(QStringLiteral("late"))).ok);
    QCOMPARE(
        folder.read(QStringLiteral("late/hello.c")),
        QByteArray("#include <stdio.h>\r\n\r\nvoid main(void)\r\n{\r\n    printf(\"Hello, world!\\n\");\r\n}\r\n"));
    QStringList written;
    QVERIFY(expandCabinet(cabs + QStringLiteral("cabextract-cabs/mixed.cab"), folder.path(QStringLiteral("late")), {},
                          &written)
                .ok);
    // The list is compared in order, so the names come back in one fixed order.
    QCOMPARE(written, (QStringList{QStringLiteral("mszip.txt"), QStringLiteral("lzx.txt"), QStringLiteral("qtm.txt")}));
    QCOMPARE(folder.read(QStringLiteral("late/mszip.txt")),
             QByteArray("If you can read this, the MSZIP decompressor is working!\n"));
    QCOMPARE(folder.read(QStringLiteral("late/qtm.txt")),
             QByteArray("If you can read this, the Quantum decompressor is working!\n"));
    // The LZX file's text sits between two rules of 65 dashes.
    const QByteArray rule(65, '-');
    QCOMPARE(folder.read(QStringLiteral("late/lzx.txt")),
             rule + "\nIf you can read this, the LZX decompressor is working!\n" + rule + "\n");
}

void TestCabinet::replacesAndKeeps()
{
    TestFolder folder;
    folder.write(QStringLiteral("late/人物.txt"), gbk(QStringLiteral("旧")));
    folder.write(QStringLiteral("late/景物.txt"), gbk(QStringLiteral("不在压缩包里")));
    // 人物.txt exists and is in the cabinet, 景物.txt exists and is not, and 动作.txt is new. Expansion
    // replaces the first, keeps the second and adds the third.
    QVERIFY(CabWriter()
                .add(QStringLiteral("人物.txt"), gbk(QStringLiteral("新的人物\r\n")))
                .add(QStringLiteral("动作.txt"), gbk(QStringLiteral("跑\r\n跳\r\n")))
                .save(folder.path(QStringLiteral("late.cab"))));
    QStringList written;
    const FileResult r =
        expandCabinet(folder.path(QStringLiteral("late.cab")), folder.path(QStringLiteral("late")), {}, &written);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(written, (QStringList{QStringLiteral("人物.txt"), QStringLiteral("动作.txt")}));
    QCOMPARE(folder.read(QStringLiteral("late/人物.txt")), gbk(QStringLiteral("新的人物\r\n")));
    QCOMPARE(folder.read(QStringLiteral("late/动作.txt")), gbk(QStringLiteral("跑\r\n跳\r\n")));
    QCOMPARE(folder.read(QStringLiteral("late/景物.txt")), gbk(QStringLiteral("不在压缩包里")));
    // The whole tree is compared, so no extra file may appear next to the three.
    QCOMPARE(listTree(folder.root()),
             (QStringList{QStringLiteral("late.cab"), QStringLiteral("late/"), QStringLiteral("late/人物.txt"),
                          QStringLiteral("late/动作.txt"), QStringLiteral("late/景物.txt")}));
}

// Every folder part and drive prefix is dropped, split on both / and \, leaving the last part.
// Dots inside a name, as in "x..txt", are kept.
void TestCabinet::confinedNames_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("landsAs");
    QTest::newRow("parent") << QByteArray("../x.txt") << QStringLiteral("x.txt");
    QTest::newRow("parent backslash") << QByteArray("..\\..\\x.txt") << QStringLiteral("x.txt");
    QTest::newRow("absolute") << QByteArray("/tmp/x.txt") << QStringLiteral("x.txt");
    QTest::newRow("drive") << QByteArray("C:\\Windows\\x.txt") << QStringLiteral("x.txt");
    QTest::newRow("mixed slashes") << QByteArray("a/b\\..\\c/x.txt") << QStringLiteral("x.txt");
    QTest::newRow("folder in name") << QByteArray("late/x.txt") << QStringLiteral("x.txt");
    QTest::newRow("dots inside") << QByteArray("x..txt") << QStringLiteral("x..txt");
}

void TestCabinet::confinedNames()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, landsAs);
    TestFolder folder;
    // The cabinet and its target sit inside app, so anything escaping through ".." or an absolute
    // path would land beside app and show in listTree.
    folder.mkdir(QStringLiteral("app"));
    const QString app = folder.path(QStringLiteral("app"));
    QVERIFY(CabWriter().addRaw(raw, "entry\r\n", false).save(app + QStringLiteral("/late.cab")));
    QStringList written;
    const FileResult r = expandCabinet(app + QStringLiteral("/late.cab"), app + QStringLiteral("/late"), {}, &written);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(written, QStringList{landsAs});
    // Nothing anywhere but the one file inside "late".
    QCOMPARE(listTree(folder.root()),
             (QStringList{QStringLiteral("app/"), QStringLiteral("app/late.cab"), QStringLiteral("app/late/"),
                          QStringLiteral("app/late/") + landsAs}));
    QCOMPARE(folder.read(QStringLiteral("app/late/") + landsAs), QByteArray("entry\r\n"));
}

// Each name has no usable last part, begins with a dot, holds a control character or is too long;
// 247 "a"s plus ".txt" make 251 characters.
void TestCabinet::refusedNameFailsWhole_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::newRow("dot dot") << QByteArray("..");
    QTest::newRow("ends in separator") << QByteArray("dir/");
    QTest::newRow("only slashes") << QByteArray("///");
    QTest::newRow("dot") << QByteArray("a/.");
    QTest::newRow("hidden") << QByteArray(".x.txt");
    QTest::newRow("control") << QByteArray("a\nb.txt");
    QTest::newRow("too long") << QByteArray(247, 'a') + ".txt";
}

// The good entry a.txt comes first, yet a single refused name fails the whole cabinet. The old
// a.txt stays, and the error text contains 不能使用.
void TestCabinet::refusedNameFailsWhole()
{
    QFETCH(QByteArray, raw);
    TestFolder folder;
    folder.write(QStringLiteral("late/a.txt"), "old");
    QVERIFY(CabWriter()
                .add(QStringLiteral("a.txt"), "new")
                .addRaw(raw, "bad", false)
                .save(folder.path(QStringLiteral("late.cab"))));
    const QStringList before = listTree(folder.root());
    const FileResult r = expandCabinet(folder.path(QStringLiteral("late.cab")), folder.path(QStringLiteral("late")));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(QStringLiteral("不能使用")), qPrintable(r.error));
    QCOMPARE(listTree(folder.root()), before);
    QCOMPARE(folder.read(QStringLiteral("late/a.txt")), QByteArray("old"));
}

void TestCabinet::nameEncodings()
{
    // With attribute 0 the name bytes are read as GBK, and with 0x80 as UTF-8, as the two checks
    // show.
    QCOMPARE(Cabinet::decodeEntryName(gbk(QStringLiteral("对话.txt")).constData(), 0), QStringLiteral("对话.txt"));
    QCOMPARE(Cabinet::decodeEntryName(QStringLiteral("对话.txt").toUtf8().constData(), 0x80),
             QStringLiteral("对话.txt"));

    TestFolder folder;
    // addRaw's last argument is false for the GBK name and true for the UTF-8 one. Both names come
    // out right from one cabinet.
    QVERIFY(CabWriter()
                .addRaw(gbk(QStringLiteral("场景描写.txt")), "gbk", false)
                .addRaw(QStringLiteral("心理描写.txt").toUtf8(), "utf8", true)
                .save(folder.path(QStringLiteral("late.cab"))));
    QStringList written;
    const FileResult r =
        expandCabinet(folder.path(QStringLiteral("late.cab")), folder.path(QStringLiteral("late")), {}, &written);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(written, (QStringList{QStringLiteral("场景描写.txt"), QStringLiteral("心理描写.txt")}));
    QCOMPARE(folder.read(QStringLiteral("late/场景描写.txt")), QByteArray("gbk"));
    QCOMPARE(folder.read(QStringLiteral("late/心理描写.txt")), QByteArray("utf8"));
}

void TestCabinet::damagedCabinet_data()
{
    // a.txt has 5000 bytes and b.txt has 40000. The row names count on b.txt reaching a second
    // data block.
    const QByteArray good = CabWriter()
                                .add(QStringLiteral("a.txt"), QByteArray(5000, 'a'))
                                .add(QStringLiteral("b.txt"), QByteArray(40000, 'b'))
                                .bytes();
    QTest::addColumn<QByteArray>("cab");
    QByteArray flipped = good;
    // One byte ten past the start of the first data block is overwritten, so the cabinet's data no
    // longer checks out.
    flipped[CabWriter::firstDataOffset(good) + 10] = 'X';
    QTest::newRow("checksum fails") << flipped;
    QTest::newRow("cut in the second block") << good.left(good.size() - 100);
    QTest::newRow("cut in the first block") << good.left(CabWriter::firstDataOffset(good) + 100);
    QTest::newRow("cut in the header") << good.left(30);
    // A page of HTML stands for a failed download.
    QTest::newRow("no cabinet") << QByteArray("<html><body>404</body></html>");
    QTest::newRow("empty") << QByteArray();
}

void TestCabinet::damagedCabinet()
{
    QFETCH(QByteArray, cab);
    TestFolder folder;
    folder.write(QStringLiteral("late/a.txt"), "old a");
    folder.write(QStringLiteral("late.cab"), cab);
    const QStringList before = listTree(folder.root());
    const FileResult r = expandCabinet(folder.path(QStringLiteral("late.cab")), folder.path(QStringLiteral("late")));
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    // After each kind of damage the tree must be as before and the old a.txt intact.
    QCOMPARE(listTree(folder.root()), before);
    QCOMPARE(folder.read(QStringLiteral("late/a.txt")), QByteArray("old a"));
}

void TestCabinet::onlyKeptEntriesMoveIn()
{
    TestFolder folder;
    QVERIFY(CabWriter()
                .add(QStringLiteral("说明.htm"), "<p>")
                .add(QStringLiteral("神态.TXT"), "upper")
                .add(QStringLiteral("神态.txt"), "lower")
                .add(QStringLiteral("../../x.exe"), "MZ")
                .save(folder.path(QStringLiteral("late.cab"))));
    QStringList written;
    // isCategoryFileName keeps the two 神态 names, which differ only in case, and drops the .htm
    // file and the .exe. Both kept files land side by side, which needs a file system that tells
    // case apart.
    const FileResult r = expandCabinet(folder.path(QStringLiteral("late.cab")), folder.path(QStringLiteral("late")),
                                       Cabinet::isCategoryFileName, &written);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(written, (QStringList{QStringLiteral("神态.TXT"), QStringLiteral("神态.txt")}));
    QCOMPARE(listTree(folder.path(QStringLiteral("late"))),
             (QStringList{QStringLiteral("神态.TXT"), QStringLiteral("神态.txt")}));

    // Entries left out are still checked: damage in one of them fails the whole cabinet.
    QByteArray cab =
        CabWriter().add(QStringLiteral("x.htm"), QByteArray(100, 'h')).add(QStringLiteral("y.txt"), "y").bytes();
    // The byte changed lies in the first data block, where x.htm comes first. Because y.txt never
    // arrives, the filter does not skip the check.
    cab[CabWriter::firstDataOffset(cab) + 5] = 'Z';
    folder.write(QStringLiteral("bad.cab"), cab);
    QVERIFY(!expandCabinet(folder.path(QStringLiteral("bad.cab")), folder.path(QStringLiteral("late")),
                           Cabinet::isCategoryFileName)
                 .ok);
    QVERIFY(!folder.exists(QStringLiteral("late/y.txt")));
}

void TestCabinet::targetNotAFolder()
{
    TestFolder folder;
    // The target path is a regular file. Expansion refuses it with an error naming late and leaves
    // the file as it was.
    folder.write(QStringLiteral("late"), "a file named late");
    QVERIFY(CabWriter().add(QStringLiteral("a.txt"), "a").save(folder.path(QStringLiteral("late.cab"))));
    const QStringList before = listTree(folder.root());
    const FileResult r = expandCabinet(folder.path(QStringLiteral("late.cab")), folder.path(QStringLiteral("late")));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(QStringLiteral("late")), qPrintable(r.error));
    QCOMPARE(listTree(folder.root()), before);
    QCOMPARE(folder.read(QStringLiteral("late")), QByteArray("a file named late"));
}

void TestCabinet::createsMissingTarget()
{
    TestFolder folder;
    QVERIFY(CabWriter().add(QStringLiteral("a.txt"), "a").save(folder.path(QStringLiteral("late.cab"))));
    // The late folder does not exist beforehand and is made by the expansion.
    QVERIFY(expandCabinet(folder.path(QStringLiteral("late.cab")), folder.path(QStringLiteral("late"))).ok);
    QCOMPARE(folder.read(QStringLiteral("late/a.txt")), QByteArray("a"));
}

void TestCabinet::failedMoveRestoresOldFiles()
{
    // "c.txt" cannot replace the folder of that name; the files moved in before it are put back.
    TestFolder folder;
    folder.write(QStringLiteral("late/a.txt"), "old a");
    // A folder named c.txt makes the third replacement fail after a.txt and b.txt have already
    // moved in.
    folder.mkdir(QStringLiteral("late/c.txt"));
    folder.write(QStringLiteral("late/c.txt/inner"), "keep");
    QVERIFY(CabWriter()
                .add(QStringLiteral("a.txt"), "new a")
                .add(QStringLiteral("b.txt"), "new b")
                .add(QStringLiteral("c.txt"), "new c")
                .save(folder.path(QStringLiteral("late.cab"))));
    const QStringList before = listTree(folder.root());
    const FileResult r = expandCabinet(folder.path(QStringLiteral("late.cab")), folder.path(QStringLiteral("late")));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(QStringLiteral("c.txt")), qPrintable(r.error));
    // After the failure, b.txt is gone again, the old a.txt is back and the folder's inner file is
    // untouched.
    QCOMPARE(listTree(folder.root()), before);
    QCOMPARE(folder.read(QStringLiteral("late/a.txt")), QByteArray("old a"));
    QCOMPARE(folder.read(QStringLiteral("late/c.txt/inner")), QByteArray("keep"));
}

void TestCabinet::lastOfSameNameWins()
{
    TestFolder folder;
    // Folder parts are dropped, so one/x.txt and two\x.txt both land as x.txt and the later
    // entry's bytes win.
    QVERIFY(CabWriter()
                .add(QStringLiteral("one/x.txt"), "first")
                .add(QStringLiteral("y.txt"), "y")
                .add(QStringLiteral("two\\x.txt"), "second")
                .save(folder.path(QStringLiteral("late.cab"))));
    QStringList written;
    QVERIFY(
        expandCabinet(folder.path(QStringLiteral("late.cab")), folder.path(QStringLiteral("late")), {}, &written).ok);
    // x.txt is listed once, in the place of its last entry, which comes after y.txt.
    QCOMPARE(written, (QStringList{QStringLiteral("y.txt"), QStringLiteral("x.txt")}));
    QCOMPARE(folder.read(QStringLiteral("late/x.txt")), QByteArray("second"));
}

void TestCabinet::largeEntrySpanningBlocks()
{
    QByteArray big;
    // The GBK text totals 438,890 bytes: 30000 × 10 fixed bytes plus 138,890 digits. That spans
    // many cabinet data blocks, and 短.txt follows in the last of them.
    for (int i = 0; i < 30000; ++i) big += gbk(QStringLiteral("第%1条词条\r\n").arg(i));
    TestFolder folder;
    QVERIFY(CabWriter()
                .add(QStringLiteral("长.txt"), big)
                .add(QStringLiteral("短.txt"), "s")
                .save(folder.path(QStringLiteral("late.cab"))));
    QVERIFY(expandCabinet(folder.path(QStringLiteral("late.cab")), folder.path(QStringLiteral("late"))).ok);
    QCOMPARE(folder.read(QStringLiteral("late/长.txt")), big);
    QCOMPARE(folder.read(QStringLiteral("late/短.txt")), QByteArray("s"));
}

QTEST_GUILESS_MAIN(TestCabinet)
#include "test_cabinet.moc"
