// Servers as they are, against real ones started on 127.0.0.1: a certificate nobody signed, a
// download cut or stalled half way, the server killed between two requests, listings in pages of
// 750, a move onto a file refused and the computer stopping between delete and move, and a sync
// with nothing changed that costs a handful of requests however many folders the shelf has.
#include "sync/davtarget.h"
#include "syncfixture.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Sync;
using namespace SyncTest;

class TestDavFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void untrustedCertificateRefused();
    void brokenDownloadLeavesNothing_data();
    void brokenDownloadLeavesNothing();
    void serverKilledMidSync_data();
    void serverKilledMidSync();
    void listingOf750EntryPages();
    void crashBetweenDeleteAndMoveFinishedByNextSync_data();
    void crashBetweenDeleteAndMoveFinishedByNextSync();
    void nothingChangedCostsAHandfulOfRequests();

private:
    std::unique_ptr<Apache> m_apache;
    std::unique_ptr<DavTarget> target(const QString& folder)
    {
        return std::make_unique<DavTarget>(
            DavAccount{m_apache->url(folder), QStringLiteral("author"), QStringLiteral("secret")});
    }
};

void TestDavFaults::initTestCase()
{
    if (!haveApache()) QSKIP("Apache httpd with mod_dav is not installed (scripts/deps.sh installs it)");
    m_apache = std::make_unique<Apache>();
    QVERIFY2(m_apache->start(), qPrintable(m_apache->log()));
}

void TestDavFaults::untrustedCertificateRefused()
{
    if (!haveTls()) QSKIP("mod_ssl or openssl is not installed (scripts/deps.sh installs them)");
    // A server whose certificate no authority signed: made for this test, trusted by nobody.
    Apache tls(true);
    QVERIFY2(tls.start(), qPrintable(tls.log()));
    QVERIFY(!tls.makeFolder(QStringLiteral("库")).isEmpty());
    const QString refused = QStringLiteral("服务器的证书不受信任，没有连接");
    DavTarget t(DavAccount{tls.url(QStringLiteral("库")), QStringLiteral("author"), QStringLiteral("secret")});
    Outcome o;
    QVERIFY(!t.identity(&o));
    QCOMPARE(o.reason, refused);
    const Probe p =
        DavTarget(DavAccount{tls.url(QStringLiteral("库")), QStringLiteral("author"), QStringLiteral("secret")})
            .probe();
    QVERIFY(!p.usable);
    QCOMPARE(p.message, refused);
    // Through the engine: nothing sent, nothing changed on either side.
    Computer c;
    c.folder.write(QStringLiteral("Book/书/第1章.txt"), "第一章");
    const Report r = c.sync(t);
    QCOMPARE(r.refusal, Refusal::ListingFailed);
    QCOMPARE(r.error, refused);
    QVERIFY(r.steps.empty());
    QCOMPARE(c.folder.read(QStringLiteral("Book/书/第1章.txt")), QByteArray("第一章"));
    QVERIFY(QDir(tls.served(QStringLiteral("库"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestDavFaults::brokenDownloadLeavesNothing_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::newRow("connection dropped half way") << QByteArray(R"({"page_size": 3, "cut_get": 20000})");
    QTest::newRow("server stops answering half way")
        << QByteArray(R"({"page_size": 3, "stall_get": 20000, "stall_seconds": 4})");
}

void TestDavFaults::brokenDownloadLeavesNothing()
{
    QFETCH(QByteArray, fault);
    const QString folder = QStringLiteral("broken-%1").arg(QTest::currentDataTag()[0] == 'c' ? 1 : 2);
    QVERIFY(!m_apache->makeFolder(folder).isEmpty());
    auto s = inStep(m_apache->port(), QStringLiteral("dav/") + folder);
    QVERIFY(s);
    const QString ch = QStringLiteral("Book/书/卷1/第2章.txt");
    QByteArray big;
    for (int i = 0; i < 3000; ++i) big += gbk(QStringLiteral("第%1段，写得很长很长。\r\n").arg(i));
    s->a.folder.write(ch, big);
    QVERIFY(fails(s->a.sync(*s->ta)).isEmpty());
    const auto before = filesOf(s->b.folder.root());
    s->proxy.set(fault);
    s->tb->setTimeout(1000);
    Report r = s->b.sync(*s->tb);
    QVERIFY(r.failed()
                + int(std::count_if(r.steps.begin(), r.steps.end(),
                                    [](const Done& d) { return d.action.step == Step::Skip; }))
            >= 1);
    // No part of the chapter here, no temporary file beside it.
    QCOMPARE(filesOf(s->b.folder.root()), before);
    QDirIterator it(s->b.folder.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) QVERIFY2(!it.next().contains(QStringLiteral("第2章.txt.")), qPrintable(it.filePath()));
    // Nothing was recorded: the next sync fetches the chapter whole.
    s->proxy.set(R"({"page_size": 3})");
    r = s->b.sync(*s->tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QVERIFY(std::any_of(r.steps.begin(), r.steps.end(),
                        [&](const Done& d) { return d.ok && d.action.step == Step::Download && d.action.path == ch; }));
    QCOMPARE(s->b.folder.read(ch), big);
    QCOMPARE(filesOf(s->b.folder.root()), filesOf(s->a.folder.root()));
}

void TestDavFaults::serverKilledMidSync_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("count");
    QTest::newRow("before the first upload") << QStringLiteral("PUT") << 1;
    QTest::newRow("between an upload and its check") << QStringLiteral("PUT") << 2;
    QTest::newRow("while reading the other's changes") << QStringLiteral("GET") << 3;
}

void TestDavFaults::serverKilledMidSync()
{
    QFETCH(QString, method);
    QFETCH(int, count);
    // A server of its own, killed with all its workers between two requests.
    Apache server;
    QVERIFY2(server.start(), qPrintable(server.log()));
    QVERIFY(!server.makeFolder(QStringLiteral("库")).isEmpty());
    auto s = inStep(server.port(), QStringLiteral("dav/库"));
    QVERIFY(s);
    const auto originals = filesOf(s->a.folder.root());
    // The second computer's edits are on the server; the first has edits and a new chapter of its own.
    s->b.folder.write(QStringLiteral("Book/书/卷2/第1章.txt"), "乙改的第一章");
    s->b.folder.write(QStringLiteral("Book/书/卷2/第3章.txt"), "乙改的第三章");
    QVERIFY(fails(s->b.sync(*s->tb)).isEmpty());
    s->a.folder.write(QStringLiteral("Book/书/卷1/第2章.txt"), "甲改的第二章");
    s->a.folder.write(QStringLiteral("Book/书/卷1/第4章.txt"), "甲改的第四章");
    s->a.folder.write(QStringLiteral("Book/书/卷1/第12章.txt"), "甲的新章");
    const auto mine = filesOf(s->a.folder.root());
    s->proxy.set(QStringLiteral(R"({"page_size": 3, "kill_group": %1, "kill_after": "%2", "kill_count": %3})")
                     .arg(server.processId())
                     .arg(method)
                     .arg(count)
                     .toUtf8());
    Report r = s->a.sync(*s->ta);
    QCOMPARE(r.stop, Outcome::Unreachable);
    QVERIFY2(r.error.contains(QStringLiteral("连不上服务器")), qPrintable(r.error));
    // Here: the author's edits as they were, nothing half written.
    QCOMPARE(filesOf(s->a.folder.root()), mine);
    // There: each chapter is one whole version, no temporary beside it.
    const auto theirs = filesOf(s->b.folder.root());
    const auto served = filesOf(server.served(QStringLiteral("库")));
    for (const auto& [path, bytes] : served) {
        const bool whole = (originals.count(path) && originals.at(path) == bytes)
                           || (mine.count(path) && mine.at(path) == bytes)
                           || (theirs.count(path) && theirs.at(path) == bytes);
        QVERIFY2(whole, path.constData());
    }
    QDirIterator it(server.served(QStringLiteral("库")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        QVERIFY2(!name.contains(kUploadPrefix) && !name.contains(QStringLiteral(".davfs")), qPrintable(name));
    }
    // Back up: the next syncs bring both computers and the server to the same files.
    QVERIFY2(server.start(), qPrintable(server.log()));
    s->proxy.set(R"({"page_size": 3})");
    r = s->a.sync(*s->ta);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    r = s->b.sync(*s->tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QCOMPARE(s->a.folder.read(QStringLiteral("Book/书/卷2/第3章.txt")), QByteArray("乙改的第三章"));
    QCOMPARE(s->b.folder.read(QStringLiteral("Book/书/卷1/第12章.txt")), QByteArray("甲的新章"));
    QCOMPARE(filesOf(s->b.folder.root()), filesOf(s->a.folder.root()));
    QCOMPARE(filesOf(server.served(QStringLiteral("库"))), filesOf(s->a.folder.root()));
}

void TestDavFaults::listingOf750EntryPages()
{
    // A volume of 759 chapters: with the folder itself 760 entries, listed as 坚果云 does in pages
    // of 750; the second page holds ten chapters, few enough to be deleted without asking.
    QVERIFY(!m_apache->makeFolder(QStringLiteral("750")).isEmpty());
    Computer a, b;
    for (int n = 1; n <= 759; ++n)
        a.folder.write(QStringLiteral("Book/长篇/第一卷/第%1章.txt").arg(n, 4, 10, QLatin1Char('0')),
                       gbk(QStringLiteral("第%1章。\r\n").arg(n)));
    auto ta = target(QStringLiteral("750"));
    Report r = a.sync(*ta);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    Proxy proxy;
    QVERIFY(proxy.start(m_apache->port()));
    proxy.set(R"({"page_size": 750})");
    DavTarget tb(DavAccount{proxy.url(QStringLiteral("dav/750")), QStringLiteral("author"), QStringLiteral("secret")});
    tb.setLongestWait(5);
    r = b.sync(tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QVERIFY(proxy.requests().filter(QStringLiteral("?page=2")).size() == 1);
    const auto all = filesOf(a.folder.root());
    QCOMPARE(all.size(), size_t(759));
    QCOMPARE(filesOf(b.folder.root()), all);

    // Started again, the second page refused for long: no listing, nothing deleted.
    b.restart();
    proxy.set(R"({"page_size": 750, "fail_page": 2, "fail_status": 503, "retry_after": 600})");
    proxy.clearLog();
    r = b.sync(tb);
    QCOMPARE(r.refusal, Refusal::ListingFailed);
    QVERIFY(r.steps.empty());
    QVERIFY(proxy.requests().filter(QStringLiteral("DELETE ")).isEmpty());
    QCOMPARE(filesOf(b.folder.root()), all);
    proxy.set(R"({"page_size": 750})");
    r = b.sync(tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QVERIFY(r.steps.empty());
    QCOMPARE(filesOf(b.folder.root()), all);
}

void TestDavFaults::crashBetweenDeleteAndMoveFinishedByNextSync_data()
{
    QTest::addColumn<bool>("sloppy");
    QTest::addColumn<bool>("sameComputer");
    QTest::newRow("Apache, the same computer started again") << false << true;
    QTest::newRow("Apache, the other computer") << false << false;
    if (!haveRclone()) return;
    QTest::newRow("rclone, the same computer started again") << true << true;
    QTest::newRow("rclone, the other computer") << true << false;
}

void TestDavFaults::crashBetweenDeleteAndMoveFinishedByNextSync()
{
    QFETCH(bool, sloppy);
    QFETCH(bool, sameComputer);
    std::unique_ptr<Rclone> rclone;
    quint16 port = m_apache->port();
    QString path = QStringLiteral("dav/cut-%1").arg(sameComputer);
    QString served;
    if (sloppy) {
        rclone = std::make_unique<Rclone>();
        QVERIFY(rclone->start());
        QVERIFY(QDir().mkpath(rclone->served(QStringLiteral("青禾"))));
        port = rclone->port();
        path = QStringLiteral("青禾");
        served = rclone->served(path);
    } else {
        served = m_apache->makeFolder(path.mid(4));
        QVERIFY(!served.isEmpty());
    }
    auto s = inStep(port, path, DavTarget::PutMode::TemporaryThenMove);
    QVERIFY(s);
    // The other computer has synced in this run of its program: only the stamp tells it to look.
    QVERIFY(fails(s->b.sync(*s->tb)).isEmpty());
    // 坚果云 refuses to move onto a file, and the computer stops between taking the old one away
    // and moving the new one in.
    const QString ch = QStringLiteral("Book/书/卷1/第4章.txt");
    const QByteArray edited = gbk(QStringLiteral("改过的第四章，写完了。\r\n"));
    s->a.folder.write(ch, edited);
    s->proxy.set(R"({"page_size": 3, "move_409": true, "lose_move_after_delete": true})");
    s->proxy.clearLog();
    Report r = s->a.sync(*s->ta);
    QVERIFY2(r.failed() == 1, qPrintable(fails(r) + s->proxy.requests().join(u'\n')));
    QVERIFY(!QFileInfo::exists(served + QLatin1Char('/') + ch));
    QCOMPARE(s->a.folder.read(ch), edited);

    s->proxy.set(R"({"page_size": 3, "move_409": true})");
    Computer& next = sameComputer ? s->a : s->b;
    if (sameComputer) s->a.restart();
    r = next.sync(sameComputer ? *s->ta : *s->tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    for (const Done& d : r.steps) QVERIFY(d.action.step != Step::DeleteLocal && d.action.step != Step::DeleteRemote);
    QFile f(served + QLatin1Char('/') + ch);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), edited);
    QVERIFY(fails(s->a.sync(*s->ta)).isEmpty());
    QVERIFY(fails(s->b.sync(*s->tb)).isEmpty());
    QCOMPARE(s->b.folder.read(ch), edited);
    QCOMPARE(filesOf(s->b.folder.root()), filesOf(s->a.folder.root()));
    QDirIterator it(served, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) QVERIFY2(!it.next().contains(kUploadPrefix), qPrintable(it.filePath()));
}

void TestDavFaults::nothingChangedCostsAHandfulOfRequests()
{
    // Thirty volumes: a listing is at least one request a folder.
    QVERIFY(!m_apache->makeFolder(QStringLiteral("quiet")).isEmpty());
    Computer a, b;
    a.daysId = QStringLiteral("a1");
    a.days = "甲的每日字数\n";
    b.daysId = QStringLiteral("b2");
    b.days = "乙的每日字数\n";
    for (int v = 1; v <= 30; ++v)
        for (int n = 1; n <= 3; ++n)
            a.folder.write(QStringLiteral("Book/长篇/第%1卷/第%2章.txt").arg(v).arg(n),
                           gbk(QStringLiteral("第%1卷第%2章。\r\n").arg(v).arg(n)));
    auto ta = target(QStringLiteral("quiet"));
    QVERIFY(fails(a.sync(*ta)).isEmpty());
    Proxy proxy;
    QVERIFY(proxy.start(m_apache->port()));
    DavTarget tb(
        DavAccount{proxy.url(QStringLiteral("dav/quiet")), QStringLiteral("author"), QStringLiteral("secret")});
    Report r = b.sync(tb);
    QVERIFY2(fails(r).isEmpty(), qPrintable(fails(r)));
    QVERIFY(r.listedWhole);
    QCOMPARE(filesOf(b.folder.root()), filesOf(a.folder.root()));
    // The other computer's days came with the listing.
    using Days = QList<QPair<QString, QByteArray>>;
    QCOMPARE(r.otherDays.value_or(Days{}), (Days{{QStringLiteral("a1"), a.days}}));
    // Listings are PROPFINDs of folders; checks after a write are PROPFINDs of files.
    auto listings = [&] {
        return proxy.requests().filter(QRegularExpression(QStringLiteral("^PROPFIND /dav/quiet/Book.*/$")));
    };
    auto handful = [&](const char* what) {
        QVERIFY2(proxy.requests().size() <= 3, qPrintable(what + QStringLiteral(": ") + proxy.requests().join(u' ')));
    };

    // Another program writes a file on the server, without a stamp.
    auto outside = [&](const QString& path, const QByteArray& bytes) {
        QFile f(m_apache->served(QStringLiteral("quiet/") + path));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    struct Case {
        const char* what;
        std::function<void()> before; // what happens before the second computer syncs
        bool restart;                 // its program started again
        int laterS;                   // its sync runs this much later
        bool listed;                  // it lists the target whole
        QString path;                 // a chapter that then holds text
        QByteArray text;
    };
    const QString ch = QStringLiteral("Book/长篇/第7卷/第2章.txt");
    const QString other = QStringLiteral("Book/长篇/第9卷/第1章.txt");
    const QString third = QStringLiteral("Book/长篇/第30卷/第3章.txt");
    const std::vector<Case> cases{
        {"nothing changed", [] {}, false, 0, false, ch, gbk(QStringLiteral("第7卷第2章。\r\n"))},
        {"the other computer synced an edit",
         [&] {
             a.folder.write(ch, "甲改的");
             QVERIFY(fails(a.sync(*ta)).isEmpty());
         },
         false, 0, true, ch, "甲改的"},
        {"nothing changed after it", [] {}, false, 0, false, ch, "甲改的"},
        {"an edit here", [&] { b.folder.write(ch, "乙改的"); }, false, 0, false, ch, "乙改的"},
        {"nothing changed after that", [] {}, false, 0, false, ch, "乙改的"},
        // Found late, never lost: at the next start of the program, or within the hour.
        {"another program wrote a file", [&] { outside(other, "别的程序写的"); }, false, 0, false, other,
         gbk(QStringLiteral("第9卷第1章。\r\n"))},
        {"the program started again", [] {}, true, 0, true, other, "别的程序写的"},
        {"another program wrote again", [&] { outside(third, "别的程序又写了"); }, false, 0, false, third,
         gbk(QStringLiteral("第30卷第3章。\r\n"))},
        {"an hour later", [] {}, false, kFullListingSeconds + 60, true, third, "别的程序又写了"},
    };
    for (const Case& c : cases) {
        c.before();
        if (c.restart) b.restart();
        proxy.clearLog();
        Engine engine(b.folder.root(), *b.state, tb, &b.guard);
        engine.setDays(b.daysId, b.days);
        r = engine.run(false, QDateTime::currentDateTime().addSecs(c.laterS));
        QVERIFY2(fails(r).isEmpty(), qPrintable(c.what + QStringLiteral(": ") + fails(r)));
        QVERIFY2(r.listedWhole == c.listed, c.what);
        QVERIFY2(listings().isEmpty() != c.listed, c.what);
        if (!c.listed && r.steps.empty()) handful(c.what);
        QVERIFY2(b.folder.read(c.path) == c.text, c.what);
        // Nothing of the others' days changes without a new stamp.
        QVERIFY2(r.otherDays.has_value() == c.listed, c.what);
    }
    QFile days(m_apache->served(QStringLiteral("quiet/.qinghe-sync/days/b2.txt")));
    QVERIFY(days.open(QIODevice::ReadOnly));
    QCOMPARE(days.readAll(), b.days);
}

QTEST_GUILESS_MAIN(TestDavFaults)
#include "test_davfaults.moc"
