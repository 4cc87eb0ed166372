// The program on folders as authors bring them: a chapter named in "最后打开" that is a FIFO, a
// link to a device or a huge file; a chapter reached through a link out of the program's folder.
// None may block the start, read without end, or create anything outside the test's folder.
#include "editor/manuscript.h"
#include "settings/config.h"
#include "shell/fmwt.h"
#include "support/foldertree.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"
#include "toolkit/files.h"

#include <QDirIterator>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray bytes(const TestFolder& f, const QString& relative) { return QFile::encodeName(f.path(relative)); }

void lastOpened(const TestFolder& f, const QString& fullPath)
{
    Config(f.app()).WriteConfig(QStringLiteral("最后打开"), fullPath);
}

// Everything in the folder but the statistics database, which the program makes at start.
QStringList listingBesidesStatistics(const QString& root)
{
    QStringList out = folderListing(root);
    out.removeIf([](const QString& entry) {
        return QFileInfo(entry.left(entry.lastIndexOf(QLatin1Char(' '))))
            .fileName()
            .startsWith(QLatin1String("stats.db"));
    });
    return out;
}
} // namespace

class TestWild : public QObject {
    Q_OBJECT
private slots:
    void lastOpenedThatIsNoFile_data();
    void lastOpenedThatIsNoFile();
    void missingChapterOutsideIsNotCreated();
    void startWithCodePage936Names_data();
    void startWithCodePage936Names();
};

void TestWild::lastOpenedThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fifo") << "fifo"
                          << "不是普通文件";
    QTest::newRow("device link") << "zero"
                                 << "不是普通文件";
    QTest::newRow("65 MB") << "big"
                           << "65 MB";
}

void TestWild::lastOpenedThatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestFolder f;
    f.write("late/比喻.txt", "");
    f.write("Book/书/一.txt", "one");
    const QByteArray chapter = bytes(f, "Book/书/章.txt");
    if (kind == "fifo") QVERIFY(::mkfifo(chapter.constData(), 0600) == 0);
    if (kind == "zero") QVERIFY(::symlink("/dev/zero", chapter.constData()) == 0);
    if (kind == "big") {
        // Sparse: 65 MB on paper, nothing on disk.
        const int fd = ::open(chapter.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        QVERIFY(::ftruncate(fd, 65LL * 1024 * 1024) == 0);
        ::close(fd);
    }
    lastOpened(f, QStringLiteral("书\\章"));
    const QStringList before = listingBesidesStatistics(f.root());

    ScriptedPrompts prompts;
    std::unique_ptr<Fmwt> w;
    WindowDriver::start(w, f.app(), prompts);
    // The start went on: the window is up with the chapter selected, nothing opened in the box.
    QVERIFY(w->isVisible());
    QCOMPARE(w->tv()->currentItem() ? w->tv()->currentItem()->text(0) : QString(), QStringLiteral("章"));
    QVERIFY(w->text1()->toPlainText().isEmpty());
    QVERIFY(w->findChild<Manuscript*>()->path().isEmpty());
    const auto told = prompts.messages();
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0].icon, MsgIcon::Critical);
    QVERIFY2(told[0].text.contains(f.path("Book/书/章.txt")) && told[0].text.contains(reason),
             qPrintable(told[0].text));
    // The FIFO is still a FIFO, the link still a link: nothing made, nothing replaced.
    QCOMPARE(listingBesidesStatistics(f.root()), before);

    // The author clicks another chapter and writes on as usual.
    WindowDriver::click(*w, QStringLiteral("书\\一"));
    QCOMPARE(w->text1()->toPlainText(), QStringLiteral("one"));
}

void TestWild::missingChapterOutsideIsNotCreated()
{
    TestFolder f;
    TestFolder outside;
    outside.mkdir("外书");
    const QStringList before = folderListing(outside.root());
    f.mkdir("Book/书");
    QVERIFY(::symlink(bytes(outside, "外书").constData(), bytes(f, "Book/书/外").constData()) == 0);

    QPlainTextEdit edit;
    QTimer timer;
    ScriptedPrompts prompts;
    Manuscript m{&edit, &timer, prompts, f.app(), nullptr};
    edit.setPlainText(QStringLiteral("写着的字"));
    QVERIFY(!m.openChapter(f.path("Book/书/外/章.txt")));
    QCOMPARE(folderListing(outside.root()), before);
    QCOMPARE(edit.toPlainText(), QStringLiteral("写着的字"));
    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY2(prompts.messages()[0].text.contains(QStringLiteral("没有新建")), qPrintable(prompts.messages()[0].text));

    // Inside the program's folder a missing chapter is still made empty.
    QVERIFY(m.openChapter(f.path("Book/书/新.txt")));
    QVERIFY(f.exists("Book/书/新.txt"));
}

void TestWild::startWithCodePage936Names_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("rename") << true;
    QTest::newRow("leave") << false;
}

void TestWild::startWithCodePage936Names()
{
    QFETCH(bool, yes);
    TestFolder f;
    f.write("late/比喻.txt", "");
    f.mkdir("Book");
    // 青禾 / 第一章.txt as unzipped from a Windows archive, last opened before the move.
    const QByteArray book = bytes(f, "Book") + "/\xc7\xe0\xba\xcc";
    QVERIFY(::mkdir(book.constData(), 0700) == 0);
    const QByteArray chapter = book + "/\xb5\xda\xd2\xbb\xd5\xc2.txt";
    FILE* c = std::fopen(chapter.constData(), "w");
    QVERIFY(c);
    std::fputs("\xb4\xba\xc3\xdf", c); // 春眠
    std::fclose(c);
    lastOpened(f, QStringLiteral("青禾\\第一章"));

    ScriptedPrompts prompts;
    prompts.askAnswers = {yes};
    std::unique_ptr<Fmwt> w;
    WindowDriver::start(w, f.app(), prompts);
    QCOMPARE(prompts.questions().size(), 1);
    QVERIFY(WindowDriver::node(*w, QStringLiteral("青禾\\第一章")));
    if (yes) {
        // Renamed, scanned again, and the chapter last opened is open.
        QCOMPARE(w->text1()->toPlainText(), QStringLiteral("春眠"));
        QCOMPARE(w->findChild<Manuscript*>()->path(), f.path("Book/青禾/第一章.txt"));
        QCOMPARE(prompts.messages().size(), 0);
        return;
    }
    // Shown, not opened: opening would have made an empty UTF-8 file beside the real one.
    QVERIFY(w->findChild<Manuscript*>()->path().isEmpty());
    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY(prompts.messages()[0].text.contains(QStringLiteral("GBK")));
    WindowDriver::click(*w, QStringLiteral("青禾\\第一章"));
    QCOMPARE(prompts.messages().size(), 2);
    QVERIFY(!f.exists("Book/青禾"));
    struct stat st {};
    QVERIFY(::stat(chapter.constData(), &st) == 0);
    QCOMPARE(qint64(st.st_size), qint64(4));
}

QTEST_MAIN(TestWild)
#include "test_wild.moc"
