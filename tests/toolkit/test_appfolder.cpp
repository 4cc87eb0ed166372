// The application folder is the executable's own, found from its path as bytes: a folder named in
// code page 936 bytes (as a Windows archive unpacks) is used as it is, and a folder that cannot be
// used is refused, never replaced by another ("/"). The executable is this test program, linked
// into folders of the test's own and started there with "--probe".
#include "support/testfolder.h"
#include "toolkit/appfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The copy in its folder: finds its folder and writes a file there through it.
int probe()
{
    QString why;
    const std::optional<AppFolder> folder = AppFolder::ofExecutable(&why);
    if (!folder) {
        std::printf("refused %s\n", why.toUtf8().constData());
        return 3;
    }
    QDir().mkpath(folder->path(QStringLiteral("late")));
    QFile marker(folder->path(QStringLiteral("late/探针.txt")));
    if (!marker.open(QIODevice::WriteOnly) || marker.write("here") != 4) return 4;
    marker.close();
    std::printf("ok\n");
    return 0;
}

// Places this test program at exe (a hard link, or a copy where linking fails).
bool placeProgram(const QByteArray& exe)
{
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    if (::link(self.constData(), exe.constData()) == 0) return true;
    return QFile::copy(QCoreApplication::applicationFilePath(), QFile::decodeName(exe))
           && ::chmod(exe.constData(), 0700) == 0;
}

QByteArray run(const QString& exe, int* code)
{
    QProcess p;
    p.start(exe, {QStringLiteral("--probe")});
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
        return "did not finish";
    }
    *code = p.exitCode();
    return p.readAllStandardOutput().trimmed();
}
} // namespace

class TestAppFolder : public QObject {
    Q_OBJECT
private slots:
    void folderNamedInCodePage936();
    void utf8Folder();
    void unusableFolderIsRefused_data();
    void unusableFolderIsRefused();
};

void TestAppFolder::folderNamedInCodePage936()
{
    TestFolder f;
    // 青禾 in code page 936 bytes: not UTF-8, so no QString names it.
    const QByteArray dir = QFile::encodeName(f.root()) + "/\xc7\xe0\xba\xcc";
    QVERIFY(::mkdir(dir.constData(), 0700) == 0);
    // QProcess cannot be handed these bytes either: it starts a link with a plain name, and the
    // executable the program finds is the link's target.
    const QByteArray exe = dir + "/qinghe";
    QVERIFY(placeProgram(exe));
    QVERIFY(::symlink("\xc7\xe0\xba\xcc/qinghe", (QFile::encodeName(f.root()) + "/start").constData()) == 0);
    const bool rootHadLate = QFileInfo::exists(QStringLiteral("/late"));

    int code = -1;
    const QByteArray said = run(f.path("start"), &code);
    QCOMPARE(said, QByteArray("ok"));
    QCOMPARE(code, 0);
    // The file is in the folder named by the bytes, nowhere else.
    struct stat st {};
    QVERIFY(::stat((dir + "/late/\xe6\x8e\xa2\xe9\x92\x88.txt").constData(), &st) == 0);
    QCOMPARE(qint64(st.st_size), qint64(4));
    QCOMPARE(QFileInfo::exists(QStringLiteral("/late")), rootHadLate);
    QVERIFY(!f.exists("late"));

    // Asked in this process, the folder is reached through a path Qt can name.
    QString why;
    const std::optional<AppFolder> folder = AppFolder::ofExecutablePath(exe, &why);
    QVERIFY2(folder, qPrintable(why));
    QVERIFY(QFileInfo(folder->path(QStringLiteral("late/探针.txt"))).isFile());
}

void TestAppFolder::utf8Folder()
{
    TestFolder f;
    f.mkdir("青禾写作");
    QString why;
    const std::optional<AppFolder> folder =
        AppFolder::ofExecutablePath(QFile::encodeName(f.path("青禾写作/qinghe")), &why);
    QVERIFY2(folder, qPrintable(why));
    QCOMPARE(folder->root(), f.path("青禾写作"));
}

void TestAppFolder::unusableFolderIsRefused_data()
{
    QTest::addColumn<QByteArray>("relativeExe");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder gone") << QByteArray("gone/qinghe") << "gone";
    QTest::newRow("not a folder") << QByteArray("file/qinghe") << "不是文件夹";
    QTest::newRow("no folder in the path") << QByteArray() << "不完整";
}

void TestAppFolder::unusableFolderIsRefused()
{
    QFETCH(QByteArray, relativeExe);
    QFETCH(QString, reason);
    TestFolder f;
    f.write("file", "x");
    const QByteArray exe =
        relativeExe.isEmpty() ? QByteArray("qinghe") : QFile::encodeName(f.root()) + '/' + relativeExe;
    QString why;
    QVERIFY(!AppFolder::ofExecutablePath(exe, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--probe") == 0) return probe();
    QCoreApplication app(argc, argv);
    TestAppFolder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_appfolder.moc"
