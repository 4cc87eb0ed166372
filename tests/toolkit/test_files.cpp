// The file steps user data goes through, on real folders: atomic writes of names of every length,
// the name check's limit, renames that never replace, and failures told with path and reason.
#include "support/testfolder.h"
#include "toolkit/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A name of n Chinese characters, three bytes each on disk.
QString chinese(int n) { return QString(n, QChar(0x5b57)); }

// Hidden and system entries are listed as well, sorted by name, so a temporary file left beside a
// saved file would show up in the comparison.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

// Each test works in a fresh TestFolder on the real file system, so links, FIFOs, permissions and
// the trash behave as they do for users.
class TestFiles : public QObject {
    Q_OBJECT
private slots:
    void longNamesGoToTheTrash();
    void writeNamesOfEveryLength_data();
    void writeNamesOfEveryLength();
    void nameLimitLeavesRoomForTheSave_data();
    void nameLimitLeavesRoomForTheSave();
    void nameRuleByUse_data();
    void nameRuleByUse();
    void newFileNeverTruncates();
    void failuresNamePathAndReason_data();
    void failuresNamePathAndReason();
    void readFailuresSayWhy_data();
    void readFailuresSayWhy();
    void renameNeverReplaces();
    void shortTemporaryNames_data();
    void shortTemporaryNames();
    void listingSaysWhatEachEntryIs();
    void resolvedPathsInsideAndOut_data();
    void resolvedPathsInsideAndOut();
    void renameByBytesNeverReplaces();
};

void TestFiles::writeNamesOfEveryLength_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("short") << QStringLiteral("章.txt");
    // kMaxNameBytes / 3 Chinese characters at three bytes each, plus ".txt", is the longest
    // chapter name that the name check lets through.
    QTest::newRow("longest the check allows") << chinese(kMaxNameBytes / 3) + QStringLiteral(".txt");
    // Made by another program: no room for ".XXXXXX" after it.
    QTest::newRow("83 characters") << chinese(83) + QStringLiteral(".txt");
    // 251 letters plus ".txt" is 255 bytes, the full length of a name.
    QTest::newRow("255 bytes") << QString(251, QLatin1Char('a')) + QStringLiteral(".txt");
}

void TestFiles::writeNamesOfEveryLength()
{
    QFETCH(QString, name);
    TestFolder f;
    // The file sits inside a subfolder with a Chinese name, so the folder part of the path is
    // encoded as well.
    f.mkdir(QStringLiteral("书"));
    const QString path = f.path(QStringLiteral("书/") + name);
    // A new file, then one that exists with permissions of its own.
    QVERIFY2(writeFileAtomically(path, "first"), qPrintable(writeFileAtomically(path, "first").error));
    QCOMPARE(f.read(QStringLiteral("书/") + name), QByteArray("first"));
    // Setting 0640 on the existing file checks that the second write keeps the permissions of the
    // file it replaces.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const FileResult second = writeFileAtomically(path, "second");
    QVERIFY2(second, qPrintable(second.error));
    QCOMPARE(f.read(QStringLiteral("书/") + name), QByteArray("second"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    // Nothing left beside it.
    QCOMPARE(entries(f.path(QStringLiteral("书"))), QStringList{name});
}

void TestFiles::nameLimitLeavesRoomForTheSave_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    // 81 characters take 243 bytes and are accepted, while 82 take 246 and are refused. Letters
    // are one byte each, so the cut falls between 244 and 245.
    QTest::newRow("81 characters") << chinese(81) << true;
    QTest::newRow("82 characters") << chinese(82) << false;
    QTest::newRow("83 characters") << chinese(83) << false;
    QTest::newRow("244 letters") << QString(244, QLatin1Char('a')) << true;
    QTest::newRow("245 letters") << QString(245, QLatin1Char('a')) << false;
}

void TestFiles::nameLimitLeavesRoomForTheSave()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    // checkEntryName returns a refusal message, or nothing when the name is accepted, so
    // "!refusal" means accepted.
    const auto refusal = checkEntryName(name);
    QCOMPARE(!refusal, accepted);
    if (refusal) {
        // The refusal says how long a name may be.
        QVERIFY2(refusal->contains(QString::number(kMaxNameBytes)), qPrintable(*refusal));
        // The refusal also gives the limit in Chinese characters, 81, alongside the byte count.
        QVERIFY2(refusal->contains(QStringLiteral("81个汉字")), qPrintable(*refusal));
        return;
    }
    // Whatever the check lets through can be a chapter file that saves.
    TestFolder f;
    const QString path = f.path(name + QStringLiteral(".txt"));
    // The second write replaces an existing file, which is the save that needs room beside the
    // name plus ".txt".
    QVERIFY(writeFileAtomically(path, "x"));
    QVERIFY(writeFileAtomically(path, "y"));
    QCOMPARE(f.read(name + QStringLiteral(".txt")), QByteArray("y"));
}

void TestFiles::nameRuleByUse_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("entry");
    QTest::addColumn<bool>("category");
    // Ordinary entries allow ".." inside or at the end of a name, while phrase categories refuse
    // it anywhere. Both refuse a leading dot, dots alone, a slash and a blank name.
    QTest::newRow("plain") << QStringLiteral("分类") << true << true;
    QTest::newRow("dots inside") << QStringLiteral("甲..乙") << true << false;
    QTest::newRow("dots at the end") << QStringLiteral("甲..") << true << false;
    QTest::newRow("one dot inside") << QStringLiteral("甲.乙") << true << true;
    QTest::newRow("leading dot") << QStringLiteral(".甲") << false << false;
    QTest::newRow("only dots") << QStringLiteral("..") << false << false;
    QTest::newRow("slash") << QStringLiteral("甲/乙") << false << false;
    QTest::newRow("blank") << QStringLiteral("  ") << false << false;
}

void TestFiles::nameRuleByUse()
{
    QFETCH(QString, name);
    QFETCH(bool, entry);
    QFETCH(bool, category);
    QCOMPARE(!checkEntryName(name), entry);
    QCOMPARE(!checkEntryName(name, NameUse::PhraseCategory), category);
    if (entry && !category)
        QCOMPARE(*checkEntryName(name, NameUse::PhraseCategory), QStringLiteral("名称不能包含“..”"));
}

void TestFiles::newFileNeverTruncates()
{
    TestFolder f;
    const QString path = f.path(QStringLiteral("分类.txt"));
    // existed starts as true so the test can see createNewFile clear it.
    bool existed = true;
    QVERIFY(createNewFile(path, &existed));
    QVERIFY(!existed);
    QCOMPARE(f.read(QStringLiteral("分类.txt")), QByteArray());
    QVERIFY(writeFileAtomically(path, "词条"));
    // On an existing file, createNewFile fails, sets existed, and leaves the content written
    // before untouched.
    const FileResult again = createNewFile(path, &existed);
    QVERIFY(!again);
    QVERIFY(existed);
    QCOMPARE(f.read(QStringLiteral("分类.txt")), QByteArray("词条"));
    const FileResult missing = createNewFile(f.path(QStringLiteral("无/分类.txt")), &existed);
    QVERIFY(!missing);
    QVERIFY(!existed);
    // When the folder is missing, existed stays false and the error says the folder cannot be
    // found.
    QVERIFY2(missing.error.contains(QStringLiteral("找不到文件夹")), qPrintable(missing.error));
}

void TestFiles::failuresNamePathAndReason_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("named");
    // The third column names the part of the path the error must point at. That is the folder at
    // fault, here the file "late" used as a folder, and not the file being written.
    QTest::newRow("folder is a file") << "late/a.txt"
                                      << "是一个文件，不是文件夹"
                                      << "late";
    // Only the first missing folder, "gone", is named, not 卷 beneath it.
    QTest::newRow("folder missing") << "gone/卷/a.txt"
                                    << "找不到文件夹"
                                    << "gone";
    // Writing over a folder fails with a message saying the target is a folder.
    QTest::newRow("target is a folder") << "dir"
                                        << "是一个文件夹"
                                        << "dir";
    // Names too long for a temporary suffix must fail with the same reasons and name the same
    // folder.
    const QString longName = chinese(83) + QStringLiteral(".txt");
    QTest::newRow("long name, folder is a file") << "late/" + longName << "是一个文件，不是文件夹"
                                                 << "late";
    QTest::newRow("long name, folder missing") << "gone/" + longName << "找不到文件夹"
                                               << "gone";
}

void TestFiles::failuresNamePathAndReason()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QFETCH(QString, named);
    TestFolder f;
    // "late" is a file and "dir" is a folder, giving each row an obstacle of its own.
    f.write(QStringLiteral("late"), "not a folder");
    f.mkdir(QStringLiteral("dir"));
    // The listing taken before the write must be identical afterwards, so a failed write leaves no
    // temporary file behind.
    const QStringList before = entries(f.root());
    const FileResult written = writeFileAtomically(f.path(target), "text");
    QVERIFY(!written);
    QVERIFY2(written.error.contains(reason), qPrintable(written.error));
    // The path in the message uses native separators.
    QVERIFY2(written.error.contains(QDir::toNativeSeparators(f.path(named))), qPrintable(written.error));
    QCOMPARE(entries(f.root()), before);
    QCOMPARE(f.read(QStringLiteral("late")), QByteArray("not a folder"));

    // The same reasons for a delete, in Chinese with the path.
    const FileResult removed = removeToTrash(f.path(QStringLiteral("late/x.txt")));
    // Deleting below a file that stands in for a folder must fail and name the path that was asked
    // for.
    QVERIFY(!removed);
    QVERIFY2(removed.error.contains(QDir::toNativeSeparators(f.path(QStringLiteral("late/x.txt")))),
             qPrintable(removed.error));
}

// The longest names a chapter or folder may have: Qt's trash would look for a free name for ever
// (its ".trashinfo" file's name does not fit); they reach the trash whole under a shorter name.
void TestFiles::longNamesGoToTheTrash()
{
    TestFolder f;
    // 78 很 plus four more characters and ".txt" come to 250 bytes, over the 245 checked on the
    // next line.
    const QString chapter = QStringLiteral("书/") + QString(78, QChar(0x5F88)) + QStringLiteral("长的名字.txt");
    // The folder name is 81 characters, 243 bytes, and the folder holds one file.
    const QString folder = QStringLiteral("书/") + QString(80, QChar(0x5377)) + QStringLiteral("卷");
    QVERIFY(QFile::encodeName(QFileInfo(chapter).fileName()).size() > 245);
    f.write(chapter, "第一章的字");
    f.write(folder + QStringLiteral("/a.txt"), "卷里的字");
    // A third file, 66 characters plus an ellipsis, must still hold its own text after both
    // removals.
    f.write(QStringLiteral("书/") + QString(66, QChar(0x5F88)) + QStringLiteral("….txt"), "同名的另一章");
    QVERIFY(removeToTrash(f.path(chapter)));
    QVERIFY(removeToTrash(f.path(folder)));
    QVERIFY(!QFileInfo::exists(f.path(chapter)));
    QVERIFY(!QFileInfo::exists(f.path(folder)));
    QCOMPARE(f.read(QStringLiteral("书/") + QString(66, QChar(0x5F88)) + QStringLiteral("….txt")),
             QByteArray("同名的另一章"));
    // Every file under the trash's files folder is read back. Cutting the root plus its slash
    // gives the relative path f.read expects.
    QStringList bytes;
    QDirIterator it(f.trashFiles(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) bytes << QString::fromUtf8(f.read(it.next().mid(f.root().size() + 1)));
    bytes.sort();
    // Exactly the removed chapter and the file inside the removed folder must be found in the
    // trash, whatever names they were given there.
    QCOMPARE(bytes, (QStringList{QStringLiteral("卷里的字"), QStringLiteral("第一章的字")}));
}

void TestFiles::readFailuresSayWhy_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "dir/none.txt"
                                  << "找不到这个文件或文件夹";
    QTest::newRow("folder missing") << "gone/a.txt"
                                    << "找不到文件夹";
    QTest::newRow("folder is a file") << "late/a.txt"
                                      << "是一个文件，不是文件夹";
    QTest::newRow("a folder") << "dir"
                              << "是一个文件夹";
}

void TestFiles::readFailuresSayWhy()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    TestFolder f;
    f.write(QStringLiteral("late"), "not a folder");
    f.mkdir(QStringLiteral("dir"));
    QString error;
    // readWholeFile returns a false value on failure and puts the reason in error.
    QVERIFY(!readWholeFile(f.path(target), &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestFiles::renameNeverReplaces()
{
    TestFolder f;
    f.write(QStringLiteral("a.txt"), "a");
    f.write(QStringLiteral("b.txt"), "b");
    f.mkdir(QStringLiteral("甲"));
    f.mkdir(QStringLiteral("乙"));
    // A file pair and a folder pair are both tried, and each destination already exists.
    for (const auto& [from, to] : {std::pair{"a.txt", "b.txt"}, std::pair{"甲", "乙"}}) {
        const FileResult renamed =
            renameWithoutReplacing(f.path(QString::fromUtf8(from)), f.path(QString::fromUtf8(to)));
        QVERIFY(!renamed);
        // The refusal says the destination already exists, and neither side is changed, as the
        // next two checks confirm.
        QVERIFY2(renamed.error.contains(QStringLiteral("已经存在")), qPrintable(renamed.error));
    }
    QCOMPARE(f.read(QStringLiteral("a.txt")), QByteArray("a"));
    QCOMPARE(f.read(QStringLiteral("b.txt")), QByteArray("b"));
    QVERIFY(renameWithoutReplacing(f.path(QStringLiteral("a.txt")), f.path(QStringLiteral("c.txt"))));
    QCOMPARE(f.read(QStringLiteral("c.txt")), QByteArray("a"));
    // a.txt has already become c.txt, so this rename has no source and must report that it cannot
    // be found.
    const FileResult missing = renameWithoutReplacing(f.path(QStringLiteral("a.txt")), f.path(QStringLiteral("d.txt")));
    QVERIFY(!missing);
    QVERIFY2(missing.error.contains(QStringLiteral("找不到")), qPrintable(missing.error));
}

void TestFiles::shortTemporaryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    // A name counts as temporary only with the prefix followed by six ASCII letters or digits.
    // Five characters, a dot or a Chinese character all fail.
    QTest::newRow("ours") << kShortTemporaryPrefix + QStringLiteral("aB3xY9") << true;
    QTest::newRow("too short") << kShortTemporaryPrefix + QStringLiteral("aB3xY") << false;
    QTest::newRow("not letters") << kShortTemporaryPrefix + QStringLiteral("aB3x.9") << false;
    QTest::newRow("chinese") << kShortTemporaryPrefix + QStringLiteral("aB3x字9") << false;
    // A chapter that only looks like a temporary name lacks the prefix and must never be taken for
    // one.
    QTest::newRow("a chapter") << QStringLiteral("qinghe-aB3xY9") << false;
}

void TestFiles::shortTemporaryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(isShortTemporaryName(name), temporary);
}

void TestFiles::listingSaysWhatEachEntryIs()
{
    TestFolder f;
    f.write(QStringLiteral("书/章.txt"), "x");
    f.mkdir(QStringLiteral("书/卷"));
    const QByteArray book = QFile::encodeName(f.path(QStringLiteral("书")));
    // The folder holds a FIFO, links to a folder and to a file, a link to nothing, and a folder
    // named in code page 936 bytes.
    QCOMPARE(::mkfifo((book + "/管道").constData(), 0600), 0);
    QCOMPARE(::symlink("卷", (book + "/链卷").constData()), 0);
    QCOMPARE(::symlink("章.txt", (book + "/链章").constData()), 0);
    QCOMPARE(::symlink("无", (book + "/断").constData()), 0);
    // A name in code page 936 bytes (青禾) comes back as the same bytes.
    QCOMPARE(::mkdir((book + "/\xc7\xe0\xba\xcc").constData(), 0700), 0);

    QStringList listed;
    for (const FolderEntry& e : listFolder(book)) {
        // Names come back as raw bytes, so the code page 936 name is compared byte for byte and
        // given a placeholder for sorting.
        const QString name = e.name == "\xc7\xe0\xba\xcc" ? QStringLiteral("<936>") : QString::fromUtf8(e.name);
        listed << name + (e.isFolder ? QStringLiteral(" folder") : QString())
                      + (e.isLink ? QStringLiteral(" link") : QString());
    }
    listed.sort();
    // Only a link that reaches a folder counts as a folder. The FIFO is neither folder nor link,
    // and the broken link is just a link.
    QCOMPARE(listed,
             QStringList({"<936> folder", "卷 folder", "断 link", "章.txt", "管道", "链卷 folder link", "链章 link"}));
    // Listing a file or a missing path gives an empty list rather than an error.
    QVERIFY(listFolder(book + "/章.txt").empty());
    QVERIFY(listFolder(book + "/不在").empty());

    // A folder reached by a link is the same folder.
    QVERIFY(folderIdentity(book + "/卷"));
    // folderIdentity follows links, so the linked folder and the folder itself must give the same
    // identity.
    QCOMPARE(folderIdentity(book + "/链卷"), folderIdentity(book + "/卷"));
    QVERIFY(!folderIdentity(book + "/章.txt"));
    // A file and a link to nothing have no folder identity.
    QVERIFY(!folderIdentity(book + "/断"));
}

void TestFiles::resolvedPathsInsideAndOut_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<bool>("resolves");
    QTest::addColumn<bool>("inside");
    // The link sits in 根/在, so ".." reaches 根 itself, which counts as inside, while "../.."
    // reaches the test folder above it.
    QTest::newRow("a folder inside") << QByteArray("卷") << true << true;
    QTest::newRow("up to the folder itself") << QByteArray("..") << true << true;
    QTest::newRow("out of it") << QByteArray("../..") << true << false;
    QTest::newRow("a device") << QByteArray("/dev/zero") << true << false;
    // 根外 starts with the same character as 根, so isWithin must compare whole path components
    // rather than a text prefix.
    QTest::newRow("a sibling that shares the name's start") << QByteArray("../../根外") << true << false;
    // A link to nothing resolves to an empty path, and an empty path is never inside.
    QTest::newRow("nowhere") << QByteArray("无") << false << false;
}

void TestFiles::resolvedPathsInsideAndOut()
{
    QFETCH(QByteArray, link);
    QFETCH(bool, resolves);
    QFETCH(bool, inside);
    TestFolder f;
    f.mkdir(QStringLiteral("根/在/卷"));
    f.mkdir(QStringLiteral("根外"));
    const QByteArray root = QFile::encodeName(f.path(QStringLiteral("根")));
    const QByteArray at = root + "/在/链";
    QCOMPARE(::symlink(link.constData(), at.constData()), 0);
    const QByteArray resolved = resolvedPath(at);
    QCOMPARE(!resolved.isEmpty(), resolves);
    // The root is resolved as well, so both sides are compared in the same resolved form.
    QCOMPARE(isWithin(resolved, resolvedPath(root)), inside);
}

void TestFiles::renameByBytesNeverReplaces()
{
    TestFolder f;
    f.write(QStringLiteral("青禾"), "taken");
    const QByteArray folder = QFile::encodeName(f.root());
    // Both names are raw code page 936 bytes, created with fopen so that no text conversion
    // happens.
    const QByteArray gbkName = folder + "/\xc7\xe0\xba\xcc";
    const QByteArray other = folder + "/\xb5\xda\xd2\xbb";
    for (const QByteArray& p : {gbkName, other}) {
        FILE* c = std::fopen(p.constData(), "w");
        QVERIFY(c);
        std::fclose(c);
    }
    // The function returns the errno value: EEXIST when the target exists, 0 on success and ENOENT
    // when the source is gone.
    QCOMPARE(renameBytesWithoutReplacing(gbkName, folder + "/青禾"), EEXIST);
    QCOMPARE(f.read(QStringLiteral("青禾")), QByteArray("taken"));
    QCOMPARE(renameBytesWithoutReplacing(other, folder + "/第一"), 0);
    QVERIFY(f.exists(QStringLiteral("第一")));
    // other was already moved to 第一, so a second rename finds no source.
    QCOMPARE(renameBytesWithoutReplacing(other, folder + "/又"), ENOENT);
    // errorReason turns an errno into the Chinese reason used in the messages, here "this file or
    // folder cannot be found".
    QCOMPARE(errorReason(ENOENT), QStringLiteral("找不到这个文件或文件夹"));
}

QTEST_MAIN(TestFiles)
#include "test_files.moc"
