// The program on folders as authors bring them: a chapter named in "最后打开" that is a FIFO, a
// link to a device or a huge file; a chapter reached through a link out of the program's folder.
// None may block the start, read without end, or create anything outside the test's folder.
#include "editor/manuscript.h"
#include "phrases/phraseeditor.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/foldertree.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"
#include "toolkit/codec.h"
#include "toolkit/files.h"

#include <QApplication>
#include <QDirIterator>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray bytes(const TestFolder& f, const QString& relative) { return QFile::encodeName(f.path(relative)); }

// How many times the question about code page 936 names was put.
qsizetype renameQuestions(const ScriptedPrompts& prompts)
{
    return std::count_if(prompts.asked.cbegin(), prompts.asked.cend(), [](const ScriptedPrompts::Asked& a) {
        return a.kind == QLatin1String("choose") && a.text.contains(QStringLiteral("GBK"));
    });
}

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
    void chapterLinkOutOfTheFolderIsNotListed_data();
    void chapterLinkOutOfTheFolderIsNotListed();
    void startWithCodePage936Names_data();
    void startWithCodePage936Names();
    void keptNamesAreAskedOnce();
    void categoryThatIsNoFile_data();
    void categoryThatIsNoFile();
};

void TestWild::lastOpenedThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fifo") << "fifo"
                          << "不是普通文件";
    QTest::newRow("link to a fifo") << "fifo link"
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
    if (kind == "fifo link") {
        QVERIFY(::mkfifo(bytes(f, "Book/书/管道").constData(), 0600) == 0);
        QVERIFY(::symlink("管道", chapter.constData()) == 0);
    }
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
    std::unique_ptr<MainWindow> w;
    WindowDriver::start(w, f.app(), prompts);
    // The start went on: the window is up with the chapter selected, nothing opened in the box.
    QVERIFY(w->isVisible());
    const QTreeWidgetItem* selected = WindowDriver::tree(*w)->currentItem();
    QCOMPARE(selected ? selected->text(0) : QString(), QStringLiteral("章"));
    QVERIFY(WindowDriver::text1(*w)->toPlainText().isEmpty());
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
    QCOMPARE(WindowDriver::text1(*w)->toPlainText(), QStringLiteral("one"));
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

void TestWild::chapterLinkOutOfTheFolderIsNotListed_data()
{
    QTest::addColumn<bool>("device");
    QTest::newRow("chapter elsewhere") << false;
    QTest::newRow("device") << true;
}

void TestWild::chapterLinkOutOfTheFolderIsNotListed()
{
    QFETCH(bool, device);
    TestFolder f;
    TestFolder outside;
    outside.write("章.txt", "outside");
    const QStringList before = folderListing(outside.root());
    f.write("late/比喻.txt", "");
    f.write("Data/资料.txt", "borrowed\r\n");
    f.mkdir("Book/书");
    const QByteArray target = device ? QByteArray("/dev/zero") : bytes(outside, "章.txt");
    QVERIFY(::symlink(target.constData(), bytes(f, "Book/书/外.txt").constData()) == 0);
    // A link into another shelf stays the author's own.
    QVERIFY(::symlink("../../Data/资料.txt", bytes(f, "Book/书/借.txt").constData()) == 0);
    lastOpened(f, QStringLiteral("书\\外"));

    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> w;
    WindowDriver::start(w, f.app(), prompts);
    QVERIFY(w->isVisible());
    QVERIFY(!WindowDriver::node(*w, QStringLiteral("书\\外")));
    QVERIFY(WindowDriver::text1(*w)->toPlainText().isEmpty());
    QVERIFY(w->findChild<Manuscript*>()->path().isEmpty());
    QCOMPARE(prompts.messages().size(), 0);

    // The author opens the borrowed chapter and writes in it as usual.
    WindowDriver::click(*w, QStringLiteral("书\\借"));
    QCOMPARE(WindowDriver::text1(*w)->toPlainText(), QStringLiteral("borrowed"));
    QVERIFY(WindowDriver::showFocused(*w));
    WindowDriver::typeAtEnd(*w, QStringLiteral("的字"));
    QTest::keyClick(w->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(Codec::decode(f.read("Data/资料.txt")).text, QStringLiteral("borrowed的字\r\n"));
    QVERIFY(QFileInfo(f.path("Book/书/借.txt")).isSymLink());
    QCOMPARE(folderListing(outside.root()), before);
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
    // The rename is the first button; keeping the names is the default.
    if (yes) prompts.choiceAnswers = {0};
    std::unique_ptr<MainWindow> w;
    WindowDriver::start(w, f.app(), prompts);
    QCOMPARE(renameQuestions(prompts), 1);
    QVERIFY(WindowDriver::node(*w, QStringLiteral("青禾\\第一章")));
    if (yes) {
        // Renamed, scanned again, and the chapter last opened is open.
        QCOMPARE(WindowDriver::text1(*w)->toPlainText(), QStringLiteral("春眠"));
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

void TestWild::keptNamesAreAskedOnce()
{
    TestFolder f;
    f.write("late/比喻.txt", "");
    f.mkdir("Book");
    f.mkdir("Data");
    // 青禾 as unzipped from a Windows archive.
    const QByteArray book = bytes(f, "Book") + "/\xc7\xe0\xba\xcc";
    QVERIFY(::mkdir(book.constData(), 0700) == 0);

    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> w;
    WindowDriver::start(w, f.app(), prompts);
    QCOMPARE(renameQuestions(prompts), 1);

    // The author looks at another shelf and comes back: the answer stands for the rest of the run.
    QTabBar* tabs = WindowDriver::tabs(*w);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(tabs->currentIndex(), 1);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(WindowDriver::node(*w, QStringLiteral("青禾")));
    QCOMPARE(renameQuestions(prompts), 1);

    // A name that was not among those kept is news: the author is asked again.
    QVERIFY(::mkdir((bytes(f, "Book") + "/\xb5\xda\xd2\xbb").constData(), 0700) == 0); // 第一
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QCOMPARE(renameQuestions(prompts), 2);
    struct stat st {};
    QVERIFY(::stat(book.constData(), &st) == 0); // still under its old name

    // A new run remembers what the author kept.
    w.reset();
    WindowDriver::start(w, f.app(), prompts);
    QCOMPARE(renameQuestions(prompts), 2);
}

void TestWild::categoryThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a fifo") << "fifo link";
    QTest::newRow("link to a device") << "zero";
    QTest::newRow("65 MB") << "big";
}

void TestWild::categoryThatIsNoFile()
{
    QFETCH(QString, kind);
    TestFolder f;
    f.write("late/比喻.txt", gbk(QStringLiteral("月光像水一样\r\n")));
    f.write("Book/书/一.txt", "one");
    const QByteArray category = bytes(f, "late/坏.txt");
    if (kind == "fifo link") {
        QVERIFY(::mkfifo(bytes(f, "管道").constData(), 0600) == 0);
        QVERIFY(::symlink("../管道", category.constData()) == 0);
    }
    if (kind == "zero") QVERIFY(::symlink("/dev/zero", category.constData()) == 0);
    if (kind == "big") {
        // Sparse: 65 MB on paper, nothing on disk.
        const int fd = ::open(category.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        QVERIFY(::ftruncate(fd, 65LL * 1024 * 1024) == 0);
        ::close(fd);
    }
    const QStringList before = listingBesidesStatistics(f.root());

    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> w;
    WindowDriver::start(w, f.app(), prompts);
    QVERIFY(WindowDriver::showFocused(*w));
    // F7 opens the phrase editor, which reads every category: the unreadable one holds nothing,
    // the others are there as always.
    QStringList seen;
    QTimer::singleShot(0, w.get(), [&] {
        auto* e = qobject_cast<PhraseEditor*>(QApplication::activeModalWidget());
        QVERIFY(e);
        for (int i = 0; i < e->file1()->count(); ++i) {
            QListWidgetItem* item = e->file1()->item(i);
            QTest::mouseClick(e->file1()->viewport(), Qt::LeftButton, {}, e->file1()->visualItemRect(item).center());
            seen << item->text() + QLatin1Char('=') + QString::number(e->entryCount());
        }
        e->close();
    });
    QTest::keyClick(WindowDriver::text1(*w), Qt::Key_F7);
    QCOMPARE(seen, QStringList({QStringLiteral("比喻.txt=1"), QStringLiteral("坏.txt=0")}));
    QCOMPARE(listingBesidesStatistics(f.root()), before);
}

QTEST_MAIN(TestWild)
#include "test_wild.moc"
