// The online phrase-library update against a real HTTP server on 127.0.0.1: progress texts, the
// finish that installs the library, and every way a download can fail.
#include "phrases/phraseinstall.h"
#include "phrases/phraseupdate.h"
#include "settings/site.h"
#include "support/cabwriter.h"
#include "support/httpserver.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Exercises a PhraseDownload against a local HttpServer through Rig, which records every caption,
// progress value, message prompt, reload and close in the order they happen. Each test routes
// scripted replies to the server: bodies sent in pieces, status codes, stalls, early closes,
// redirects and cookies. It then compares the recorded sequence, the requests the server saw, and
// the folder tree before and after. Helpers build cabinets of an exact byte size, list the folder
// tree, and fill a loopback listener's backlog so a connect never completes. kConnecting is the
// caption shown from BeginLoad until the first bytes arrive.
const QString kConnecting = QStringLiteral("正在连接服务器,请稍候...");
const QString kHeading = QStringLiteral("快速写作词条库在线更新");
// The cookie sent while the site has set none.
const QString kFirstCookie = QStringLiteral("qhw=lib");

// A cabinet of exactly size bytes holding one category file.
QByteArray cabinetOfSize(int size, const QString& name = QStringLiteral("人物.txt"))
{
    const QByteArray rawName = name.toUtf8();
    // The payload is what remains after the container overhead CabWriter reports for this one
    // name, so the finished cabinet lands on exactly size bytes.
    int payload = size - CabWriter::overhead({rawName}, size);
    QByteArray content;
    // Numbered lines are appended until the content reaches at least the payload, and the truncate
    // below trims it to the exact length. Tests depend on the exact size because percentages
    // follow from it: 1000 of 5000 bytes is 20.00%.
    for (int i = 0; content.size() < payload; ++i) content += gbk(QStringLiteral("词条%1\r\n").arg(i));
    content.truncate(payload);
    const QByteArray cab = CabWriter().add(name, content).bytes();
    Q_ASSERT(cab.size() == size);
    return cab;
}

// Returns sorted paths relative to root for every file and folder, hidden ones included. Sorting
// makes before and after snapshots comparable regardless of iteration order.
QStringList listTree(const QString& root)
{
    QStringList all;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(root).relativeFilePath(it.next());
        if (!rel.startsWith(QLatin1String(".xdg-data"))) all.append(rel); // the test's own desktop trash
    }
    all.sort();
    return all;
}

// One update with everything it shows recorded.
struct Rig {
    TestFolder folder;
    ScriptedPrompts prompts;
    QNetworkAccessManager network;
    HttpServer server;
    // Members are constructed in declaration order, so folder and network already exist when
    // download receives &network and folder.app().
    PhraseDownload download{&network, folder.app(), prompts};
    // Holds the second argument of every captionsChanged, in order.
    QStringList labs;
    QList<int> bars;
    QStringList events; // "message:<text>", "reload", "close" in the order they happened
    // Counts closeRequested signals. Tests wait on this value rather than on events.
    int closes = 0;

    Rig()
    {
        network.setProxy(QNetworkProxy::NoProxy);
        if (!server.listen()) qFatal("the test server cannot listen on 127.0.0.1");
        // An existing category file. Tests use it to show that an install keeps older files and
        // that a failure leaves them untouched.
        folder.write(QStringLiteral("late/旧.txt"), gbk(QStringLiteral("旧词条")));
        // The download is the context object, so these lambdas are disconnected when it is
        // destroyed, before the lists they append to.
        QObject::connect(&download, &PhraseDownload::captionsChanged, &download,
                         [this](const QString&, const QString& lab) { labs.append(lab); });
        QObject::connect(&download, &PhraseDownload::progressChanged, &download, [this](int v) { bars.append(v); });
        QObject::connect(&download, &PhraseDownload::closeRequested, &download, [this] {
            ++closes;
            events.append(QStringLiteral("close"));
        });
        download.reloadLibrary = [this] { events.append(QStringLiteral("reload")); };
        // This default recorder can be replaced by a test that needs to act while the message is
        // up.
        prompts.onMessage = [this](const ScriptedPrompts::Asked& a) {
            events.append(QStringLiteral("message:") + a.text);
        };
    }
    QUrl url() const { return server.url(QStringLiteral("/down/late.cab")); }
    // Spins the event loop for up to 10 s until the first close is recorded.
    bool waitClosed()
    {
        return QTest::qWaitFor([this] { return closes > 0; }, 10000);
    }
    // Used where an update ends without a close, so the only sign that it finished is isRunning
    // turning false.
    bool waitIdle()
    {
        return QTest::qWaitFor([this] { return !download.isRunning(); }, 10000);
    }
};

// Every "Cookie" header of a request, in order.
QList<QByteArray> cookieHeaders(const HttpServer::Request& request)
{
    // Names are matched case-insensitively and every occurrence is kept, so a request carrying two
    // Cookie headers yields two entries.
    QList<QByteArray> all;
    for (const auto& [name, value] : request.headers)
        if (name.compare("Cookie", Qt::CaseInsensitive) == 0) all.append(value);
    return all;
}

// A listener on 127.0.0.1 that never accepts, with its backlog filled: the kernel drops further
// connection attempts, so a client waits for the connection without ever getting it.
class FullBacklog {
public:
    FullBacklog()
    {
        // Binding to port 0 lets the kernel pick a free port, which getsockname reads back below.
        // If any of these steps fails, m_full stays false and the test that uses this class skips.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
            || ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        // Connect until one attempt hangs: that one shows the queue is full.
        for (int i = 0; i < 16; ++i) {
            // Non-blocking, so connect returns at once. A poll that sees no writability within 300
            // ms means the attempt is still pending. At most 16 attempts are made.
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            // Stored before connecting so the destructor closes every socket, including the one
            // that hung.
            m_clients.append(c);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            pollfd p{c, POLLOUT, 0};
            if (::poll(&p, 1, 300) == 0) {
                m_full = true;
                return;
            }
        }
    }
    ~FullBacklog()
    {
        for (int c : std::as_const(m_clients)) ::close(c);
        if (m_listener >= 0) ::close(m_listener);
    }
    bool isFull() const { return m_full; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/down/late.cab").arg(m_port)); }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    bool m_full = false;
    QList<int> m_clients;
};

} // namespace

// Lets HttpServer::Reply serve as a QTest data column and be fetched with QFETCH in requestFails.
Q_DECLARE_METATYPE(HttpServer::Reply)

class TestDownload : public QObject {
    Q_OBJECT

private slots:
    void progressInPiecesThenInstall();
    void addressAndCookieFromSettings();
    void statusOtherThanOk_data();
    void statusOtherThanOk();
    void requestFails_data();
    void requestFails();
    void finishFailsLeavesLibrary_data();
    void finishFailsLeavesLibrary();
    void entryWithPathStaysInLate();
    void unknownLengthDoesNothing_data();
    void unknownLengthDoesNothing();
    void secondUpdateWhileRunning();
    void twoUpdatesInARun();
    void abandonWritesNothing();
    void unusableAddress_data();
    void unusableAddress();
    void followsRedirect();
    void cookieIsAlwaysTheConfiguredPair();
    void connectGivesUpAfterFiveSeconds();
};

// The 5000-byte cabinet arrives as pieces of 1000, 3000 and 1000 bytes. Cumulative counts give
// 1000/5000 = 20%, 4000/5000 = 80% and 5000/5000 = 100%, after the initial 0.
void TestDownload::progressInPiecesThenInstall()
{
    Rig rig;
    const QByteArray cab = cabinetOfSize(5000);
    rig.server.route("/down/late.cab", HttpServer::ok(cab, {1000, 3000, 1000}, 80));
    bool installedDuringBox = false;
    // Replaces the default recorder so the test can check, at the moment the message appears, that
    // the new file is already installed and that BeginLoad is refused.
    rig.prompts.onMessage = [&](const ScriptedPrompts::Asked& a) {
        rig.events.append(QStringLiteral("message:") + a.text);
        installedDuringBox = rig.folder.exists(QStringLiteral("late/人物.txt"));
        // A second update asked for while the box is up does not start.
        QVERIFY(!rig.download.BeginLoad(rig.url()));
    };

    QVERIFY(rig.download.BeginLoad(rig.url()));
    QCOMPARE(rig.download.heading(), kHeading);
    QCOMPARE(rig.download.statusText(), kConnecting);
    QVERIFY(rig.waitClosed());

    QCOMPARE(rig.labs, (QStringList{kConnecting, QStringLiteral("下载进度：20.00%"), QStringLiteral("下载进度：80.00%"),
                                    QStringLiteral("下载进度：100.00%")}));
    QCOMPARE(rig.bars, (QList<int>{0, 20, 80, 100}));
    QCOMPARE(rig.download.heading(), kHeading);
    QCOMPARE(rig.download.ExpectedBytes(), 5000);
    QCOMPARE(rig.download.ReceivedBytes(), 5000);
    // The success message comes first, then the library reload, then the close.
    QCOMPARE(rig.events,
             (QStringList{QStringLiteral("message:更新完成!"), QStringLiteral("reload"), QStringLiteral("close")}));
    const auto asked = rig.prompts.messages();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("提示"));
    QCOMPARE(asked[0].icon, MsgIcon::Information);
    QVERIFY(installedDuringBox);

    // The downloaded cabinet file is not left in the application folder after the install.
    QVERIFY(!rig.folder.exists(QStringLiteral("late.cab")));
    QVERIFY(rig.folder.read(QStringLiteral("late/人物.txt")).startsWith(gbk(QStringLiteral("词条0\r\n词条1\r\n"))));
    QCOMPARE(rig.folder.read(QStringLiteral("late/旧.txt")), gbk(QStringLiteral("旧词条")));
    QVERIFY(!rig.download.isRunning());

    QCOMPARE(rig.server.requests.size(), 1);
    QCOMPARE(rig.server.requests[0].method, QByteArray("GET"));
    QCOMPARE(rig.server.requests[0].path, QByteArray("/down/late.cab"));
    // With no configured cookie, the request carries the default pair. It also asks for an
    // uncompressed body, which keeps received bytes equal to Content-Length.
    QCOMPARE(rig.server.requests[0].header("Cookie"), kFirstCookie.toLatin1());
    QCOMPARE(rig.server.requests[0].header("Accept-Encoding"), QByteArray("identity"));
}

void TestDownload::addressAndCookieFromSettings()
{
    {
        TestFolder empty;
        const Config config(empty.app());
        // An empty folder has no config.ini, so the default site address and cookie apply.
        QCOMPARE(phraseLibraryUrl(config), QUrl(QStringLiteral("http://qinghe.example/down/late.cab")));
        QCOMPARE(siteCookie(config), kFirstCookie);
        QVERIFY(QRegularExpression(QStringLiteral("^[a-z]{3}=[a-z]{3}$")).match(kFirstCookie).hasMatch());
    }
    Rig rig;
    // The site is written with a trailing slash, yet the comparison below expects rig.url(). The
    // library path must therefore be joined to it without a doubled slash.
    rig.folder.write(QStringLiteral("config.ini"),
                     gbk(QStringLiteral("[config]\r\n网站=%1/\r\nCookie=abc=xyz\r\n").arg(rig.server.site())));
    const Config config(rig.folder.app());
    QCOMPARE(phraseLibraryUrl(config), rig.url());
    rig.server.route("/down/late.cab", HttpServer::ok(cabinetOfSize(300)));
    QVERIFY(rig.download.BeginLoad(phraseLibraryUrl(config)));
    QVERIFY(rig.waitClosed());
    QCOMPARE(rig.server.requests.value(0).header("Cookie"), QByteArray("abc=xyz"));
    QCOMPARE(rig.events.value(0), QStringLiteral("message:更新完成!"));

    // A value that would break the header line is not sent.
    rig.folder.write(QStringLiteral("config.ini"), gbk(QStringLiteral("[config]\r\nCookie=a=b\x01X-Evil: 1\r\n")));
    QCOMPARE(siteCookie(config), kFirstCookie);
}

void TestDownload::statusOtherThanOk_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QString>("shown");
    // Each row pairs a status and reason phrase with the text the message shows. A UTF-8 reason is
    // shown decoded, and an empty reason falls back to "HTTP " followed by the code.
    QTest::newRow("404") << 404 << QByteArray("Not Found") << QStringLiteral("Not Found");
    QTest::newRow("500") << 500 << QByteArray("Internal Server Error") << QStringLiteral("Internal Server Error");
    QTest::newRow("403 in Chinese") << 403 << QStringLiteral("禁止访问").toUtf8() << QStringLiteral("禁止访问");
    QTest::newRow("no reason") << 503 << QByteArray() << QStringLiteral("HTTP 503");
}

void TestDownload::statusOtherThanOk()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QString, shown);
    Rig rig;
    // The body is a valid cabinet, but a non-OK status must keep it from being installed.
    rig.server.route("/down/late.cab", HttpServer::status(status, reason, cabinetOfSize(3000)));
    const QStringList before = listTree(rig.folder.root());
    QVERIFY(rig.download.BeginLoad(rig.url()));
    QVERIFY(rig.waitClosed());
    QTest::qWait(50); // nothing more may follow
    QCOMPARE(rig.events, (QStringList{QStringLiteral("message:") + shown, QStringLiteral("close")}));
    QCOMPARE(rig.prompts.messages().value(0).title, QStringLiteral("提示"));
    QCOMPARE(rig.prompts.messages().value(0).icon, MsgIcon::Critical);
    QCOMPARE(rig.labs, QStringList{kConnecting});
    // ExpectedBytes stays 0 because a non-OK reply never reaches the progress stage.
    QCOMPARE(rig.download.ExpectedBytes(), 0);
    QCOMPARE(listTree(rig.folder.root()), before);
    QVERIFY(!rig.download.isRunning());
}

void TestDownload::requestFails_data()
{
    QTest::addColumn<HttpServer::Reply>("reply");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message");
    const QByteArray cab = cabinetOfSize(5000);

    // A default Reply combined with refuse() in the test makes the connection itself fail.
    QTest::newRow("refused") << HttpServer::Reply() << true << QStringLiteral("服务器拒绝连接");
    QTest::newRow("silent server") << HttpServer::silent() << false << QStringLiteral("接收数据超时");
    HttpServer::Reply stall = HttpServer::ok(cab, {2000});
    // Dropping the reply's last piece means less than the declared 5000 bytes is ever sent. Stall
    // then holds the connection open, and the CloseEarly variant below closes it instead.
    stall.pieces.removeLast();
    stall.autoLength = false;
    stall.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("5000")));
    stall.end = HttpServer::End::Stall;
    QTest::newRow("stalls mid-body") << stall << false << QStringLiteral("接收数据超时");
    HttpServer::Reply cut = stall;
    cut.end = HttpServer::End::CloseEarly;
    QTest::newRow("body cut short") << cut << false << QStringLiteral("服务器中断了连接");
    HttpServer::Reply hangUp = HttpServer::silent();
    hangUp.end = HttpServer::End::CloseEarly;
    QTest::newRow("hangs up without answer") << hangUp << false << QStringLiteral("服务器中断了连接");
    HttpServer::Reply huge = stall;
    // Replaces every header with a single Content-Length above the size limit. The limit message
    // repeats the declared byte count.
    huge.headers = {{"Content-Length", "100000000"}};
    QTest::newRow("larger than the limit") << huge << false << QStringLiteral("词库文件太大（100000000 字节）");
}

void TestDownload::requestFails()
{
    QFETCH(HttpServer::Reply, reply);
    QFETCH(bool, refused);
    QFETCH(QString, message);
    Rig rig;
    // Four 300 ms time-outs make the silent and stalling rows fail quickly instead of waiting for
    // the program's own values.
    rig.download.setTimeouts({300, 300, 300, 300});
    rig.server.route("/down/late.cab", reply);
    if (refused) rig.server.refuse();
    const QStringList before = listTree(rig.folder.root());

    QVERIFY(rig.download.BeginLoad(rig.url()));
    QVERIFY(rig.waitClosed());
    QTest::qWait(50);
    // Every failure here shares the reading-error prefix and ends with a close, with nothing in
    // between.
    QCOMPARE(rig.events, (QStringList{QStringLiteral("message:读取中发生错误: ") + message, QStringLiteral("close")}));
    QCOMPARE(rig.prompts.messages().value(0).title, QStringLiteral("提示"));
    QCOMPARE(rig.prompts.messages().value(0).icon, MsgIcon::Critical);
    QCOMPARE(listTree(rig.folder.root()), before);
    QVERIFY(!rig.download.isRunning());
}

void TestDownload::finishFailsLeavesLibrary_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("lateIsFile");
    QTest::addColumn<QString>("reason");
    // 5000 bytes of 'x' carry no cabinet signature.
    QByteArray junk(5000, 'x');
    QTest::newRow("no cabinet") << junk << false << QStringLiteral("不是词库压缩包");
    QByteArray damaged = cabinetOfSize(5000);
    // XOR with 0x55 corrupts the byte 100 bytes into the first data block, so the stored checksum
    // no longer matches.
    damaged[CabWriter::firstDataOffset(damaged) + 100] ^= 0x55;
    QTest::newRow("checksum fails") << damaged << false << QStringLiteral("校验失败");
    QTest::newRow("late is a file") << cabinetOfSize(5000) << true << QStringLiteral("“late”不是文件夹");
    // One valid entry and one entry with a hidden name inside a subfolder. The expected outcome is
    // that nothing at all is installed.
    QTest::newRow("refused entry name") << CabWriter()
                                               .add(QStringLiteral("a.txt"), QByteArray(3000, 'a'))
                                               .add(QStringLiteral("x/.隐藏.txt"), "x")
                                               .bytes()
                                        << false << QStringLiteral("不能使用");
}

void TestDownload::finishFailsLeavesLibrary()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, lateIsFile);
    QFETCH(QString, reason);
    Rig rig;
    if (lateIsFile) {
        QDir(rig.folder.path(QStringLiteral("late"))).removeRecursively();
        rig.folder.write(QStringLiteral("late"), "not a folder");
    }
    // A leftover cabinet from an earlier run. It is removed from before, so the final comparison
    // shows it is gone after the failed finish.
    rig.folder.write(QStringLiteral("late.cab"), "left over from before");
    QStringList before = listTree(rig.folder.root());
    before.removeAll(QStringLiteral("late.cab"));
    // When late is a file, its content is the thing that must survive. Otherwise the old category
    // file inside it is checked.
    const QString probe = lateIsFile ? QStringLiteral("late") : QStringLiteral("late/旧.txt");
    const QByteArray oldLate = rig.folder.read(probe);
    rig.server.route("/down/late.cab", HttpServer::ok(body, {1000}, 20));

    QVERIFY(rig.download.BeginLoad(rig.url()));
    QVERIFY(rig.waitClosed());
    QCOMPARE(rig.events.size(), 2);
    QVERIFY2(rig.events[0].startsWith(QStringLiteral("message:词库更新失败：")), qPrintable(rig.events[0]));
    QVERIFY2(rig.events[0].contains(reason), qPrintable(rig.events[0]));
    QCOMPARE(rig.events[1], QStringLiteral("close"));
    QCOMPARE(rig.prompts.messages().value(0).title, QStringLiteral("提示"));
    QCOMPARE(rig.prompts.messages().value(0).icon, MsgIcon::Critical);
    QCOMPARE(listTree(rig.folder.root()), before);
    QCOMPARE(rig.folder.read(probe), oldLate);
}

void TestDownload::entryWithPathStaysInLate()
{
    Rig rig;
    // Raw names that climb out with .., use backslashes, or start at the root. The final tree
    // shows each one landing in late under its bare file name, while readme.htm is not installed.
    const QByteArray cab = CabWriter()
                               .addRaw("../x.txt", QByteArray(2000, 'x'), false)
                               .addRaw("..\\..\\y.txt", "y", false)
                               .addRaw("/abs/z.txt", "z", false)
                               .add(QStringLiteral("readme.htm"), "not a category")
                               .bytes();
    rig.server.route("/down/late.cab", HttpServer::ok(cab));
    QVERIFY(rig.download.BeginLoad(rig.url()));
    QVERIFY(rig.waitClosed());
    QCOMPARE(rig.events.value(0), QStringLiteral("message:更新完成!"));
    QCOMPARE(listTree(rig.folder.root()),
             (QStringList{QStringLiteral("late"), QStringLiteral("late/x.txt"), QStringLiteral("late/y.txt"),
                          QStringLiteral("late/z.txt"), QStringLiteral("late/旧.txt")}));
    // Nothing was written to the folder containing the root.
    QVERIFY(!QFileInfo::exists(QFileInfo(rig.folder.root()).dir().filePath(QStringLiteral("x.txt"))));
}

void TestDownload::unknownLengthDoesNothing_data()
{
    // An empty value means the header is left out entirely.
    QTest::addColumn<QByteArray>("length"); // empty: no header at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a number") << QByteArray("lots");
    QTest::newRow("negative") << QByteArray("-5000");
    QTest::newRow("zero") << QByteArray("0");
}

void TestDownload::unknownLengthDoesNothing()
{
    QFETCH(QByteArray, length);
    Rig rig;
    // autoLength is off, so the only Content-Length the client sees is the one added below, if
    // any.
    HttpServer::Reply reply = HttpServer::ok(cabinetOfSize(5000), {1000, 1000}, 10);
    reply.autoLength = false;
    if (!length.isEmpty()) reply.headers.append({"Content-Length", length});
    rig.server.route("/down/late.cab", reply);
    const QStringList before = listTree(rig.folder.root());

    QVERIFY(rig.download.BeginLoad(rig.url()));
    // These replies produce no close, so the test waits for the download to go idle instead.
    QVERIFY(rig.waitIdle());
    QTest::qWait(50);
    // No message, no reload and no close: the update ends silently and leaves the window open.
    QCOMPARE(rig.events, QStringList());
    QCOMPARE(rig.labs, QStringList{kConnecting});
    QCOMPARE(rig.bars, QList<int>{0});
    QCOMPARE(rig.download.ExpectedBytes(), 0);
    QCOMPARE(listTree(rig.folder.root()), before);

    // The window stays; a later update still works.
    rig.server.route("/down/late.cab", HttpServer::ok(cabinetOfSize(400)));
    QVERIFY(rig.download.BeginLoad(rig.url()));
    QVERIFY(rig.waitClosed());
    QCOMPARE(rig.events.value(0), QStringLiteral("message:更新完成!"));
}

void TestDownload::secondUpdateWhileRunning()
{
    Rig rig;
    // Pieces of 1000 and 1000 bytes out of 5000 give 20% and 40%. The rest then arrives together,
    // giving 100%.
    rig.server.route("/down/late.cab", HttpServer::ok(cabinetOfSize(5000), {1000, 1000}, 150));
    QVERIFY(rig.download.BeginLoad(rig.url()));
    QVERIFY(QTest::qWaitFor([&] { return rig.bars.size() > 1; }, 5000));
    // Refused while the first update is running, so the server sees only one request.
    QVERIFY(!rig.download.BeginLoad(rig.url()));
    QVERIFY(rig.waitClosed());
    QCOMPARE(rig.server.requests.size(), 1);
    QCOMPARE(rig.bars, (QList<int>{0, 20, 40, 100}));
    QCOMPARE(rig.events,
             (QStringList{QStringLiteral("message:更新完成!"), QStringLiteral("reload"), QStringLiteral("close")}));
}

void TestDownload::twoUpdatesInARun()
{
    Rig rig;
    // A single 1000-byte piece out of 4000 gives 25%, and the remaining 3000 bytes give 100%.
    rig.server.route("/down/late.cab", HttpServer::ok(cabinetOfSize(4000), {1000}, 30));
    for (int run = 1; run <= 2; ++run) {
        rig.labs.clear();
        rig.bars.clear();
        QVERIFY(rig.download.BeginLoad(rig.url()));
        // closes accumulates across runs, so the second run waits for the count to reach 2.
        QVERIFY(QTest::qWaitFor([&] { return rig.closes == run; }, 10000));
        QCOMPARE(rig.labs,
                 (QStringList{kConnecting, QStringLiteral("下载进度：25.00%"), QStringLiteral("下载进度：100.00%")}));
        QCOMPARE(rig.bars, (QList<int>{0, 25, 100}));
    }
    QCOMPARE(rig.prompts.messages().size(), 2);
    QVERIFY(!rig.folder.exists(QStringLiteral("late.cab")));
}

void TestDownload::abandonWritesNothing()
{
    Rig rig;
    rig.server.route("/down/late.cab", HttpServer::ok(cabinetOfSize(5000), {1000}, 200));
    const QStringList before = listTree(rig.folder.root());
    QVERIFY(rig.download.BeginLoad(rig.url()));
    // Abandons only after the server has the request, so the reply is already being served.
    QVERIFY(QTest::qWaitFor([&] { return rig.server.requests.size() == 1; }, 5000));
    rig.download.abandon();
    // abandon stops the download at once rather than at a later event.
    QVERIFY(!rig.download.isRunning());
    // Gives any late reply time to arrive. None of it may produce events or files.
    QTest::qWait(400);
    QCOMPARE(rig.events, QStringList());
    QCOMPARE(listTree(rig.folder.root()), before);
}

void TestDownload::unusableAddress_data()
{
    QTest::addColumn<QString>("site");
    // A scheme other than http and a value that is not an address both yield the invalid-address
    // message, followed by a close.
    QTest::newRow("other scheme") << QStringLiteral("gopher://127.0.0.1");
    QTest::newRow("no address") << QStringLiteral("网站");
}

void TestDownload::unusableAddress()
{
    QFETCH(QString, site);
    Rig rig;
    rig.folder.write(QStringLiteral("config.ini"), gbk(QStringLiteral("[config]\r\n网站=%1\r\n").arg(site)));
    QVERIFY(rig.download.BeginLoad(phraseLibraryUrl(Config(rig.folder.app()))));
    QVERIFY(rig.waitClosed());
    QCOMPARE(rig.events,
             (QStringList{QStringLiteral("message:读取中发生错误: 网站地址无效"), QStringLiteral("close")}));
}

void TestDownload::followsRedirect()
{
    Rig rig;
    HttpServer::Reply moved = HttpServer::status(302, "Found");
    // A relative Location, resolved against the original request URL.
    moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("/files/late-2.cab")));
    rig.server.route("/down/late.cab", moved);
    rig.server.route("/files/late-2.cab", HttpServer::ok(cabinetOfSize(2000)));
    QVERIFY(rig.download.BeginLoad(rig.url()));
    QVERIFY(rig.waitClosed());
    QCOMPARE(rig.events.value(0), QStringLiteral("message:更新完成!"));
    QCOMPARE(rig.labs.constLast(), QStringLiteral("下载进度：100.00%"));
}

void TestDownload::cookieIsAlwaysTheConfiguredPair()
{
    Rig rig;
    // The notice page, on the manager the download is handed, leaves a cookie of the site's own.
    HttpServer::Reply page = HttpServer::ok("<p>notice</p>");
    page.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("sid=page; Path=/")));
    rig.server.route("/ad.htm", page);
    QNetworkReply* pageReply = rig.network.get(QNetworkRequest(rig.server.url(QStringLiteral("/ad.htm"))));
    QVERIFY(QTest::qWaitFor([pageReply] { return pageReply->isFinished(); }, 10000));
    pageReply->deleteLater();
    // The jar now holds the page's cookie for the download URL.
    QCOMPARE(rig.network.cookieJar()->cookiesForUrl(rig.url()).size(), 1);

    // The download sets one too, and leads through a redirect that sets another.
    HttpServer::Reply moved = HttpServer::status(302, "Found");
    moved.headers = {{"Location", "/files/late-2.cab"}, {"Set-Cookie", "hop=1; Path=/"}};
    rig.server.route("/down/late.cab", moved);
    HttpServer::Reply cab = HttpServer::ok(cabinetOfSize(2000));
    cab.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("sid=download; Path=/")));
    rig.server.route("/files/late-2.cab", cab);

    for (int round = 0; round < 2; ++round) {
        rig.closes = 0;
        QVERIFY(rig.download.BeginLoad(rig.url()));
        QVERIFY(rig.waitClosed());
    }
    QCOMPARE(rig.prompts.messages().size(), 2);
    QCOMPARE(rig.prompts.messages().constLast().text, QStringLiteral("更新完成!"));
    // One page request plus, in each of two rounds, the redirect and the file.
    QCOMPARE(rig.server.requests.size(), 5);
    // Index 0 is the page request and is skipped. Every download request, redirected ones
    // included, carries exactly one Cookie header with the default pair, and none of the jar's
    // cookies.
    for (int i = 1; i < rig.server.requests.size(); ++i) {
        QCOMPARE(cookieHeaders(rig.server.requests[i]), QList<QByteArray>{kFirstCookie.toLatin1()});
    }
}

void TestDownload::connectGivesUpAfterFiveSeconds()
{
    FullBacklog listener;
    // On systems where the loopback listener never shows a full queue, no connect can be made to
    // hang.
    if (!listener.isFull()) QSKIP("the loopback listener's backlog cannot be filled here");
    Rig rig; // the time-outs as the program uses them
    QElapsedTimer clock;
    clock.start();
    QVERIFY(rig.download.BeginLoad(listener.url()));
    // Waits 15 s, well beyond the program's connect time-out, so a late give-up still ends the
    // wait.
    QVERIFY(QTest::qWaitFor([&rig] { return rig.closes > 0; }, 15000));
    const qint64 took = clock.elapsed();
    QCOMPARE(rig.events,
             (QStringList{QStringLiteral("message:读取中发生错误: 连接服务器超时"), QStringLiteral("close")}));
    // Accepts 4900 ms to 8500 ms, allowing for timer granularity and scheduling delay around the
    // five-second time-out.
    QVERIFY2(took >= 4900 && took < 8500, qPrintable(QStringLiteral("gave up after %1 ms").arg(took)));
}

// Runs the tests without a GUI application object. The moc include below supplies the meta-object
// for TestDownload, which is declared in this file.
QTEST_GUILESS_MAIN(TestDownload)
#include "test_download.moc"
