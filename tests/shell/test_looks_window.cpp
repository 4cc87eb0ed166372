// The font and colour commands of the main window and the stored looks applied when it loads.
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// An address nothing listens on, so the notice window closes at once.
QString deadSite()
{
    // Port 0 lets the system choose a free port. The probe closes its listener when it is
    // destroyed at return, which leaves a local address with no listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return u"http://127.0.0.1:%1"_s.arg(probe.serverPort());
}
} // namespace

class TestLooksWindow : public QObject {
    Q_OBJECT
private slots:
    void choicesLastToTheNextStart();
    void faceEmptyLeavesFontButAppliesBackground();
    void cancelledChoicesWriteNothing();
    void windowsSongFaceBecomesTheInstalledOne();
};

void TestLooksWindow::choicesLastToTheNextStart()
{
    TestFolder folder;
    Config(folder.app()).WriteConfig(u"网站"_s, deadSite());
    ScriptedPrompts prompts;
    QFont chosen(u"宋体"_s);
    chosen.setPointSizeF(10.5);
    chosen.setItalic(true);
    chosen.setStrikeOut(true);
    // Scripted answers are queued in order: one for the font command and one for the background
    // command.
    prompts.fontAnswers.append(FontChoice{chosen, QColor(0, 0, 128)});
    prompts.colorAnswers.append(QColor(0xE8, 0xF3, 0xFF));
    {
        MainWindow mainWindow(folder.app(), prompts);
        mainWindow.load();
        mainWindow.action(u"mFont"_s)->trigger();
        mainWindow.action(u"mBack"_s)->trigger();
        QCOMPARE(WindowDriver::text1(mainWindow)->font().family(), u"宋体"_s);
        QCOMPARE(WindowDriver::text1(mainWindow)->palette().color(QPalette::Base), QColor(0xE8, 0xF3, 0xFF));
    }
    const Config config(folder.app());
    // Booleans are stored in differing forms: True/False for slant and underline, but 1 for
    // strike-out. The checks pin each form.
    QCOMPARE(config.ReadConfig(u"斜体"_s), u"True"_s);
    QCOMPARE(config.ReadConfig(u"删除线"_s), u"1"_s);
    QCOMPARE(config.ReadConfig(u"下划线"_s), u"False"_s);
    QCOMPARE(config.ReadConfig(u"字号"_s), u"10.5"_s);
    // A colour is stored as one number with red in the low byte and blue in the high byte. (0, 0,
    // 128) gives 128 × 65536 = 8388608, and (0xE8, 0xF3, 0xFF) gives 0xFFF3E8 = 16774120.
    QCOMPARE(config.ReadConfig(u"字体颜色"_s), u"8388608"_s);
    QCOMPARE(config.ReadConfig(u"背景颜色"_s), u"16774120"_s);

    ScriptedPrompts quiet;
    MainWindow next(folder.app(), quiet);
    next.load();
    const QFont f = WindowDriver::text1(next)->font();
    QCOMPARE(f.family(), u"宋体"_s);
    QVERIFY(f.italic());
    QVERIFY(f.strikeOut());
    QVERIFY(!f.underline());
    QCOMPARE(f.pointSizeF(), 10.5);
    QCOMPARE(WindowDriver::text1(next)->palette().color(QPalette::Text), QColor(0, 0, 128));
    QCOMPARE(WindowDriver::text1(next)->palette().color(QPalette::Base), QColor(0xE8, 0xF3, 0xFF));
    // Loading the stored looks must not ask the user anything.
    QVERIFY(quiet.asked.isEmpty());
}

void TestLooksWindow::faceEmptyLeavesFontButAppliesBackground()
{
    TestFolder folder;
    // The face name is empty while the other font settings are present. The window it is compared
    // against reads an empty folder.
    folder.write(u"config.ini"_s, gbk(u"[config]\r\n字体=\r\n斜体=True\r\n粗体=700\r\n字号=30\r\n字体颜色=255\r\n"
                                      u"背景颜色=65280\r\n网站="_s
                                      + deadSite() + u"\r\n"_s));
    ScriptedPrompts prompts;
    MainWindow plain(TestFolder().app(), prompts);
    MainWindow mainWindow(folder.app(), prompts);
    mainWindow.load();
    // With no face, the stored slant, weight, size and text colour 255 are all ignored, so the
    // font matches a window with no settings. The background 65280 (green, with red in the low
    // byte) still applies.
    QCOMPARE(WindowDriver::text1(mainWindow)->font(), WindowDriver::text1(plain)->font());
    QCOMPARE(WindowDriver::text1(mainWindow)->palette().color(QPalette::Text),
             WindowDriver::text1(plain)->palette().color(QPalette::Text));
    QCOMPARE(WindowDriver::text1(mainWindow)->palette().color(QPalette::Base), QColor(0, 255, 0));
}

void TestLooksWindow::cancelledChoicesWriteNothing()
{
    TestFolder folder;
    ScriptedPrompts prompts;
    MainWindow mainWindow(folder.app(), prompts);
    const QFont before = WindowDriver::text1(mainWindow)->font();
    const QPalette colours = WindowDriver::text1(mainWindow)->palette();
    mainWindow.action(u"mFont"_s)->trigger();
    mainWindow.action(u"mBack"_s)->trigger();
    // No answers are queued, so both prompts come back empty; they must still both be asked, font
    // first.
    QCOMPARE(prompts.asked.size(), 2);
    QCOMPARE(prompts.asked[0].kind, u"font"_s);
    QCOMPARE(prompts.asked[1].kind, u"color"_s);
    QCOMPARE(WindowDriver::text1(mainWindow)->font(), before);
    QCOMPARE(WindowDriver::text1(mainWindow)->palette(), colours);
    // Cancelled choices must not even create the settings file.
    QVERIFY(!folder.exists(u"config.ini"_s));
}

void TestLooksWindow::windowsSongFaceBecomesTheInstalledOne()
{
    QString song;
    for (const QString& f : songFaces())
        if (QFontDatabase::families().contains(f)) {
            song = f;
            break;
        }
    // Without an installed Song-style face there is nothing for 宋体 to map to, so the test is
    // skipped.
    if (song.isEmpty()) QSKIP("no Song-style face is installed");
    // Settings copied from the Windows program name a face that does not exist here.
    TestFolder folder;
    folder.write(u"config.ini"_s, gbk(u"[config]\r\n字体=宋体\r\n斜体=False\r\n删除线=0\r\n下划线=False\r\n粗体=400\r\n"
                                      u"字符集=134\r\n字号=12\r\n字体颜色=0\r\n网站="_s
                                      + deadSite() + u"\r\n"_s));
    // The real prompts are used, so the font command opens a modal dialog and does not return
    // until it closes.
    QtPrompts prompts;
    MainWindow mainWindow(folder.app(), prompts);
    mainWindow.load();
    mainWindow.show();
    QString offered;
    // Polls every 10 ms for the modal dialog, since trigger() blocks while it is open. The timer
    // stops itself so the dialog is answered only once.
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, &mainWindow, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        answer.stop();
        offered = dialog->findChild<QComboBox*>(u"family"_s)->currentText();
        QTest::keyClick(dialog, Qt::Key_Return); // confirmed unchanged
    });
    answer.start();
    mainWindow.action(u"mFont"_s)->trigger();
    // 宋体 is not installed here, so the dialog must preselect the installed Song-style face.
    // Confirming it must apply that name and store it.
    QCOMPARE(offered, song);
    QCOMPARE(WindowDriver::text1(mainWindow)->font().family(), song);
    QCOMPARE(Config(folder.app()).ReadConfig(u"字体"_s), song);
}

QTEST_MAIN(TestLooksWindow)
#include "test_looks_window.moc"
