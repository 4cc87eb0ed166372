// What the status bar says after a failed save, from the error the write really got: the system's
// error number, Qt's error for the file, a folder on the way that is gone; and what real failing
// writes are taken for.
#include "editor/savestate.h"
#include "support/testfolder.h"
#include "toolkit/files.h"

#include <QApplication>
#include <QTest>

#include <cerrno>
#include <unistd.h>

// Each slot is run by QTEST_MAIN below; noteFromTheError takes its rows from
// noteFromTheError_data.
class TestSaveState : public QObject {
    Q_OBJECT
private slots:
    void noteFromTheError_data();
    void noteFromTheError();
    void realWritesAreTakenForWhatTheyAre();
};

// Each row gives the system's error number, Qt's file error and whether the folder on the way is
// missing, and the note expected from them. The rows fall into four notes: disk full, read-only,
// folder gone and a reason of its own.
void TestSaveState::noteFromTheError_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<int>("qtError");
    QTest::addColumn<bool>("folderMissing");
    QTest::addColumn<QString>("note");
    // Rows that give a real errno pass NoError for Qt, so only the errno decides them.
    const int none = QFileDevice::NoError;
    QTest::newRow("no space") << ENOSPC << none << false << "未保存：磁盘已满";
    QTest::newRow("quota") << EDQUOT << none << false << "未保存：磁盘已满";
    // With errno 0, Qt's ResourceError alone still counts as a full disk.
    QTest::newRow("Qt's full disk, no errno") << 0 << int(QFileDevice::ResourceError) << false << "未保存：磁盘已满";
    QTest::newRow("read-only file system") << EROFS << none << false << "未保存：只读，不能写入";
    QTest::newRow("folder without write permission") << EACCES << none << false << "未保存：只读，不能写入";
    QTest::newRow("not permitted") << EPERM << none << false << "未保存：只读，不能写入";
    QTest::newRow("Qt's permissions, no errno")
        << 0 << int(QFileDevice::PermissionsError) << false << "未保存：只读，不能写入";
    QTest::newRow("folder gone") << ENOENT << none << true << "未保存：文件夹不见了";
    QTest::newRow("a file where the folder was") << ENOTDIR << none << true << "未保存：文件夹不见了";
    QTest::newRow("folder gone, Qt's open error") << 0 << int(QFileDevice::OpenError) << true << "未保存：文件夹不见了";
    // Anything else keeps its own reason.
    QTest::newRow("disk error") << EIO << none << false << "未保存：磁盘读写出错";
    // EIO with ResourceError still gives the disk-error note, not the full-disk one, so a nonzero
    // errno is looked at before Qt's error.
    QTest::newRow("errno beats Qt's guess")
        << EIO << int(QFileDevice::ResourceError) << false << "未保存：磁盘读写出错";
}

void TestSaveState::noteFromTheError()
{
    QFETCH(int, err);
    QFETCH(int, qtError);
    QFETCH(bool, folderMissing);
    QFETCH(QString, note);
    // errorReason(err) is passed along with the trouble. The EIO rows show that a trouble outside
    // the three named kinds keeps that errno's own reason in the note.
    const WriteTrouble trouble = writeTroubleOf(err, QFileDevice::FileError(qtError), folderMissing);
    QCOMPARE(unsavedNote(trouble, errorReason(err)), note);
}

void TestSaveState::realWritesAreTakenForWhatTheyAre()
{
    TestFolder f;
    // Only 书/卷 is made, so 书/没了 below is a folder that does not exist.
    f.mkdir(QStringLiteral("书/卷"));
    const FileResult gone = writeFileAtomically(f.path(QStringLiteral("书/没了/章.txt")), "字");
    QVERIFY(!gone);
    QCOMPARE(gone.trouble, WriteTrouble::FolderGone);
    // A plain file stands where a folder is needed, so the path through it fails as a folder that
    // is gone, not as some other error.
    f.write(QStringLiteral("书/文件"), "不是文件夹");
    const FileResult notFolder = writeFileAtomically(f.path(QStringLiteral("书/文件/章.txt")), "字");
    QCOMPARE(notFolder.trouble, WriteTrouble::FolderGone);
    // This first write succeeds, so 章.txt exists and the read-only attempt below is an overwrite.
    QVERIFY(writeFileAtomically(f.path(QStringLiteral("书/卷/章.txt")), "字"));
    // Permission bits stop everybody but root.
    if (geteuid() == 0) return;
    // Without the write bit the owner can still list and enter 卷 but cannot create files in it,
    // which an atomic write needs.
    QVERIFY(QFile::setPermissions(f.path(QStringLiteral("书/卷")), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const FileResult readOnly = writeFileAtomically(f.path(QStringLiteral("书/卷/章.txt")), "新的字");
    // Write permission is restored before the checks, so the folder is writable again even when a
    // failing check returns early.
    QFile::setPermissions(f.path(QStringLiteral("书/卷")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!readOnly);
    QCOMPARE(readOnly.trouble, WriteTrouble::ReadOnly);
}

QTEST_MAIN(TestSaveState)
#include "test_savestate.moc"
