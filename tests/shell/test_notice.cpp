// The notice window on a loopback site, the check at every full hour, the help box and the outside links.
#include "settings/config.h"
#include "shell/links.h"
#include "shell/mainwindow.h"
#include "shell/notice.h"
#include "support/httpserver.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowdriver.h"
#include "toolkit/codec.h"
#include "toolkit/twips.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A notice page in GBK bytes whose meta tag names gb2312. It holds a script that would write 脚本
// and a relative link to news.htm. The default Site serves it, and showsTheNoticePage checks that
// 本周公告 appears while 脚本 never does.
const QByteArray kPage = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                         "<script>document.write('脚本')</script></head>"
                         "<body><p>"
                         + Codec::encodeGbk(u"本周公告"_s)
                         + "</p>"
                           "<p><a href=\"news.htm\">"
                         + Codec::encodeGbk(u"详情"_s) + "</a></p></body></html>";

// Every moment falls on the same day, so only hour, minute and second vary. For example, at(23, 0,
// 59) is still minute 0, and the hourly rule must open on it.
QDateTime at(int hour, int minute, int second = 0) { return QDateTime(QDate(2013, 1, 4), QTime(hour, minute, second)); }

// Request paths in the order the server received them. Comparing against a list such as
// {"/ad.htm"} proves the page was fetched exactly once and that no picture or link target was
// fetched besides.
QList<QByteArray> paths(const HttpServer& server)
{
    QList<QByteArray> out;
    for (const auto& r : server.requests) out.append(r.path);
    return out;
}

// A site with the notice page, and an application folder pointing at it.
struct Site {
    // Each Site gets a folder of its own, so the 网站 written into its config never reaches another
    // test.
    TestFolder folder;
    HttpServer server;
    // Records anything the code under test would show the author; most tests require it to stay
    // empty.
    ScriptedPrompts prompts;
    // Handed to Notice so that all its requests go through this manager.
    QNetworkAccessManager network;
    // Parent for the notice window. It stays hidden unless a test shows it, as
    // hourlyCheckOverModalBox does.
    QWidget owner;
    // Starts the server, serves the page at /ad.htm, then writes the server's own address as 网站. A
    // Notice built afterwards fetches from this loopback server.
    Site(const QByteArray& page = kPage)
    {
        server.listen();
        server.route("/ad.htm", HttpServer::ok(page));
        Config(folder.app()).WriteConfig(u"网站"_s, server.site());
    }
    // Drops the server's open connections while it is still whole.
    ~Site() { server.refuse(); }
    // A fresh Config over the same folder on each call. failedLoadClosesTheWindow writes 网站
    // through one of them before the Notice is built from another.
    Config config() const { return Config(folder.app()); }
};

} // namespace

class TestNotice : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void placement_data();
    void placement();
    void windowIsAFixedToolWindowInTheCorner();
    void showsTheNoticePage_data();
    void showsTheNoticePage();
    void picturesFollowThePage();
    void pageLinksGoToTheBrowser();
    void failedLoadClosesTheWindow_data();
    void failedLoadClosesTheWindow();
    void hourlyRule_data();
    void hourlyRule();
    void openWindowIsLeftAlone();
    void hourlyCheckOverModalBox();

    void startOpensNoticeOnTheMainWindow();
    void placeholderSiteClosesQuietly();
    void helpBox();
    void outsideLinks_data();
    void outsideLinks();
    void linkWithoutBrowserTellsTheAddress();
    void timerTickRunsTheHourlyCheck();
};

// Several tests install openers that capture their locals by reference. Clearing the opener after
// each test keeps a later test from calling into a finished one.
void TestNotice::cleanup() { Links::setOpener({}); }

// noticePlacement takes the screen, the frame margins, the wanted client size and the gap, and
// returns the outer top-left and the shrunken client size.
void TestNotice::placement_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<int>("gap");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QSize>("newClient");
    QTest::newRow("no frame") << QRect(0, 0, 800, 600) << QMargins() << QSize(254, 161) << 13 << QPoint(546, 426)
                              << QSize(254, 161);
    // The right edge stops short by the borders; the bottom is 13 + caption + borders above the screen's.
    QTest::newRow("framed") << QRect(0, 0, 1920, 1080) << QMargins(4, 24, 4, 4) << QSize(254, 161) << 13
                            << QPoint(1658, 878) << QSize(246, 133);
    // Worked through: the screen's right edge is 3200. x = 3200 - 254 - (1 + 1) = 2944. y = 1024 -
    // 161 - 13 - (20 + 1) = 829. The client shrinks to 252 by 140, so the outer frame stays 254 by
    // 161.
    QTest::newRow("screen right of another") << QRect(1920, 0, 1280, 1024) << QMargins(1, 20, 1, 1) << QSize(254, 161)
                                             << 13 << QPoint(2944, 829) << QSize(252, 140);
}

void TestNotice::placement()
{
    QFETCH(QRect, screen);
    QFETCH(QMargins, frame);
    QFETCH(QSize, client);
    QFETCH(int, gap);
    QFETCH(QPoint, topLeft);
    QFETCH(QSize, newClient);
    // A pure function of its four inputs, so the geometry is checked here without any window.
    const NoticePlacement p = noticePlacement(screen, frame, client, gap);
    QCOMPARE(p.outerTopLeft, topLeft);
    QCOMPARE(p.client, newClient);
    // The outer size after the move is what the client size was.
    QCOMPARE(p.client.width() + frame.left() + frame.right(), client.width());
    QCOMPARE(p.client.height() + frame.top() + frame.bottom(), client.height());
}

void TestNotice::windowIsAFixedToolWindowInTheCorner()
{
    Site site;
    Notice notice(site.config(), site.prompts, &site.owner, &site.network);
    notice.open();
    NoticeWindow* w = notice.window();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->objectName(), u"info"_s);
    QCOMPARE(w->windowTitle(), u"系统消息"_s);
    QCOMPARE(w->windowType(), Qt::Tool);
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes mean the author cannot resize the window.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->parentWidget(), &site.owner);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QMargins frame = w->windowHandle()->frameMargins();
    // The expected client size and gap in twips, put through the same placement function that the
    // table above checks.
    const NoticePlacement p = noticePlacement(screen, frame, QSize(twips(3810), twips(2415)), twips(200));
    QCOMPARE(w->frameGeometry().topLeft(), p.outerTopLeft);
    QCOMPARE(w->size(), p.client);
    // The frame's right edge sits the horizontal borders short of the screen's edge, as in the
    // framed rows.
    QCOMPARE(w->frameGeometry().right(), screen.right() - frame.left() - frame.right());
    QCOMPARE(w->frameGeometry().bottom(), screen.bottom() - twips(200) - frame.top() - frame.bottom());
    // The page view keeps its laid-out size and is cut off by the window.
    QCOMPARE(w->web()->objectName(), u"Web"_s);
    QCOMPARE(w->web()->geometry(), QRect(0, 0, twips(3855), twips(2415)));
    QVERIFY(w->web()->width() > w->width());
}

void TestNotice::showsTheNoticePage_data()
{
    // The page text must come out right whether the charset is named by a meta tag, by the header,
    // or not at all, for both GBK and UTF-8 bytes.
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("code page 936 named in the page") << QByteArray("text/html") << kPage;
    QTest::newRow("utf-8 named in the header")
        << QByteArray("text/html; charset=utf-8") << QByteArray("<p>" + u"本周公告"_s.toUtf8() + "</p>");
    QTest::newRow("code page 936 unnamed")
        << QByteArray("text/html") << QByteArray("<p>" + gbk(u"本周公告"_s) + "</p>");
    QTest::newRow("utf-8 unnamed") << QByteArray() << QByteArray("<p>" + u"本周公告"_s.toUtf8() + "</p>");
}

void TestNotice::showsTheNoticePage()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    HttpServer::Reply reply = HttpServer::ok(body);
    // The header is added only when the row gives one. The "utf-8 unnamed" row sends no
    // Content-Type at all.
    if (!contentType.isEmpty()) reply.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    Site site;
    site.server.route("/ad.htm", reply);
    Notice notice(site.config(), site.prompts, &site.owner, &site.network);
    notice.open();
    QTRY_VERIFY(notice.window()->web()->toPlainText().contains(u"本周公告"_s));
    // A single GET for the notice page. The link to news.htm is not followed.
    QCOMPARE(paths(site.server), QList<QByteArray>{"/ad.htm"});
    QCOMPARE(site.server.requests[0].method, QByteArray("GET"));
    // No script runs and none shows.
    QVERIFY(!notice.window()->web()->toPlainText().contains(u"脚本"_s));
    QVERIFY(!notice.window()->web()->toPlainText().contains(u"document"_s));
    // Waits briefly so that a late failure would have had time to close the window.
    QTest::qWait(50);
    QVERIFY(notice.isOpen());
    QVERIFY(site.prompts.asked.isEmpty());
}

void TestNotice::picturesFollowThePage()
{
    // An 8×8 red PNG built in memory and served at /img/logo.png. A size of 8 by 8 read back from
    // the document proves this picture was loaded.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    Site site("<p>pic</p><img src=\"img/logo.png\"><img src=\"missing.png\"><img src=\"file:///etc/hostname\">");
    site.server.route("/img/logo.png", HttpServer::ok(png));
    Notice notice(site.config(), site.prompts, &site.owner, &site.network);
    notice.open();
    NoticeView* web = notice.window()->web();
    QTRY_VERIFY(web->toPlainText().contains(u"pic"_s));
    web->document()->size(); // lays the page out, which asks for its pictures
    web->repaint();
    const QUrl logo = site.server.url(u"/img/logo.png"_s);
    // The relative src is resolved against the server's address before the resource is looked up.
    QTRY_VERIFY(web->document()->resource(QTextDocument::ImageResource, logo).isValid());
    QCOMPARE(qvariant_cast<QImage>(web->document()->resource(QTextDocument::ImageResource, logo)).size(), QSize(8, 8));
    // The missing picture is still requested. The window must stay open after that request fails.
    QTRY_VERIFY(paths(site.server).contains("/missing.png"));
    // A missing picture is no failed page.
    QTest::qWait(50);
    QVERIFY(notice.isOpen());
}

void TestNotice::pageLinksGoToTheBrowser()
{
    QList<QUrl> opened;
    // Records every URL handed to the browser and reports success, so no real browser starts.
    Links::setOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    Site site("<p><a href=\"news.htm\">news</a></p><p><a href=\"file:///etc/passwd\">local</a></p>"
              "<p><a href=\"javascript:alert(1)\">script</a></p>");
    Notice notice(site.config(), site.prompts, &site.owner, &site.network);
    notice.open();
    NoticeView* web = notice.window()->web();
    QTRY_VERIFY(web->toPlainText().contains(u"news"_s));

    // A real click on each link in turn.
    auto click = [web](const QString& text) {
        QTextCursor c = web->document()->find(text);
        QVERIFY(!c.isNull());
        // Moves the caret one character into the found text, so the click point lies inside the
        // link rather than on its edge.
        c.setPosition(c.selectionStart() + 1);
        QTest::mouseClick(web->viewport(), Qt::LeftButton, {}, web->cursorRect(c).center());
    };
    click(u"news"_s);
    // The relative href is resolved against the site's address before it goes to the browser.
    QCOMPARE(opened, QList<QUrl>{site.server.url(u"/news.htm"_s)});
    // Nothing but web pages leaves the window.
    click(u"local"_s);
    click(u"script"_s);
    // The file and javascript links reach no opener and show no message.
    QCOMPARE(opened.size(), 1);
    QVERIFY(site.prompts.asked.isEmpty());
    // The view itself never follows a link.
    QVERIFY(web->toPlainText().contains(u"news"_s));
    QCOMPARE(paths(site.server), QList<QByteArray>{"/ad.htm"});
}

void TestNotice::failedLoadClosesTheWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("not found") << u"404"_s;
    QTest::newRow("server error") << u"500"_s;
    QTest::newRow("connection refused") << u"refused"_s;
    QTest::newRow("no answer in time") << u"silent"_s;
    QTest::newRow("broken off") << u"cut"_s;
    QTest::newRow("far too large") << u"huge"_s;
    QTest::newRow("placeholder site") << u"placeholder"_s;
    QTest::newRow("no address at all") << u"garbage"_s;
}

// Each row prepares one way for the load to fail before the Notice is built.
void TestNotice::failedLoadClosesTheWindow()
{
    QFETCH(QString, how);
    Site site;
    if (how == u"404"_s) site.server.route("/ad.htm", HttpServer::status(404, "Not Found", "<h1>gone</h1>"));
    if (how == u"500"_s) site.server.route("/ad.htm", HttpServer::status(500, "Internal Server Error", "oops"));
    if (how == u"refused"_s) site.server.refuse();
    if (how == u"silent"_s) site.server.route("/ad.htm", HttpServer::silent());
    if (how == u"cut"_s) {
        HttpServer::Reply r = HttpServer::ok("<p>half");
        // Content-Length promises 5000 bytes, but only "<p>half" is sent before the connection
        // closes.
        r.autoLength = false;
        r.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("5000")));
        r.end = HttpServer::End::CloseEarly;
        site.server.route("/ad.htm", r);
    }
    // 3 << 20 is 3,145,728 bytes of 'a'.
    if (how == u"huge"_s) site.server.route("/ad.htm", HttpServer::ok(QByteArray(3 << 20, 'a')));
    // An empty 网站 in the config.
    if (how == u"placeholder"_s) site.config().WriteConfig(u"网站"_s, QString());
    if (how == u"garbage"_s) site.config().WriteConfig(u"网站"_s, u"::not an address::"_s);

    Notice notice(site.config(), site.prompts, &site.owner, &site.network);
    // A 300 timeout lets the "silent" row fail well inside the 3000 ms the test waits.
    notice.setTimeout(300);
    notice.open();
    // Visible at once; the failure arrives afterwards.
    QVERIFY(notice.isOpen());
    // Guarded pointer, so the deleted window reads as null instead of dangling.
    QPointer<NoticeWindow> w = notice.window();
    QTRY_VERIFY_WITH_TIMEOUT(!notice.isOpen(), 3000);
    QTRY_VERIFY(w.isNull()); // closing unloads it
    QVERIFY(site.prompts.asked.isEmpty());
}

// Only minute 0 opens the notice, at any second within it. Minutes 1 to 59 never do, whatever the
// hour.
void TestNotice::hourlyRule_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("opens");
    QTest::newRow("full hour") << at(10, 0) << true;
    QTest::newRow("late in minute 0") << at(23, 0, 59) << true;
    QTest::newRow("midnight") << at(0, 0) << true;
    QTest::newRow("minute 1") << at(10, 1) << false;
    QTest::newRow("half past") << at(10, 30) << false;
    QTest::newRow("minute 59") << at(9, 59, 59) << false;
}

void TestNotice::hourlyRule()
{
    QFETCH(QDateTime, now);
    QFETCH(bool, opens);
    Site site;
    Notice notice(site.config(), site.prompts, &site.owner, &site.network);
    // The time is passed in, so the rule is tested without the real clock.
    notice.hourlyCheck(now);
    QCOMPARE(notice.isOpen(), opens);
    if (opens) {
        QTRY_COMPARE(paths(site.server), QList<QByteArray>{"/ad.htm"});
        QTRY_VERIFY(notice.window()->web()->toPlainText().contains(u"本周公告"_s));
    } else {
        // Without opening, not a single request may reach the server.
        QTest::qWait(50);
        QVERIFY(site.server.requests.isEmpty());
    }
}

void TestNotice::openWindowIsLeftAlone()
{
    Site site;
    Notice notice(site.config(), site.prompts, &site.owner, &site.network);
    notice.open();
    NoticeWindow* first = notice.window();
    QTRY_VERIFY(first->web()->toPlainText().contains(u"本周公告"_s));
    first->move(first->pos() - QPoint(30, 30)); // the author moved it

    // A full hour while the window is open keeps the same window and loads nothing.
    notice.hourlyCheck(at(11, 0));
    QCOMPARE(notice.window(), first);
    QTest::qWait(100);
    QCOMPARE(site.server.requests.size(), 1); // not loaded again

    // Closed by the author, it opens afresh at the next full hour: placed and loaded anew.
    const QPoint placedAt = first->pos() + QPoint(30, 30);
    first->close();
    QVERIFY(!notice.isOpen());
    // Half past is no full hour, so the window stays shut.
    notice.hourlyCheck(at(11, 30));
    QVERIFY(!notice.isOpen());
    notice.hourlyCheck(at(12, 0));
    QVERIFY(notice.isOpen());
    // Reopens where the placement puts it, not where the author moved the old one.
    QCOMPARE(notice.window()->pos(), placedAt);
    QTRY_COMPARE(site.server.requests.size(), 2);
    QTRY_VERIFY(notice.window()->web()->toPlainText().contains(u"本周公告"_s));
}

void TestNotice::hourlyCheckOverModalBox()
{
    Site site;
    site.owner.show();
    Notice notice(site.config(), site.prompts, &site.owner, &site.network);
    QDialog box(&site.owner);
    box.setModal(true);
    bool checked = false;
    // A zero-delay shot runs inside box.exec()'s event loop, so the hourly check happens while the
    // modal box is up.
    QTimer::singleShot(0, &box, [&] {
        QCOMPARE(QApplication::activeModalWidget(), &box);
        QWidget* focusBefore = QApplication::activeWindow();
        notice.hourlyCheck(at(14, 0));
        QVERIFY(notice.isOpen());
        QCOMPARE(QApplication::activeModalWidget(), &box);
        // Opening the notice must take neither the modal status nor the active window away from
        // the box.
        QCOMPARE(QApplication::activeWindow(), focusBefore);
        QVERIFY(box.isVisible());
        checked = true;
        // The page loads while the box stays up.
        QTRY_VERIFY(notice.window()->web()->toPlainText().contains(u"本周公告"_s));
        QVERIFY(box.isVisible());
        box.accept();
    });
    QCOMPARE(box.exec(), int(QDialog::Accepted));
    // Proves the lambda ran, since its checks would otherwise be skipped silently.
    QVERIFY(checked);
    QVERIFY(notice.isOpen());
}

void TestNotice::startOpensNoticeOnTheMainWindow()
{
    Site site;
    // Loading the main window opens the notice as its child named info and fetches /ad.htm once.
    MainWindow mainWindow(site.folder.app(), site.prompts);
    mainWindow.load();
    auto* info = mainWindow.findChild<NoticeWindow*>(u"info"_s);
    QVERIFY(info);
    QVERIFY(info->isVisible());
    QCOMPARE(info->parentWidget(), &mainWindow);
    QTRY_VERIFY(info->web()->toPlainText().contains(u"本周公告"_s));
    QCOMPARE(paths(site.server), QList<QByteArray>{"/ad.htm"});
}

void TestNotice::placeholderSiteClosesQuietly()
{
    // A fresh folder with no 网站 written.
    TestFolder folder;
    ScriptedPrompts prompts;
    MainWindow mainWindow(folder.app(), prompts);
    QElapsedTimer clock;
    clock.start();
    mainWindow.load();
    // Loading must not block on the network.
    QVERIFY(clock.elapsed() < 2000); // nothing waits for the network
    QPointer<NoticeWindow> info = mainWindow.findChild<NoticeWindow*>(u"info"_s);
    QVERIFY(info);
    QTRY_VERIFY_WITH_TIMEOUT(info.isNull(), 1000);
    QVERIFY(prompts.messages().isEmpty());
    // Loading writes no config.ini into the folder.
    QVERIFY(!folder.exists(u"config.ini"_s));
}

void TestNotice::helpBox()
{
    TestFolder folder;
    ScriptedPrompts prompts;
    MainWindow mainWindow(folder.app(), prompts);
    QCOMPARE(mainWindow.action(u"Help"_s)->shortcut(), QKeySequence(Qt::Key_F1));
    // The Help command and toolbar button 20 each show the same message, so two are recorded.
    mainWindow.action(u"Help"_s)->trigger();
    WindowDriver::toolButton(mainWindow, 20)->trigger();
    const QList<ScriptedPrompts::Asked> shown = prompts.messages();
    QCOMPARE(shown.size(), 2);
    for (const auto& m : shown) {
        QCOMPARE(m.title, u"帮助说明"_s);
        QCOMPARE(m.icon, MsgIcon::Question);
        // Four lines joined by CRLF with nothing after the last one, hence three \n and three \r.
        QCOMPARE(m.text.split(u"\r\n"_s), (QStringList{u"先添加作品(书籍)及章节"_s, u"然后撰写文稿会自动保存"_s,
                                                       u"本程序提供快速书写功能"_s, u"按F7添加编辑书写的词条"_s}));
        QVERIFY(!m.text.endsWith(u"\n"_s));
        QCOMPARE(m.text.count(u'\n'), 3);
        QCOMPARE(m.text.count(u'\r'), 3);
    }
}

void TestNotice::outsideLinks_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("address");
    // The address is the site plus u.htm for mDon or book.asp for mBug. A trailing slash on the
    // site is not doubled, and a folder with no 网站 uses the default site.
    QTest::newRow("donation") << u"mDon"_s << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8080/u.htm"_s;
    QTest::newRow("feedback") << u"mBug"_s << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8080/book.asp"_s;
    QTest::newRow("site with a slash") << u"mBug"_s << u"https://qinghe.test/"_s << u"https://qinghe.test/book.asp"_s;
    QTest::newRow("default site") << u"mDon"_s << QString() << u"http://qinghe.example/u.htm"_s;
}

void TestNotice::outsideLinks()
{
    QFETCH(QString, command);
    QFETCH(QString, site);
    QFETCH(QString, address);
    TestFolder folder;
    // Writes 网站 only when the row gives one, so the "default site" row starts with none.
    if (!site.isEmpty()) Config(folder.app()).WriteConfig(u"网站"_s, site);
    ScriptedPrompts prompts;
    QList<QUrl> opened;
    Links::setOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    MainWindow mainWindow(folder.app(), prompts);
    mainWindow.action(command)->trigger();
    QCOMPARE(opened, QList<QUrl>{QUrl(address)});
    QVERIFY(prompts.asked.isEmpty());
}

void TestNotice::linkWithoutBrowserTellsTheAddress()
{
    TestFolder folder;
    Config(folder.app()).WriteConfig(u"网站"_s, u"http://127.0.0.1:8080"_s);
    ScriptedPrompts prompts;
    // The opener reports failure, which makes the window show the address in a message instead.
    Links::setOpener([](const QUrl&) { return false; });
    MainWindow mainWindow(folder.app(), prompts);
    mainWindow.action(u"mDon"_s)->trigger();
    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY(prompts.messages()[0].text.contains(u"http://127.0.0.1:8080/u.htm"_s));
    // The window goes on.
    mainWindow.action(u"mBug"_s)->trigger();
    // A second failed link shows a second message. One failure does not stop later commands.
    QCOMPARE(prompts.messages().size(), 2);
}

void TestNotice::timerTickRunsTheHourlyCheck()
{
    Site site;
    // With connections refused, any notice that opens fails at once.
    site.server.refuse(); // any notice window closes again at once
    MainWindow mainWindow(site.folder.app(), site.prompts);
    // The timer fires every minute. Only the tick that falls in minute 0 opens the notice.
    QCOMPARE(WindowDriver::hourlyTimer(mainWindow)->interval(), 60000);
    const int before = QDateTime::currentDateTime().time().minute();
    // Emits timeout directly instead of waiting up to a minute for the real tick.
    QMetaObject::invokeMethod(WindowDriver::hourlyTimer(mainWindow), "timeout");
    const int after = QDateTime::currentDateTime().time().minute();
    // The expected outcome depends on the minute, so a tick that straddles two minutes cannot be
    // judged.
    if (before != after) QSKIP("the minute turned during the tick");
    // The notice window exists right after the tick only if the minute was 0. Its failure arrives
    // later.
    QCOMPARE(mainWindow.findChild<NoticeWindow*>(u"info"_s) != nullptr, before == 0);
}

QTEST_MAIN(TestNotice)
#include "test_notice.moc"
