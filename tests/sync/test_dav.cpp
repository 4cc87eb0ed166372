// The WebDAV target against a real server: Apache httpd with mod_dav and mod_dav_fs, started by the
// test on 127.0.0.1 with its own small configuration and stopped after. Names with spaces, %, +, #,
// full-width colons and Chinese round-trip, every change carries its precondition, a wrong
// password is one request and a clear reason, and two computers sync the book of real manuscripts
// through it byte for byte; faults the proxy injects (paging, 503 and 429, a full account, locks, a
// shallow listing, a server that ignores preconditions). More faults in test_davfaults.cpp.
#include "support/httpserver.h"
#include "sync/davtarget.h"
#include "syncfixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Sync;
using namespace SyncTest;

class TestDav : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void namesRoundTrip_data();
    void namesRoundTrip();
    void changesCarryPreconditions();
    void wrongPasswordIsOneRequest();
    void missingFolderIsNoEmptyLibrary();
    void twoComputersThroughTheServer();
    void budgetSpentStops();
    void probeSaysWhatIsWrong();
    void firstUploadAcrossBudgetWindows();
    void pagedListingsFollowed();
    void failedSecondPageDeletesNothing();
    void busyServerWaitedFor();
    void longBlockStopsTheSync();
    void volumeRenamedIsOneMove();
    void fullAccountStopsAndKeepsLocalFiles();
    void lockedFileSkippedAndRetried();
    void shallowListingDeletesNothing();
    void sloppyServerThroughTemporaries();
    void interruptedUploadNeverLandsElsewhere();
    void crashBetweenDeleteAndMoveFinished();

private:
    std::unique_ptr<Apache> m_apache;
    std::unique_ptr<DavTarget> target(const QString& folder, const QString& password = QStringLiteral("secret"))
    {
        return std::make_unique<DavTarget>(DavAccount{m_apache->url(folder), QStringLiteral("author"), password});
    }
};

void TestDav::initTestCase()
{
    if (!haveApache()) QSKIP("Apache httpd with mod_dav is not installed (scripts/deps.sh installs it)");
    m_apache = std::make_unique<Apache>();
    QVERIFY2(m_apache->start(), qPrintable(m_apache->log()));
}

void TestDav::namesRoundTrip_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("space, percent, plus, hash") << QStringLiteral("Book/书 名/第1章 100%+#1.txt");
    QTest::newRow("full-width colon") << QStringLiteral("Book/长夜：上/第2章：风起.txt");
    QTest::newRow("outside the BMP") << QStringLiteral("Book/卷😀/17 卷名.txt");
    QTest::newRow("what looks encoded") << QStringLiteral("Data/%E9%9D%92 & <a>.txt");
    QTest::newRow("question mark and semicolon") << QStringLiteral("Story/为什么?;=.txt");
}

void TestDav::namesRoundTrip()
{
    QFETCH(QString, path);
    const QString folder =
        QStringLiteral("names-%1").arg(QTest::currentDataTag() ? qHash(QString::fromUtf8(QTest::currentDataTag())) : 0);
    QVERIFY(!m_apache->makeFolder(folder).isEmpty());
    auto t = target(folder);
    const QByteArray bytes = QByteArray("\xff\xfe\0\0\x81\x7f\r\r\n", 9) + path.toUtf8();
    QString tag;
    const Outcome put = t->put(path, bytes, {}, &tag);
    QVERIFY2(put, qPrintable(put.reason + m_apache->log()));
    QVERIFY(!tag.isEmpty());
    // On the server's disk under the very name, and listed under it.
    QFile onDisk(m_apache->served(folder + QLatin1Char('/') + path));
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    QCOMPARE(onDisk.readAll(), bytes);
    const Listing l = t->list();
    QVERIFY2(l.complete, qPrintable(l.error));
    QCOMPARE(l.files.size(), size_t(1));
    QCOMPARE(l.files[0].path, path);
    QCOMPARE(l.files[0].size, qint64(bytes.size()));
    QCOMPARE(l.files[0].tag, tag);
    QString got;
    Outcome o;
    QCOMPARE(t->get(path, &got, &o).value_or(QByteArray()), bytes);
    QCOMPARE(got, tag);
}

void TestDav::changesCarryPreconditions()
{
    QVERIFY(!m_apache->makeFolder(QStringLiteral("pre")).isEmpty());
    auto t = target(QStringLiteral("pre"));
    const QString p = QStringLiteral("Book/书/第1章.txt");
    QString first, second;
    QVERIFY(t->put(p, "one", {}, &first));
    // A new file where one appeared meanwhile: refused, the other's bytes stay.
    QCOMPARE(t->put(p, "mine", {}, nullptr).code, Outcome::Changed);
    QTest::qWait(1100); // Apache's ETag holds the time to the second
    QVERIFY(t->put(p, "two!", first, &second));
    QVERIFY(second != first);
    // Written over the version listed only: a stale tag changes nothing.
    QCOMPARE(t->put(p, "three", first, nullptr).code, Outcome::Changed);
    QCOMPARE(t->remove(p, first).code, Outcome::Changed);
    QString moved;
    QCOMPARE(t->move(p, QStringLiteral("Book/书/楔子.txt"), first, &moved).code, Outcome::Changed);
    QFile f(m_apache->served(QStringLiteral("pre/") + p));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("two!"));
    // With the right tag each goes through.
    const Outcome m = t->move(p, QStringLiteral("Book/书/楔子.txt"), second, &moved);
    QVERIFY2(m, qPrintable(m.reason));
    QVERIFY(!QFileInfo::exists(m_apache->served(QStringLiteral("pre/") + p)));
    QVERIFY(t->remove(QStringLiteral("Book/书/楔子.txt"), moved));
    QVERIFY(!QFileInfo::exists(m_apache->served(QStringLiteral("pre/Book/书/楔子.txt"))));
}

void TestDav::wrongPasswordIsOneRequest()
{
    QVERIFY(!m_apache->makeFolder(QStringLiteral("pw")).isEmpty());
    auto t = target(QStringLiteral("pw"), QStringLiteral("wrong"));
    Outcome o;
    QVERIFY(!t->identity(&o));
    QCOMPARE(o.code, Outcome::Denied);
    QCOMPARE(o.reason, QStringLiteral("用户名或应用密码不对"));
    QCOMPARE(t->requests(), 1);
    // Through the engine: a stop, nothing listed, nothing deleted.
    Computer c;
    c.folder.write(QStringLiteral("Book/书/第1章.txt"), "x");
    const Report r = c.sync(*t);
    QCOMPARE(r.refusal, Refusal::ListingFailed);
    QCOMPARE(r.error, QStringLiteral("用户名或应用密码不对"));
    QCOMPARE(r.stop, Outcome::Denied);
    QCOMPARE(t->requests(), 2);
    QCOMPARE(c.folder.read(QStringLiteral("Book/书/第1章.txt")), QByteArray("x"));
}

void TestDav::missingFolderIsNoEmptyLibrary()
{
    auto t = target(QStringLiteral("没有这个文件夹"));
    Outcome o;
    QVERIFY(!t->identity(&o));
    QCOMPARE(o.code, Outcome::Missing);
    QCOMPARE(o.reason, QStringLiteral("服务器上找不到同步文件夹"));
}

void TestDav::twoComputersThroughTheServer()
{
    const QString script = qEnvironmentVariable("QH_MANUSCRIPTS_MAKE");
    if (!QFileInfo::exists(script)) QSKIP("the script that makes the book of real manuscripts is not here");
    QVERIFY(!m_apache->makeFolder(QStringLiteral("青禾 库")).isEmpty());
    Computer a, b;
    QCOMPARE(QProcess::execute(QStringLiteral("python3"), {script, a.folder.root()}), 0);
    auto ta = target(QStringLiteral("青禾 库"));
    auto tb = target(QStringLiteral("青禾 库"));
    Report r = a.sync(*ta);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    r = b.sync(*tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    auto expected = filesOf(a.folder.root());
    std::erase_if(expected, [](const auto& kv) { return QString::fromUtf8(kv.first).toUtf8() != kv.first; });
    QVERIFY(expected.size() >= 18);
    QCOMPARE(filesOf(b.folder.root()), expected);
    QCOMPARE(filesOf(m_apache->served(QStringLiteral("青禾 库"))), expected);

    // Nothing changed: the listing alone, one request a folder and the identity.
    const int before = tb->requests();
    r = b.sync(*tb);
    QVERIFY(r.steps.empty());
    QVERIFY2(tb->requests() - before <= 8, qPrintable(QString::number(tb->requests() - before)));

    // An edit travels; both edited keeps both.
    const QString ch = QStringLiteral("Book/真实书稿/卷一/06 含无法解码的字节.txt");
    const QByteArray edited = a.folder.read(ch) + QByteArray("\x81\x7f\xfe", 3);
    a.folder.write(ch, edited);
    r = a.sync(*ta);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    r = b.sync(*tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(b.folder.read(ch), edited);
    a.folder.write(ch, edited + "A");
    b.folder.write(ch, edited + "B");
    QVERIFY(fails(a.sync(*ta)).isEmpty());
    r = b.sync(*tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(r.steps.size(), size_t(1));
    QCOMPARE(r.steps[0].action.step, Step::KeepBoth);
    QVERIFY(fails(a.sync(*ta)).isEmpty());
    QCOMPARE(a.folder.read(ch), edited + "B");
    QCOMPARE(a.folder.read(r.steps[0].action.aside), edited + "A");
    QCOMPARE(b.folder.read(r.steps[0].action.aside), edited + "A");
}

void TestDav::budgetSpentStops()
{
    QVERIFY(!m_apache->makeFolder(QStringLiteral("budget")).isEmpty());
    auto budget = std::make_shared<RequestBudget>(3, 1800);
    DavTarget t(DavAccount{m_apache->url(QStringLiteral("budget")), QStringLiteral("author"), QStringLiteral("secret")},
                budget);
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(15, 0), Qt::UTC);
    t.setClock([&] { return now; });
    QVERIFY(t.put(QStringLiteral("Book/a.txt"), "a", {}, nullptr)); // MKCOL Book, PUT, PROPFIND
    const Outcome o = t.put(QStringLiteral("Book/b.txt"), "b", {}, nullptr);
    QCOMPARE(o.code, Outcome::Throttled);
    QCOMPARE(o.retryAfterS, 1800);
    QCOMPARE(t.requests(), 3);
    now = now.addSecs(1800);
    QVERIFY(t.put(QStringLiteral("Book/b.txt"), "b", {}, nullptr));
}

void TestDav::firstUploadAcrossBudgetWindows()
{
    QVERIFY(!m_apache->makeFolder(QStringLiteral("windows")).isEmpty());
    Computer a;
    for (int n = 1; n <= 30; ++n)
        a.folder.write(QStringLiteral("Book/书/卷/第%1章.txt").arg(n), gbk(QStringLiteral("第%1章。\r\n").arg(n)));
    // A window of 25 requests: the first sync stops when it is spent, each next one (a window
    // later, or after a restart) goes on from what the state holds, never sending a file twice.
    auto budget = std::make_shared<RequestBudget>(25, 1800);
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(15, 0), Qt::UTC);
    int syncs = 0, puts = 0, agreed = 0;
    for (; syncs < 10; ++syncs) {
        DavTarget t(
            DavAccount{m_apache->url(QStringLiteral("windows")), QStringLiteral("author"), QStringLiteral("secret")},
            budget);
        t.setClock([&] { return now; });
        const Report r = a.sync(t);
        for (const Done& d : r.steps) {
            // Only the step that met the spent budget fails; it is the last one tried.
            QVERIFY2(d.ok || (r.stop == Outcome::Throttled && &d == &r.steps.back()), qPrintable(d.reason));
            puts += d.ok && d.action.step == Step::Upload;
            // An upload whose check met the spent budget is found equal next time.
            agreed += d.ok && d.action.step == Step::Agree;
        }
        if (r.stop == Outcome::Done) {
            QVERIFY(r.error.isEmpty());
            break;
        }
        QCOMPARE(r.stop, Outcome::Throttled);
        now = now.addSecs(1800);
    }
    QVERIFY(syncs >= 2 && syncs < 10);
    QCOMPARE(puts + agreed, 30);
    for (int n = 1; n <= 30; ++n) {
        QFile f(m_apache->served(QStringLiteral("windows/Book/书/卷/第%1章.txt").arg(n)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), gbk(QStringLiteral("第%1章。\r\n").arg(n)));
    }
}

void TestDav::probeSaysWhatIsWrong()
{
    QVERIFY(!m_apache->makeFolder(QStringLiteral("probe")).isEmpty());
    Probe p = target(QStringLiteral("probe"))->probe();
    QVERIFY2(p.usable, qPrintable(p.message));
    QVERIFY(p.davHeader && p.missingIs404 && p.readWrite && p.honoursIfMatch);
    QCOMPARE(p.message, QStringLiteral("连接正常：服务器支持 WebDAV，同步文件夹可以读写。"));
    // The scratch file is gone again.
    QVERIFY(QDir(m_apache->served(QStringLiteral("probe/.qinghe-sync"))).isEmpty(QDir::Files | QDir::Hidden));

    p = target(QStringLiteral("probe"), QStringLiteral("wrong"))->probe();
    QVERIFY(!p.usable);
    QCOMPARE(p.failure, Outcome::Denied);
    QCOMPARE(p.message, QStringLiteral("用户名或应用密码不对"));

    p = target(QStringLiteral("不在"))->probe();
    QVERIFY(!p.usable);
    QCOMPARE(p.message, QStringLiteral("服务器上找不到同步文件夹，请先在网盘里建好它"));

    // A web page, not a WebDAV server.
    HttpServer web;
    QVERIFY(web.listen());
    web.route("/site/", HttpServer::ok("<html>欢迎</html>"));
    DavTarget page(DavAccount{web.url(QStringLiteral("/site/")), QStringLiteral("author"), QStringLiteral("secret")});
    p = page.probe();
    QVERIFY(!p.usable);
    QVERIFY2(p.message.startsWith(QStringLiteral("这不是 WebDAV 地址")), qPrintable(p.message));

    // Nothing listens there.
    const quint16 closed = web.port();
    web.refuse();
    DavTarget none(DavAccount{QUrl(QStringLiteral("http://127.0.0.1:%1/dav/").arg(closed)), QStringLiteral("author"),
                              QStringLiteral("secret")});
    p = none.probe();
    QVERIFY(!p.usable);
    QVERIFY2(p.message.contains(QStringLiteral("连不上服务器")), qPrintable(p.message));

    // A server that does not check preconditions is written through temporaries.
    if (!haveRclone()) return;
    Rclone rclone;
    QVERIFY(rclone.start());
    QVERIFY(QDir().mkpath(rclone.served(QStringLiteral("青禾"))));
    QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(rclone.port()));
    url.setPath(QStringLiteral("/青禾/"), QUrl::DecodedMode);
    p = DavTarget(DavAccount{url, QStringLiteral("author"), QStringLiteral("secret")}).probe();
    QVERIFY2(p.usable, qPrintable(p.message));
    QVERIFY(!p.honoursIfMatch);
    QVERIFY(p.message.contains(QStringLiteral("临时文件")));
}

void TestDav::pagedListingsFollowed()
{
    QVERIFY(!m_apache->makeFolder(QStringLiteral("paged")).isEmpty());
    auto s = inStep(m_apache->port(), QStringLiteral("dav/paged"));
    QVERIFY(s);
    QCOMPARE(filesOf(s->b.folder.root()).size(), size_t(10));
    QCOMPARE(filesOf(s->b.folder.root()), filesOf(s->a.folder.root()));
    // Five chapters and the folder itself: two pages a volume.
    QVERIFY(s->proxy.requests().join(QLatin1Char('\n')).contains(QStringLiteral("?page=2")));
}

void TestDav::failedSecondPageDeletesNothing()
{
    QVERIFY(!m_apache->makeFolder(QStringLiteral("page2")).isEmpty());
    auto s = inStep(m_apache->port(), QStringLiteral("dav/page2"));
    QVERIFY(s);
    const auto before = filesOf(s->b.folder.root());
    // Every second page is refused for long: the listing is not whole.
    s->proxy.set(R"({"page_size": 3, "fail_page": 2, "fail_status": 503, "retry_after": 600})");
    const Report r = s->b.sync(*s->tb);
    QCOMPARE(r.refusal, Refusal::ListingFailed);
    QVERIFY(r.steps.empty());
    QCOMPARE(filesOf(s->b.folder.root()), before);
    QVERIFY(!s->proxy.requests().join(QLatin1Char('\n')).contains(QStringLiteral("DELETE")));
    // Once the server answers again, the sync goes on as if nothing happened.
    s->proxy.set(R"({"page_size": 3})");
    const Report again = s->b.sync(*s->tb);
    QVERIFY2(fails(again).isEmpty(), qPrintable(fails(again)));
    QVERIFY(again.steps.empty());
}

void TestDav::busyServerWaitedFor()
{
    QVERIFY(!m_apache->makeFolder(QStringLiteral("busy")).isEmpty());
    auto s = inStep(m_apache->port(), QStringLiteral("dav/busy"));
    QVERIFY(s);
    const QString ch = QStringLiteral("Book/书/卷2/第1章.txt");
    QVERIFY(s->a.folder.exists(ch));
    s->a.folder.write(ch, "改过的");
    // Two answers "too many requests, come back in a second", then the server answers.
    s->proxy.set(R"({"page_size": 3, "throttle": 2, "throttle_id": 1, "retry_after": 1})");
    QElapsedTimer clock;
    clock.start();
    Report r = s->a.sync(*s->ta);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QVERIFY(clock.elapsed() >= 2000);
    s->proxy.set(R"({"page_size": 3, "throttle": 1, "throttle_id": 2, "throttle_status": 503, "retry_after": 1})");
    r = s->b.sync(*s->tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(s->b.folder.read(ch), QByteArray("改过的"));
}

void TestDav::longBlockStopsTheSync()
{
    QVERIFY(!m_apache->makeFolder(QStringLiteral("blocked")).isEmpty());
    auto s = inStep(m_apache->port(), QStringLiteral("dav/blocked"));
    QVERIFY(s);
    const auto before = filesOf(s->b.folder.root());
    s->proxy.set(R"({"throttle": 1000, "throttle_id": 3, "throttle_status": 503, "retry_after": 600})");
    s->proxy.clearLog();
    const Report r = s->b.sync(*s->tb);
    QCOMPARE(r.refusal, Refusal::ListingFailed);
    QCOMPARE(r.error, QStringLiteral("服务器限流，约 10 分钟后重试"));
    // Asked once, not hammered.
    QCOMPARE(s->proxy.requests().size(), 1);
    QCOMPARE(filesOf(s->b.folder.root()), before);
}

void TestDav::volumeRenamedIsOneMove()
{
    QVERIFY(!m_apache->makeFolder(QStringLiteral("moved")).isEmpty());
    auto s = inStep(m_apache->port(), QStringLiteral("dav/moved"));
    QVERIFY(s);
    QVERIFY(QDir().rename(s->a.folder.path(QStringLiteral("Book/书/卷1")),
                          s->a.folder.path(QStringLiteral("Book/书/第一卷"))));
    QVERIFY(s->a.state->noteMove(QStringLiteral("Book/书/卷1"), QStringLiteral("Book/书/第一卷"), true));
    s->proxy.clearLog();
    Report r = s->a.sync(*s->ta);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    const QStringList sent = s->proxy.requests();
    QCOMPARE(sent.filter(QStringLiteral("MOVE ")).size(), 1);
    // No chapter sent again (the change stamp beside the library is all that is written).
    QVERIFY2(sent.filter(QStringLiteral("PUT ")).filter(QStringLiteral("/Book/")).isEmpty(),
             qPrintable(sent.join(u' ')));
    QVERIFY(sent.filter(QStringLiteral("DELETE ")).isEmpty());
    r = s->b.sync(*s->tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QVERIFY(r.heldDeletes.empty());
    QCOMPARE(filesOf(s->b.folder.root()), filesOf(s->a.folder.root()));
}

void TestDav::fullAccountStopsAndKeepsLocalFiles()
{
    QVERIFY(!m_apache->makeFolder(QStringLiteral("full")).isEmpty());
    auto s = inStep(m_apache->port(), QStringLiteral("dav/full"));
    QVERIFY(s);
    s->a.folder.write(QStringLiteral("Book/书/卷1/第2章.txt"), "改了第二章");
    s->a.folder.write(QStringLiteral("Book/书/卷1/第4章.txt"), "改了第四章");
    const auto before = filesOf(s->a.folder.root());
    s->proxy.set(R"({"put_status": 507})");
    s->proxy.clearLog();
    Report r = s->a.sync(*s->ta);
    QCOMPARE(r.stop, Outcome::Full);
    QCOMPARE(r.error, QStringLiteral("服务器的空间已满"));
    // Asked once (the change stamp goes first), then stopped; the local chapters as they were.
    QCOMPARE(s->proxy.requests().filter(QStringLiteral("PUT ")).size(), 1);
    QCOMPARE(filesOf(s->a.folder.root()), before);
    s->proxy.set(R"({})");
    r = s->a.sync(*s->ta);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(QFile(m_apache->served(QStringLiteral("full/Book/书/卷1/第4章.txt"))).size(), qint64(15));
}

// Another client's WebDAV lock on url; the lock token, empty when refused.
static QByteArray lock(const QUrl& url, bool take, const QByteArray& token = {})
{
    QNetworkAccessManager net;
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Basic " + QByteArray("author:secret").toBase64());
    QByteArray body;
    if (take) {
        request.setRawHeader("Content-Type", "application/xml");
        body = "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope>"
               "<D:locktype><D:write/></D:locktype><D:owner>另一个程序</D:owner></D:lockinfo>";
    } else {
        request.setRawHeader("Lock-Token", token);
    }
    QNetworkReply* reply = net.sendCustomRequest(request, take ? "LOCK" : "UNLOCK", body);
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(5000);
    const QByteArray out = reply->rawHeader("Lock-Token");
    reply->deleteLater();
    return out;
}

void TestDav::lockedFileSkippedAndRetried()
{
    QVERIFY(!m_apache->makeFolder(QStringLiteral("locked")).isEmpty());
    auto s = inStep(m_apache->port(), QStringLiteral("dav/locked"));
    QVERIFY(s);
    const QString locked = QStringLiteral("Book/书/卷1/第2章.txt");
    const QString free = QStringLiteral("Book/书/卷1/第4章.txt");
    QUrl url = m_apache->url(QStringLiteral("locked"));
    url.setPath(url.path(QUrl::FullyDecoded) + locked, QUrl::DecodedMode);
    const QByteArray token = lock(url, true);
    QVERIFY(!token.isEmpty());
    s->a.folder.write(locked, "锁着的时候改的");
    s->a.folder.write(free, "没锁的也改了");
    Report r = s->a.sync(*s->ta);
    // The locked one waits; the rest goes on.
    QCOMPARE(r.failed(), 1);
    QCOMPARE(r.stop, Outcome::Done);
    QCOMPARE(QFile(m_apache->served(QStringLiteral("locked/") + free)).size(), qint64(18));
    QVERIFY(QFile(m_apache->served(QStringLiteral("locked/") + locked)).size() != qint64(21));
    lock(url, false, token);
    r = s->a.sync(*s->ta);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(QFile(m_apache->served(QStringLiteral("locked/") + locked)).size(), qint64(21));
}

void TestDav::shallowListingDeletesNothing()
{
    QVERIFY(!m_apache->makeFolder(QStringLiteral("shallow")).isEmpty());
    auto s = inStep(m_apache->port(), QStringLiteral("dav/shallow"));
    QVERIFY(s);
    const auto before = filesOf(s->b.folder.root());
    s->proxy.set(R"({"shallow": true})");
    const Report r = s->b.sync(*s->tb);
    QCOMPARE(r.refusal, Refusal::ListingFailed);
    QCOMPARE(r.error, QStringLiteral("服务器的文件清单不完整，没有同步"));
    QCOMPARE(filesOf(s->b.folder.root()), before);
}

void TestDav::sloppyServerThroughTemporaries()
{
    if (!haveRclone()) QSKIP("rclone is not installed (scripts/deps.sh installs it)");
    Rclone rclone;
    QVERIFY(rclone.start());
    QVERIFY(QDir().mkpath(rclone.served(QStringLiteral("青禾"))));
    auto s = inStep(rclone.port(), QStringLiteral("青禾"), DavTarget::PutMode::TemporaryThenMove);
    QVERIFY(s);
    QCOMPARE(filesOf(s->b.folder.root()), filesOf(s->a.folder.root()));
    QCOMPARE(filesOf(rclone.served(QStringLiteral("青禾"))), filesOf(s->a.folder.root()));
    // Edits travel; the one of the second computer replaces a file (MOVE onto it), answered 409
    // as 坚果云 does, then taken away and moved in.
    const QString ch = QStringLiteral("Book/书/卷2/第1章.txt");
    s->a.folder.write(ch, "甲改的");
    Report r = s->a.sync(*s->ta);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QVERIFY(fails(s->b.sync(*s->tb)).isEmpty());
    QCOMPARE(s->b.folder.read(ch), QByteArray("甲改的"));
    s->proxy.set(R"({"page_size": 3, "move_409": true})");
    s->b.folder.write(ch, "乙又改了");
    r = s->b.sync(*s->tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QVERIFY(fails(s->a.sync(*s->ta)).isEmpty());
    QCOMPARE(s->a.folder.read(ch), QByteArray("乙又改了"));
    QVERIFY(s->proxy.requests().join(QLatin1Char('\n')).contains(QStringLiteral("DELETE")));
    // No temporary left behind.
    QDirIterator it(rclone.served(QStringLiteral("青禾")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) QVERIFY2(!it.next().contains(kUploadPrefix), qPrintable(it.filePath()));
}

void TestDav::interruptedUploadNeverLandsElsewhere()
{
    if (!haveRclone()) QSKIP("rclone is not installed (scripts/deps.sh installs it)");
    Rclone rclone;
    QVERIFY(rclone.start());
    QVERIFY(QDir().mkpath(rclone.served(QStringLiteral("青禾"))));
    auto s = inStep(rclone.port(), QStringLiteral("青禾"), DavTarget::PutMode::TemporaryThenMove);
    QVERIFY(s);
    const QString ch = QStringLiteral("Book/书/卷1/第2章.txt");
    const QByteArray old = s->b.folder.read(ch);
    QByteArray big;
    for (int i = 0; i < 4000; ++i) big += gbk(QStringLiteral("第%1段，写得很长很长。\r\n").arg(i));
    s->a.folder.write(ch, big);
    // The cable is pulled half way through the upload.
    s->proxy.set(R"({"page_size": 3, "cut_put": 30000})");
    Report r = s->a.sync(*s->ta);
    QCOMPARE(r.failed(), 1);
    QCOMPARE(QFile(rclone.served(QStringLiteral("青禾/") + ch)).size(), qint64(old.size()));
    // The other computer keeps its chapter whole: what arrived is no file of the library.
    s->proxy.set(R"({"page_size": 3})");
    r = s->b.sync(*s->tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(s->b.folder.read(ch), old);
    // Back online, the upload is made again and arrives whole.
    QVERIFY(fails(s->a.sync(*s->ta)).isEmpty());
    QVERIFY(fails(s->b.sync(*s->tb)).isEmpty());
    QCOMPARE(s->b.folder.read(ch), big);
}

void TestDav::crashBetweenDeleteAndMoveFinished()
{
    if (!haveRclone()) QSKIP("rclone is not installed (scripts/deps.sh installs it)");
    Rclone rclone;
    QVERIFY(rclone.start());
    QVERIFY(QDir().mkpath(rclone.served(QStringLiteral("青禾"))));
    auto s = inStep(rclone.port(), QStringLiteral("青禾"), DavTarget::PutMode::TemporaryThenMove);
    QVERIFY(s);
    // The first computer stopped after taking the old file away, its new one whole beside it.
    const QString ch = QStringLiteral("Book/书/卷1/第4章.txt");
    const QByteArray edited = "新的第四章";
    const QString temporary = temporaryFor(ch, edited).value();
    // Made through the server, which keeps its own picture of its folders.
    DavTarget direct(
        DavAccount{s->proxy.url(QStringLiteral("青禾")), QStringLiteral("author"), QStringLiteral("secret")});
    const Listing before = direct.list();
    const auto old =
        std::find_if(before.files.begin(), before.files.end(), [&](const RemoteFile& f) { return f.path == ch; });
    QVERIFY(old != before.files.end());
    QVERIFY(direct.put(temporary, edited, {}, nullptr));
    QVERIFY(direct.remove(ch, old->tag));
    // The second computer sees the new chapter, never a deleted one.
    const Report r = s->b.sync(*s->tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(s->b.folder.read(ch), edited);
    QVERIFY(!QFileInfo::exists(rclone.served(QStringLiteral("青禾/") + temporary)));
    QCOMPARE(s->a.sync(*s->ta).failed(), 0);
    QCOMPARE(s->a.folder.read(ch), edited);
    for (const Done& d : r.steps) QVERIFY(d.action.step != Step::DeleteLocal);
}

QTEST_GUILESS_MAIN(TestDav)
#include "test_dav.moc"
