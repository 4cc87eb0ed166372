// The main window on a disk that fails under it: full, read-only, a chapter that cannot be written,
// the open chapter's folder taken away by another program. Each case checks the bytes on disk:
// the old chapter stays whole, the text stays in the box, the author is told, and the next tick
// after the fault is gone saves everything. Full and read-only disks are real tmpfs and bind
// mounts in a mount namespace of the test's own; without the right to mount those cases skip.
#include "editor/manuscript.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/scratchmount.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"
#include "toolkit/codec.h"
#include "toolkit/contrast.h"
#include "works/node.h"
#include "works/treeview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {
bool g_privateMounts = false;

// A main window on an application folder `root`, which may be a mount of its own.
struct Window : WindowFixture {
    explicit Window(const QString& appRoot) : WindowFixture(appRoot) {}
    ~Window()
    {
        // A window whose text could not be saved refuses the first close; the test is done with it.
        if (w) w->hide();
    }
    QByteArray file(const QString& relative) const
    {
        QFile f(path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    QStringList filesIn(const QString& relative) const
    {
        return QDir(path(relative)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QString openPath() const { return w->findChild<Manuscript*>()->path(); }
    int messages() const { return int(prompts.messages().size()); }
    // The last message: a failed save, naming the file it could not write.
    void toldNotSaved(const QString& relative) const
    {
        const auto told = prompts.messages().constLast();
        QCOMPARE(told.title, QStringLiteral("错误提示"));
        QCOMPARE(told.icon, MsgIcon::Critical);
        QVERIFY2(told.text.contains(QStringLiteral("没有保存")), qPrintable(told.text));
        QVERIFY2(told.text.contains(QDir::toNativeSeparators(path(relative))), qPrintable(told.text));
    }
};

// More text than the small disk holds after it was filled.
QString longText(int sentences = 400)
{
    QString s;
    for (int i = 0; i < sentences; ++i) s += QStringLiteral("他推开门，雪落了一地。");
    return s;
}

#define REQUIRE_MOUNTS()                                                                                               \
    if (!g_privateMounts) QSKIP("needs the right to mount file systems (run as root with CAP_SYS_ADMIN)")

#define REQUIRE_OK(m)                                                                                                  \
    if (!(m).ok()) QSKIP(qPrintable((m).why()))
} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void fullDiskKeepsChapterAndText_data();
    void fullDiskKeepsChapterAndText();
    void untitledTextBecomesOneDraft_data();
    void untitledTextBecomesOneDraft();
    void readOnlyFolderLosesNothing();
    void readOnlyChapterFile();
    void chapterFolderChangedByAnotherProgram_data();
    void chapterFolderChangedByAnotherProgram();
    void shelfSwitchAfterChapterFolderWentAway();
    void failedSaveStaysInTheStatusBar_data();
    void failedSaveStaysInTheStatusBar();
};

void TestFaults::fullDiskKeepsChapterAndText_data()
{
    QTest::addColumn<int>("sentences");
    QTest::addColumn<int>("room"); // bytes left free after filling
    // Short text fails only when the buffered bytes are flushed; long text while it is written.
    QTest::newRow("short text, no room") << 400 << 0;
    QTest::newRow("long text, some room") << 8000 << 16 * 1024;
}

void TestFaults::fullDiskKeepsChapterAndText()
{
    QFETCH(int, sentences);
    QFETCH(int, room);
    REQUIRE_MOUNTS();
    TestFolder folder;
    ScratchMount disk(folder.path(QStringLiteral("app")), 512 * 1024);
    REQUIRE_OK(disk);
    Window t(disk.path());
    const QByteArray old = gbk(QStringLiteral("第一章 旧稿\r\n开头一段。\r\n"));
    t.write(QStringLiteral("Book/书/第一章.txt"), old);
    t.lastOpened(QStringLiteral("书\\第一章"));
    t.start();
    QCOMPARE(t.text(), QStringLiteral("第一章 旧稿\r\n开头一段。"));
    // Opening rewrites nothing; let the tick that loading armed pass.
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/书/第一章.txt")), old);

    const qint64 filled = fillUp(t.path(QStringLiteral("ballast")));
    QVERIFY(filled > room);
    QVERIFY(QFile::resize(t.path(QStringLiteral("ballast")), filled - room));
    const QString added = longText(sentences);
    t.type(added);
    const QString typed = t.text();
    QVERIFY(typed.endsWith(added));
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/书/第一章.txt")), old);
    QCOMPARE(t.filesIn(QStringLiteral("Book/书")), QStringList{QStringLiteral("第一章.txt")});
    QCOMPARE(t.text(), typed);
    QCOMPARE(t.messages(), 1);
    t.toldNotSaved(QStringLiteral("Book/书/第一章.txt"));
    // It keeps trying without asking again.
    QVERIFY(t.autoSaveTimer()->isActive());
    t.tick();
    QCOMPARE(t.messages(), 1);
    QCOMPARE(t.file(QStringLiteral("Book/书/第一章.txt")), old);

    // Closing the window keeps it open while the text cannot be saved.
    QSignalSpy ended(t.w.get(), &MainWindow::ended);
    t.w->close();
    QCOMPARE(ended.size(), 0);
    QVERIFY(t.w->isVisible());
    QCOMPARE(t.messages(), 2);
    QVERIFY(t.prompts.messages().constLast().text.contains(QStringLiteral("程序没有退出")));

    // Space is free again: the next tick saves all of it.
    QVERIFY(QFile::remove(t.path(QStringLiteral("ballast"))));
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/书/第一章.txt")), gbk(typed + QStringLiteral("\r\n")));
    QVERIFY(!t.autoSaveTimer()->isActive());
    QCOMPARE(t.messages(), 2);
    QCOMPARE(t.filesIn(QStringLiteral("Book/书")), QStringList{QStringLiteral("第一章.txt")});
    t.w->close();
    QCOMPARE(ended.size(), 1);
}

void TestFaults::untitledTextBecomesOneDraft_data()
{
    QTest::addColumn<bool>("readOnly"); // else full
    QTest::newRow("full disk") << false;
    QTest::newRow("read-only folder") << true;
}

void TestFaults::untitledTextBecomesOneDraft()
{
    QFETCH(bool, readOnly);
    REQUIRE_MOUNTS();
    TestFolder folder;
    ScratchMount disk(folder.path(QStringLiteral("app")), 128 * 1024);
    REQUIRE_OK(disk);
    Window t(disk.path());
    QDir().mkpath(t.path(QStringLiteral("Book/书")));
    if (readOnly) QVERIFY(disk.setReadOnly(true));
    t.start();
    if (!readOnly) QVERIFY(fillUp(t.path(QStringLiteral("ballast"))) > 0);
    t.type(longText());
    const QString typed = t.text();
    t.tick();
    t.tick();
    QCOMPARE(t.text(), typed);
    QCOMPARE(t.messages(), 1);
    QVERIFY(t.prompts.messages().constFirst().text.contains(QStringLiteral("没有保存")));
    // However many ticks fail, the text has at most one draft waiting for it, not one per attempt.
    QTreeWidgetItem* box = t.node(QStringLiteral("草稿箱"));
    if (box) QVERIFY(box->childCount() <= 1);
    QVERIFY(t.filesIn(QStringLiteral("Book/草稿箱")).isEmpty()
            || t.file(QStringLiteral("Book/草稿箱/稿件1.txt")).isEmpty());

    if (readOnly) QVERIFY(disk.setReadOnly(false));
    else QVERIFY(QFile::remove(t.path(QStringLiteral("ballast"))));
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/草稿箱/稿件1.txt")), gbk(typed + QStringLiteral("\r\n")));
    QCOMPARE(t.filesIn(QStringLiteral("Book/草稿箱")), QStringList{QStringLiteral("稿件1.txt")});
    box = t.node(QStringLiteral("草稿箱"));
    QVERIFY(box);
    QCOMPARE(box->childCount(), 1);
    QCOMPARE(t.openPath(), t.path(QStringLiteral("Book/草稿箱/稿件1.txt")));
    QCOMPARE(t.messages(), 1);
}

void TestFaults::readOnlyFolderLosesNothing()
{
    REQUIRE_MOUNTS();
    TestFolder folder;
    ScratchMount disk(folder.path(QStringLiteral("app")), 1024 * 1024);
    REQUIRE_OK(disk);
    Window t(disk.path());
    const QByteArray jia = gbk(QStringLiteral("甲章原文\r\n"));
    const QByteArray yi = gbk(QStringLiteral("乙章原文\r\n"));
    t.write(QStringLiteral("Book/书/甲.txt"), jia);
    t.write(QStringLiteral("Book/书/乙.txt"), yi);
    t.lastOpened(QStringLiteral("书\\甲"));
    const QByteArray config = t.file(QStringLiteral("config.ini"));
    QVERIFY(disk.setReadOnly(true));

    // The program opens and shows the chapter; reading needs no writing.
    t.start();
    QCOMPARE(t.text(), QStringLiteral("甲章原文"));
    t.tick();
    QCOMPARE(t.messages(), 0);

    t.type(QStringLiteral("，接着写的一段"));
    t.tick();
    QCOMPARE(t.messages(), 1);
    t.toldNotSaved(QStringLiteral("Book/书/甲.txt"));
    QCOMPARE(t.text(), QStringLiteral("甲章原文，接着写的一段"));
    // Neither another chapter nor the close command replaces the unsaved text.
    t.click(QStringLiteral("书\\乙"));
    QCOMPARE(t.text(), QStringLiteral("甲章原文，接着写的一段"));
    QCOMPARE(t.openPath(), t.path(QStringLiteral("Book/书/甲.txt")));
    t.w->action(QStringLiteral("mClose"))->trigger();
    QCOMPARE(t.text(), QStringLiteral("甲章原文，接着写的一段"));
    QCOMPARE(t.messages(), 3);
    QSignalSpy ended(t.w.get(), &MainWindow::ended);
    t.w->close();
    QCOMPARE(ended.size(), 0);
    QCOMPARE(t.file(QStringLiteral("Book/书/甲.txt")), jia);
    QCOMPARE(t.file(QStringLiteral("Book/书/乙.txt")), yi);
    QCOMPARE(t.file(QStringLiteral("config.ini")), config);

    // Writable again: the next tick saves to the chapter that was open.
    QVERIFY(disk.setReadOnly(false));
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/书/甲.txt")), gbk(QStringLiteral("甲章原文，接着写的一段\r\n")));
    QCOMPARE(t.file(QStringLiteral("Book/书/乙.txt")), yi);
    QCOMPARE(t.filesIn(QStringLiteral("Book/书")), (QStringList{QStringLiteral("乙.txt"), QStringLiteral("甲.txt")}));
}

void TestFaults::readOnlyChapterFile()
{
    TestFolder folder;
    Window t(folder.root());
    const QString relative = QStringLiteral("Book/书/锁定.txt");
    const QByteArray old = gbk(QStringLiteral("不许改的一章\r\n"));
    t.write(relative, old);
    t.lastOpened(QStringLiteral("书\\锁定"));
    // Permission bits stop everybody but root; for root it takes a read-only mount of the file.
    std::optional<ScratchMount> bind;
    if (geteuid() == 0) {
        if (!g_privateMounts) QSKIP("root ignores permission bits, and mounting a read-only file is not allowed");
        bind.emplace(ScratchMount::readOnlyBind(t.path(relative)));
        REQUIRE_OK(*bind);
    } else {
        QVERIFY(QFile::setPermissions(t.path(relative), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }
    t.start();
    QCOMPARE(t.text(), QStringLiteral("不许改的一章"));
    t.type(QStringLiteral("，偏要改"));
    t.tick();
    QCOMPARE(t.messages(), 1);
    t.toldNotSaved(relative);
    QCOMPARE(t.file(relative), old);
    QCOMPARE(t.text(), QStringLiteral("不许改的一章，偏要改"));
    QVERIFY(t.autoSaveTimer()->isActive());
    // The save command is answered too.
    t.w->action(QStringLiteral("mSave"))->trigger();
    QCOMPARE(t.messages(), 2);
    QCOMPARE(t.file(relative), old);

    // Writable again.
    if (bind) bind->release();
    else QVERIFY(QFile::setPermissions(t.path(relative), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    t.tick();
    QCOMPARE(t.file(relative), gbk(QStringLiteral("不许改的一章，偏要改\r\n")));
    QCOMPARE(t.filesIn(QStringLiteral("Book/书")), QStringList{QStringLiteral("锁定.txt")});
}

void TestFaults::chapterFolderChangedByAnotherProgram_data()
{
    QTest::addColumn<QString>("how");
    // Whether the save can reach the chapter's own path once the author, asked, keeps it there.
    QTest::addColumn<bool>("saves");
    QTest::newRow("folder renamed") << "renamed" << true;
    QTest::newRow("folder removed") << "removed" << true;
    QTest::newRow("folder replaced by a file") << "file" << false;
    QTest::newRow("chapter file removed") << "chapter" << true;
}

void TestFaults::chapterFolderChangedByAnotherProgram()
{
    QFETCH(QString, how);
    QFETCH(bool, saves);
    TestFolder folder;
    Window t(folder.root());
    const QByteArray old = gbk(QStringLiteral("卷一的一章\r\n"));
    t.write(QStringLiteral("Book/书/卷一/章.txt"), old);
    t.write(QStringLiteral("Book/书/卷二/别章.txt"), gbk(QStringLiteral("别章")));
    t.lastOpened(QStringLiteral("书\\卷一\\章"));
    t.start();
    t.type(QStringLiteral("，又写了一句"));
    const QString typed = t.text();

    const QString volume = t.path(QStringLiteral("Book/书/卷一"));
    if (how == QLatin1String("renamed")) {
        QVERIFY(QDir().rename(volume, t.path(QStringLiteral("Book/书/第一卷"))));
    } else if (how == QLatin1String("removed")) {
        QVERIFY(QDir(volume).removeRecursively());
    } else if (how == QLatin1String("file")) {
        QVERIFY(QDir(volume).removeRecursively());
        t.write(QStringLiteral("Book/书/卷一"), "not a folder");
    } else {
        QVERIFY(QFile::remove(volume + QStringLiteral("/章.txt")));
    }
    // The chapter gone from its path: asked where the text goes, the author keeps the old place.
    t.prompts.choiceAnswers = {0};
    t.tick();
    QCOMPARE(t.text(), typed);
    if (how == QLatin1String("renamed")) {
        // Its bytes are found in the renamed folder: followed there without a question.
        QCOMPARE(t.messages(), 0);
        QVERIFY(t.prompts.asked.isEmpty());
        QCOMPARE(t.file(QStringLiteral("Book/书/第一卷/章.txt")), gbk(typed + QStringLiteral("\r\n")));
        QVERIFY(!QFileInfo::exists(volume));
        return;
    }
    QCOMPARE(t.prompts.asked.constFirst().title, QStringLiteral("稿件不见了"));
    if (saves) {
        QCOMPARE(t.messages(), 0);
        QCOMPARE(t.file(QStringLiteral("Book/书/卷一/章.txt")), gbk(typed + QStringLiteral("\r\n")));
        return;
    }
    QCOMPARE(t.messages(), 1);
    t.toldNotSaved(QStringLiteral("Book/书/卷一/章.txt"));
    if (how == QLatin1String("renamed")) QCOMPARE(t.file(QStringLiteral("Book/书/第一卷/章.txt")), old);
    if (how == QLatin1String("file")) QCOMPARE(t.file(QStringLiteral("Book/书/卷一")), QByteArray("not a folder"));
    // The tree still works; the unsaved text is not replaced by another chapter.
    t.click(QStringLiteral("书\\卷二\\别章"));
    QCOMPARE(t.text(), typed);
    QCOMPARE(t.messages(), 2);

    // The folder is back where it was: the next tick saves.
    if (how == QLatin1String("renamed")) {
        QVERIFY(QDir().rename(t.path(QStringLiteral("Book/书/第一卷")), volume));
    } else {
        QFile::remove(volume);
        QVERIFY(QDir().mkpath(volume));
    }
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Book/书/卷一/章.txt")), gbk(typed + QStringLiteral("\r\n")));
    QCOMPARE(t.filesIn(QStringLiteral("Book/书/卷一")), QStringList{QStringLiteral("章.txt")});
    // Now the other chapter opens.
    t.click(QStringLiteral("书\\卷二\\别章"));
    QCOMPARE(t.text(), QStringLiteral("别章"));
}

void TestFaults::shelfSwitchAfterChapterFolderWentAway()
{
    TestFolder folder;
    Window t(folder.root());
    t.write(QStringLiteral("Book/书/章.txt"), gbk(QStringLiteral("原文")));
    t.write(QStringLiteral("Data/资料/记.txt"), gbk(QStringLiteral("记")));
    t.lastOpened(QStringLiteral("书\\章"));
    t.start();
    t.type(QStringLiteral("，写在被删的文件夹里"));
    const QString typed = t.text();
    // A folder where the chapter was: it cannot be written.
    QVERIFY(QFile::remove(t.path(QStringLiteral("Book/书/章.txt"))));
    QVERIFY(QDir().mkdir(t.path(QStringLiteral("Book/书/章.txt"))));
    // The switch cannot save to the chapter; the author is told and the text stays.
    t.tabs()->setCurrentIndex(1);
    QCOMPARE(t.messages(), 1);
    t.toldNotSaved(QStringLiteral("Book/书/章.txt"));
    QCOMPARE(t.text(), typed);
    // Untitled now, it becomes a draft in the shelf switched to, as any text shown at a switch.
    t.tick();
    QCOMPARE(t.file(QStringLiteral("Data/草稿箱/稿件1.txt")), gbk(typed + QStringLiteral("\r\n")));
    QCOMPARE(t.openPath(), t.path(QStringLiteral("Data/草稿箱/稿件1.txt")));
    QCOMPARE(t.messages(), 1);
    QVERIFY(!t.autoSaveTimer()->isActive());
}

void TestFaults::failedSaveStaysInTheStatusBar_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only chapter folder") << "read-only"
                                              << "只读";
    QTest::newRow("full disk") << "full"
                               << "磁盘已满";
}

void TestFaults::failedSaveStaysInTheStatusBar()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    TestFolder folder;
    std::optional<ScratchMount> disk;
    if (fault == QLatin1String("full")) {
        REQUIRE_MOUNTS();
        disk.emplace(folder.path(QStringLiteral("app")), 512 * 1024);
        REQUIRE_OK(*disk);
    }
    Window t(disk ? disk->path() : folder.root());
    const QString relative = QStringLiteral("Book/书/卷/章.txt");
    t.write(relative, gbk(QStringLiteral("原来的一章\r\n")));
    t.lastOpened(QStringLiteral("书\\卷\\章"));
    t.start();
    t.tick();
    auto* state = t.w->findChild<QLabel*>(QStringLiteral("SaveState"));
    QVERIFY(state);
    QVERIFY(!state->accessibleName().isEmpty());
    QVERIFY(!state->isVisible());

    // Permission bits stop everybody but root; for root it takes a read-only mount of the folder.
    const QString volume = t.path(QStringLiteral("Book/书/卷"));
    std::optional<ScratchMount> bind;
    if (fault == QLatin1String("read-only")) {
        if (geteuid() == 0) {
            if (!g_privateMounts) QSKIP("root ignores permission bits, and mounting a read-only folder is not allowed");
            bind.emplace(ScratchMount::readOnlyBind(volume));
            REQUIRE_OK(*bind);
        } else {
            QVERIFY(QFile::setPermissions(volume, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
    } else {
        QVERIFY(fillUp(t.path(QStringLiteral("ballast"))) > 0);
    }
    t.type(QStringLiteral("，接着写"));
    t.tick();
    QCOMPARE(t.messages(), 1);
    t.toldNotSaved(relative);
    QVERIFY(state->isVisible());
    const QString shown = state->text();
    QVERIFY2(shown.startsWith(QStringLiteral("未保存")), qPrintable(shown));
    QVERIFY2(shown.contains(reason), qPrintable(shown));
    QVERIFY2(state->toolTip().contains(QDir::toNativeSeparators(t.path(relative))), qPrintable(state->toolTip()));
    // In the warning colour, readable on the status bar.
    const QColor ink = state->palette().color(QPalette::WindowText);
    QVERIFY(ink.red() > 2 * ink.green() && ink.red() > 2 * ink.blue());
    QVERIFY(contrastRatio(ink, state->palette().color(QPalette::Window)) >= 4.5);

    // Retries that fail again tell nothing new in a box; the panel stays through them and through
    // the status bar's passing notices.
    t.type(QStringLiteral("，又一句"));
    t.tick();
    t.tick();
    QCOMPARE(t.messages(), 1);
    t.w->statusBar()->showMessage(QStringLiteral("别的消息"), 10000);
    QVERIFY(state->isVisible());
    QCOMPARE(state->text(), shown);
    // Closing the chapter asks as before, and the text and the panel stay.
    const QString typed = t.text();
    t.action(QStringLiteral("mClose"))->trigger();
    QCOMPARE(t.messages(), 2);
    QCOMPARE(t.text(), typed);
    QVERIFY(state->isVisible());

    // Writable again: the next auto-save writes the text and the panel goes.
    if (bind) bind->release();
    else if (disk) QVERIFY(QFile::remove(t.path(QStringLiteral("ballast"))));
    else
        QVERIFY(
            QFile::setPermissions(volume, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    t.tick();
    QCOMPARE(t.file(relative), gbk(typed + QStringLiteral("\r\n")));
    QVERIFY(!state->isVisible());
    QVERIFY(t.w->findChild<Manuscript*>()->unsavedState().isEmpty());
    QCOMPARE(t.messages(), 2);
}

int main(int argc, char** argv)
{
    // Before Qt starts any thread: a mount namespace of our own.
    g_privateMounts = enterPrivateMounts();
    QApplication app(argc, argv);
    TestFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_faults.moc"
