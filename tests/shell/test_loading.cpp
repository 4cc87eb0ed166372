// The splash window: staged start, fade, first run, closing by a click, about box and the update command,
// through the real windows with a loopback server for the downloads.
#include "phrases/phraseeditor.h"
#include "phrases/phraselibrary.h"
#include "phrases/phraseupdate.h"
#include "shell/loading.h"
#include "shell/mainwindow.h"
#include "support/cabwriter.h"
#include "support/httpserver.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"

#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {
// Gives each test its own folder, scripted prompts, loopback server and main window; the
// destructor body runs before any member is destroyed, so the splash windows the test opened are
// deleted while the main window still exists.
struct Rig {
    TestFolder folder;
    ScriptedPrompts prompts;
    HttpServer server;
    std::unique_ptr<MainWindow> main;
    // Milliseconds the splash asked to pause for, in the order asked; stagedStart expects 200,
    // 200, 100 over a full start.
    QList<int> pauses;
    // Splash windows the test opened itself: the main window owns only its own.
    QList<QPointer<Loading>> opened;

    // With withLibrary false no late folder is written, which is what sends the first-run and
    // about tests into the download path; the config is GBK text naming the loopback server as the
    // site and 123 as the group number that the about box shows as 交流QQ群：123.
    explicit Rig(bool withLibrary = true)
    {
        // Every download route depends on the server, so a failed listen ends the whole run
        // instead of letting later tests time out.
        if (!server.listen()) qFatal("the test server cannot listen on 127.0.0.1");
        folder.write("config.ini", gbk(QStringLiteral("[config]\r\n网站=%1\r\nQQ群=123\r\n").arg(server.site())));
        if (withLibrary) {
            folder.write("late/a.txt", gbk(QStringLiteral("x\r\ny\r\n")));
            folder.write("late/b.txt", gbk(QStringLiteral("v\r\n")));
        }
        main = std::make_unique<MainWindow>(folder.app(), prompts);
        WindowDriver::network(*main)->setProxy(QNetworkProxy::NoProxy);
    }
    ~Rig()
    {
        // A QPointer whose window is already gone yields null here, and deleting null does
        // nothing, so windows closed and destroyed during the test are not freed twice.
        for (const QPointer<Loading>& l : opened) delete l.data();
    }
    // Opens a splash window over the main window with its timers held, so the test drives every
    // tick itself; its pauses are noted instead of slept.
    Loading* open(bool atStart)
    {
        // The pause callback only appends to pauses, so the staged start runs without real
        // sleeping and the test can check what would have been slept.
        auto* l = new Loading(folder.app(), prompts, main.get(), library(), WindowDriver::network(*main),
                              [this](int ms) { pauses << ms; });
        opened << l;
        // hold runs after loadStep so that any timer loadStep started stays active, as stagedStart
        // checks, but with an interval of 24*3600*1000 = 86,400,000 ms it never fires while the
        // test drives the ticks by hand.
        l->loadStep(atStart);
        hold(l);
        return l;
    }
    PhraseLibrary* library() const { return WindowDriver::phraseLibrary(*main); }
    // The splash window the main window opened itself (null when none is open): one at most.
    Loading* splash() const
    {
        // Windows in opened are left out, so only a window the main window created itself is
        // returned; after a close and a flush of deferred deletes none is left and the result is
        // null.
        QList<Loading*> own;
        for (Loading* l : WindowDriver::splashWindows())
            if (!opened.contains(l)) own << l;
        // qFail records the failure but does not leave the test function, so with two or more
        // windows the helper still returns null.
        if (own.size() > 1) QTest::qFail("the main window opened more than one splash window", __FILE__, __LINE__);
        return own.size() == 1 ? own.first() : nullptr;
    }
    static void hold(Loading* l)
    {
        l->stageTimer()->setInterval(24 * 3600 * 1000);
        l->fadeTimer()->setInterval(24 * 3600 * 1000);
    }
    QStringList autoCaptions() const
    {
        QStringList out;
        // The captions of the auto-writing menu; with the default library these are "a." and "b.",
        // from late/a.txt and late/b.txt.
        for (QAction* a : library()->autoItems()) out << a->text();
        return out;
    }
    void serveLibrary()
    {
        // The archive holds two GBK text files; the route is registered once, and
        // updateCommandTwice relies on it answering both of its rounds, as it expects two requests
        // in total.
        const QByteArray cab = CabWriter()
                                   .add(QStringLiteral("比喻.txt"), gbk(QStringLiteral("像风\r\n")))
                                   .add(QStringLiteral("人物.txt"), gbk(QStringLiteral("她笑了\r\n")))
                                   .bytes();
        server.route("/down/late.cab", HttpServer::ok(cab, {100, 100}, 5));
    }
};

// Left button, no modifiers, at a point in the widget's own coordinates.
void click(QWidget* w, const QPoint& at) { QTest::mouseClick(w, Qt::LeftButton, {}, at); }
} // namespace

class TestLoading : public QObject {
    Q_OBJECT
private slots:
    void stagedStart();
    void fadeThenMainWindow();
    void setWindowAlphaRange_data();
    void setWindowAlphaRange();
    void lateAsFileCountsAsPresent();
    void firstRunDownloadsWhileWorking();
    void clickRule();
    void aboutBoxTwice();
    void aboutBoxGroupLine_data();
    void aboutBoxGroupLine();
    void aboutWhileLibraryMissing();
    void updateCommandTwice();
    void secondUpdateWhileRunningKeepsTheFirst();
};

void TestLoading::stagedStart()
{
    Rig rig;
    Loading* splash = rig.open(true);
    QVERIFY(splash->stageTimer()->isActive());
    QCOMPARE(splash->lblLoad()->text(), QStringLiteral("加载程序中..."));
    QCOMPARE(splash->lab()->text(), QStringLiteral("系统正在配置运行环境,请稍后..."));
    QStringList texts;
    // Twenty ticks of 5 each take the bar to 100; the library table appears between ticks 3 and 4
    // (stage 20) and the auto captions between ticks 11 and 12 (stage 60).
    for (int tick = 1; tick <= 20; ++tick) {
        splash->advanceStart();
        QCOMPARE(splash->prgLoad()->value(), tick * 5);
        if (tick == 3) QVERIFY(!rig.library()->table());
        if (tick == 4) QVERIFY(rig.library()->table()); // stage 20
        if (tick == 11) QVERIFY(rig.autoCaptions().isEmpty());
        if (tick == 12) QCOMPARE(rig.autoCaptions(), QStringList({"a.", "b."})); // stage 60
        // A caption is recorded only when it differs from the last one recorded, so texts holds
        // the five distinct stage captions in order.
        if (texts.isEmpty() || texts.last() != splash->lblLoad()->text()) texts << splash->lblLoad()->text();
    }
    QCOMPARE(texts, QStringList({"加载程序中...", "正在构建数据库", "正在加载写作数据", "正在创建程序运行环境",
                                 "系统加载完毕!"}));
    QCOMPARE(rig.pauses, QList<int>({200, 200, 100}));
    QCOMPARE(splash->lab()->text(), QStringLiteral("系统正在配置运行环境,请稍后..."));
    // After the last stage the stage timer stops and the fade timer takes over, while the main
    // window stays hidden until the fade ends.
    QVERIFY(!splash->stageTimer()->isActive());
    QVERIFY(splash->fadeTimer()->isActive());
    QVERIFY(!rig.main->isVisible());
    // The library loaded the phrase editor window hidden, to read the category list.
    QVERIFY(rig.library()->editor());
    QVERIFY(!rig.library()->editor()->isVisible());
}

void TestLoading::fadeThenMainWindow()
{
    Rig rig;
    Loading* splash = rig.open(true);
    splash->show();
    for (int tick = 0; tick < 20; ++tick) splash->advanceStart();
    QPointer<Loading> alive(splash);
    QList<int> expected, applied;
    // 250, 245, …, 0 makes 51 values, one for each fade tick; opacity is compared after scaling by
    // 255 and rounding.
    for (int a = 250; a >= 0; a -= 5) expected << a;
    for (int tick = 0; tick < expected.size(); ++tick) {
        splash->fadeStep();
        applied << qRound(splash->windowOpacity() * 255);
    }
    QCOMPARE(applied, expected);
    // The tick that applied 0 left the window open; the next one closes it.
    QVERIFY(splash->isVisible());
    QVERIFY(!rig.main->isVisible());
    splash->fadeStep();
    QVERIFY(!alive || !alive->isVisible());
    QVERIFY(rig.main->isVisible());
    QVERIFY(!rig.library()->editor()); // closed, which clears the filter
    // Sending the posted DeferredDelete events runs any pending deleteLater, so the QPointer shows
    // whether closing the window also destroyed it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
    // Auto-writing starts at the first row.
    rig.library()->autoItems().at(0)->trigger();
    QCOMPARE(WindowDriver::textBox(*rig.main).text(), QStringLiteral("x"));
}

void TestLoading::setWindowAlphaRange_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<bool>("applied");
    // The rows test the edges of the 0..255 range; the qint16 cast keeps -1 and 256 as they are,
    // so they reach SetWindowAlpha out of range.
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("0") << 0 << true;
    QTest::newRow("255") << 255 << true;
    QTest::newRow("256") << 256 << false;
}

void TestLoading::setWindowAlphaRange()
{
    QFETCH(int, alpha);
    QFETCH(bool, applied);
    Rig rig;
    Loading* splash = rig.open(true);
    splash->SetWindowAlpha(100);
    splash->SetWindowAlpha(qint16(alpha));
    // An out-of-range alpha leaves the opacity set by the earlier call to 100 unchanged.
    QCOMPARE(qRound(splash->windowOpacity() * 255), applied ? alpha : 100);
}

void TestLoading::lateAsFileCountsAsPresent()
{
    Rig rig(false);
    // A plain file named late is taken as an existing library: the staged start runs and no
    // download is made, so the server sees no request.
    rig.folder.write("late", "not a folder");
    Loading* splash = rig.open(true);
    QVERIFY(splash->stageTimer()->isActive());
    QVERIFY(!splash->HttpRequest()->isRunning());
    QVERIFY(!rig.main->isVisible());
    QCOMPARE(rig.server.requests.size(), 0);
}

void TestLoading::firstRunDownloadsWhileWorking()
{
    Rig rig(false);
    rig.serveLibrary();
    // No late folder exists here, so startProgram creates it, shows the main window at once and
    // opens a download splash over it in place of the staged start.
    rig.main->startProgram();
    Loading* splash = rig.splash();
    QVERIFY(splash);
    QVERIFY(rig.folder.exists("late"));
    // The main window opens at once; the splash shows the download over it; no staged start.
    QVERIFY(rig.main->isVisible());
    QVERIFY(splash->isVisible());
    QVERIFY(!splash->stageTimer()->isActive());
    QVERIFY(!rig.library()->table());
    QCOMPARE(splash->lblLoad()->text(), QStringLiteral("快速写作词条库在线更新"));
    QPointer<Loading> alive(splash);
    QTRY_VERIFY(!alive || !alive->isVisible());
    QCOMPARE(rig.prompts.messages().value(0).text, QStringLiteral("更新完成!"));
    QCOMPARE(rig.prompts.messages().value(0).title, QStringLiteral("提示"));
    // The notice page asks the same server meanwhile, in whichever order the two arrive.
    const auto library = std::count_if(rig.server.requests.cbegin(), rig.server.requests.cend(),
                                       [](const auto& r) { return r.path == QByteArray("/down/late.cab"); });
    QCOMPARE(library, 1);
    QVERIFY(rig.folder.exists("late/比喻.txt"));
    // After unpacking, the archive is not left behind in the folder.
    QVERIFY(!rig.folder.exists("late.cab"));
    QCOMPARE(rig.autoCaptions(), QStringList({"比喻", "人物"}));
}

void TestLoading::clickRule()
{
    Rig rig;
    // During the staged start a click does nothing.
    Loading* splash = rig.open(true);
    splash->show();
    splash->advanceStart();
    QPointer<Loading> alive(splash);
    click(splash, QPoint(5, 5));
    QVERIFY(alive && alive->isVisible());
    // During the fade neither.
    for (int i = 0; i < 19; ++i) splash->advanceStart();
    splash->fadeStep();
    click(splash, QPoint(5, 5));
    QVERIFY(alive && alive->isVisible());
    // The staged splash is closed first, so the next window that splash() finds is the one opened
    // by the update command.
    splash->close();

    // The download window closes on a click while its bar shows 0, and nothing arrives later.
    rig.server.route("/down/late.cab", HttpServer::silent());
    rig.main->runCommand(QStringLiteral("mUp"));
    Loading* download = rig.splash();
    QVERIFY(download && download->isVisible());
    QCOMPARE(download->prgLoad()->value(), 0);
    // A click on a label is not a click on the window.
    click(download->lab(), QPoint(2, 2));
    QVERIFY(download->isVisible());
    click(download, QPoint(5, 5));
    QVERIFY(!download->isVisible());
    QVERIFY(!rig.folder.exists("late.cab"));
    QVERIFY(rig.prompts.messages().isEmpty());
}

void TestLoading::aboutBoxTwice()
{
    Rig rig;
    // Two rounds check that each about command opens a fresh modal box, and that after a click and
    // a flush of deferred deletes no box is left over.
    for (int round = 0; round < 2; ++round) {
        rig.main->runCommand(QStringLiteral("mAbt"));
        Loading* about = rig.splash();
        QVERIFY(about);
        QVERIFY(about->isVisible());
        QVERIFY(about->isModal());
        QCOMPARE(about->lblLoad()->text(), QStringLiteral("软件开发：青禾娱乐网"));
        QCOMPARE(about->lab()->text(), QStringLiteral("交流QQ群：123"));
        QVERIFY(about->prgLoad()->isHidden());
        QCOMPARE(about->findChild<QLabel*>("Label1")->text(), QStringLiteral("青禾写作辅助"));
        QCOMPARE(about->findChild<QLabel*>("lblVersionHeader")->text(), QStringLiteral("Version 2013.1.4"));
        QVERIFY(!about->findChild<QLabel*>("lblStart1")->text().isEmpty());
        click(about, QPoint(5, 5));
        QVERIFY(!about->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!rig.splash());
    }
}

void TestLoading::aboutBoxGroupLine_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("lab");
    QTest::newRow("number") << QStringLiteral("QQ群=45678\r\n") << QStringLiteral("交流QQ群：45678");
    QTest::newRow("empty") << QStringLiteral("QQ群=\r\n") << QString();
    QTest::newRow("blank") << QStringLiteral("QQ群=   \r\n") << QString();
    QTest::newRow("absent") << QString() << QString();
}

void TestLoading::aboutBoxGroupLine()
{
    QFETCH(QString, setting);
    QFETCH(QString, lab);
    Rig rig;
    // The whole config is rewritten without the default group line, and the row's setting,
    // possibly empty, is appended after the site.
    rig.folder.write("config.ini", gbk(QStringLiteral("[config]\r\n网站=%1\r\n").arg(rig.server.site()) + setting));
    rig.main->runCommand(QStringLiteral("mAbt"));
    Loading* about = rig.splash();
    QVERIFY(about && about->isVisible());
    QCOMPARE(about->lblLoad()->text(), QStringLiteral("软件开发：青禾娱乐网"));
    QCOMPARE(about->lab()->text(), lab);
    click(about, QPoint(5, 5));
    QVERIFY(!about->isVisible());
}

void TestLoading::aboutWhileLibraryMissing()
{
    Rig rig(false);
    // load and show bring the main window up without startProgram, so the missing library is first
    // noticed when the about box opens.
    rig.main->load();
    rig.main->show();
    const QByteArray cab = CabWriter().add(QStringLiteral("比喻.txt"), gbk(QStringLiteral("像风\r\n"))).bytes();
    rig.server.route("/down/late.cab", HttpServer::ok(cab, {40, 40}, 300));
    rig.main->runCommand(QStringLiteral("mAbt"));
    Loading* about = rig.splash();
    QVERIFY(about && about->isVisible());
    // Opening the window started the download; the about texts came after it, and the box is modal.
    QVERIFY(rig.folder.exists("late"));
    QVERIFY(about->HttpRequest()->isRunning());
    QVERIFY(about->isModal());
    QCOMPARE(QApplication::activeModalWidget(), about);
    QCOMPARE(about->lblLoad()->text(), QStringLiteral("软件开发：青禾娱乐网"));
    QCOMPARE(about->lab()->text(), QStringLiteral("交流QQ群：123"));
    QVERIFY(about->prgLoad()->isHidden());
    QStringList shown; // `lblLoad` | `Lab` as the pieces arrive
    // The lambda ignores the signal's arguments and reads both labels, so each entry shows the
    // texts as they stood when the signal came.
    connect(about->HttpRequest(), &PhraseDownload::captionsChanged, about,
            [&] { shown << about->lblLoad()->text() + QLatin1Char('|') + about->lab()->text(); });
    // As data arrive `Lab` shows the progress, and a click no longer closes the box.
    QTRY_VERIFY(!shown.isEmpty());
    QVERIFY(shown.first().startsWith(QStringLiteral("软件开发：青禾娱乐网|下载进度：")));
    QPointer<Loading> alive(about);
    // Once progress is showing, a click must not close the box; it closes by itself when the
    // download ends.
    click(about, QPoint(5, 5));
    QVERIFY(alive && alive->isVisible());
    QTRY_VERIFY(!alive || !alive->isVisible());
    QCOMPARE(shown.constLast(), QStringLiteral("软件开发：青禾娱乐网|下载进度：100.00%"));
    QCOMPARE(rig.prompts.messages().value(0).text, QStringLiteral("更新完成!"));
    QVERIFY(rig.folder.exists("late/比喻.txt"));
}

void TestLoading::updateCommandTwice()
{
    Rig rig;
    rig.serveLibrary();
    for (int round = 0; round < 2; ++round) {
        // Prompts are cleared each round so that exactly one 更新完成! message is counted per update.
        rig.prompts.clear();
        rig.main->runCommand(QStringLiteral("mUp"));
        Loading* window = rig.splash();
        QVERIFY(window && window->isVisible());
        // Progress starts from 0 again.
        QCOMPARE(window->prgLoad()->value(), 0);
        QCOMPARE(window->lab()->text(), QStringLiteral("正在连接服务器,请稍候..."));
        QStringList labs;
        connect(window->HttpRequest(), &PhraseDownload::captionsChanged, window,
                [&](const QString&, const QString& lab) { labs << lab; });
        QPointer<Loading> alive(window);
        QTRY_VERIFY(!alive || !alive->isVisible());
        QCOMPARE(labs.last(), QStringLiteral("下载进度：100.00%"));
        QCOMPARE(rig.prompts.messages().size(), 1);
        QCOMPARE(rig.prompts.messages().value(0).text, QStringLiteral("更新完成!"));
        QStringList captions = rig.autoCaptions();
        // Both lists are sorted because the order of old and newly downloaded items in the menu is
        // not fixed.
        captions.sort();
        QStringList expected{"a.", "b.", "比喻", "人物"};
        expected.sort();
        QCOMPARE(captions, expected);
        QVERIFY(!rig.library()->editor());
    }
    QCOMPARE(rig.server.requests.size(), 2);
}

void TestLoading::secondUpdateWhileRunningKeepsTheFirst()
{
    Rig rig;
    rig.serveLibrary();
    rig.main->runCommand(QStringLiteral("mUp"));
    Loading* window = rig.splash();
    // A second update, and then an about command, while the first download runs reuse the same
    // window; one request reaches the server.
    rig.main->runCommand(QStringLiteral("mUp"));
    QCOMPARE(rig.splash(), window);
    // The about command during a download neither ends it nor turns the window into the about box.
    rig.main->runCommand(QStringLiteral("mAbt"));
    QCOMPARE(rig.splash(), window);
    QVERIFY(window->lblLoad()->text() != QStringLiteral("软件开发：青禾娱乐网"));
    QPointer<Loading> alive(window);
    QTRY_VERIFY(!alive || !alive->isVisible());
    QCOMPARE(rig.server.requests.size(), 1);
    QCOMPARE(rig.prompts.messages().value(0).text, QStringLiteral("更新完成!"));
}

// QTEST_MAIN supplies main, creates the application object and runs every private slot of
// TestLoading.
QTEST_MAIN(TestLoading)
#include "test_loading.moc"
