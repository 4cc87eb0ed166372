// Sync through the real window: the first sync runs in the background once the window shows, the
// status panel says how it went, typing goes on while a slow server is synced with and is never
// overwritten by what another computer wrote, a volume renamed in the tree is one move on the
// server, a large delete waits for the author's word, and the end of the program waits for the
// last sync only so long, never for an answer the window cannot give. Two application folders are
// two computers; the targets are a real folder and Apache's WebDAV on 127.0.0.1, behind a proxy
// that slows, throttles and counts requests.
#include "shell/mainwindow.h"
#include "support/davservers.h"
#include "support/modal.h"
#include "support/windowfixture.h"
#include "sync/synccontroller.h"
#include "sync/syncsettings.h"
#include "toolkit/prompts.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QTextCursor>

using namespace Sync;

namespace {

const QString kChapter = QStringLiteral("Book/长夜/第一卷/第1章.txt");
const QString kChapterNode = QStringLiteral("长夜\\第一卷\\第1章");

// One computer: an application folder and, once started, its window.
template <typename PromptsType> struct ComputerOf : WindowFixtureOf<PromptsType> {
    using Base = WindowFixtureOf<PromptsType>;
    using Base::app;
    using Base::Base;
    using Base::w;

    void useFolder(const QString& target) const
    {
        SyncSettings s;
        s.kind = TargetKind::Folder;
        s.folder = target;
        s.computer = QStringLiteral("书房");
        s.save(Config(app()));
    }
    void useDav(const QUrl& server, const QString& remote)
    {
        SyncSettings s;
        s.kind = TargetKind::WebDav;
        s.server = server.toString();
        s.user = QStringLiteral("author");
        s.remoteFolder = remote;
        s.putMode = DavTarget::PutMode::Direct;
        s.computer = QStringLiteral("书房");
        s.save(Config(app()));
        // Asked once in each run of the program where no keyring runs.
        this->prompts.inputAnswers << QStringLiteral("secret");
    }
    SyncController* sync() const { return w->template findChild<SyncController*>(); }
    // The questions with buttons of their own the window asked.
    QList<ScriptedPrompts::Asked> choices() const
    {
        QList<ScriptedPrompts::Asked> out;
        if constexpr (std::is_same_v<PromptsType, ScriptedPrompts>)
            for (const auto& a : this->prompts.asked)
                if (a.kind == QLatin1String("choose")) out << a;
        return out;
    }
    QLabel* syncPanel() const { return w->statusBar()->template findChild<QLabel*>(QStringLiteral("SBSync")); }
    QString syncText() const { return syncPanel()->text(); }
    // Waits until no sync runs or waits.
    void waitIdle(int ms = 30000) const { QTRY_VERIFY_WITH_TIMEOUT(!sync()->isRunning(), ms); }
    // 立即同步 from the 工具 menu, waited for.
    void syncNow() const
    {
        w->action(QStringLiteral("mSyncNow"))->trigger();
        waitIdle();
    }
};
using Computer = ComputerOf<ScriptedPrompts>;

// The other computer: its own application folder, synced by the engine on the sync's thread.
Report syncOther(const QString& root, const TargetSetting& where, bool deletesConfirmed = false)
{
    SyncRunner runner(root, nullptr);
    QSignalSpy done(&runner, &SyncRunner::finished);
    runner.syncWith(where, deletesConfirmed);
    if (!done.wait(30000)) return {};
    return done.at(0).at(0).value<Report>();
}

TargetSetting folderTarget(const QString& path)
{
    TargetSetting t;
    t.folder = path;
    return t;
}

// The text of a box the program shows.
QString textOf(QDialog* box)
{
    QStringList texts;
    for (const QLabel* l : box->findChildren<QLabel*>()) texts << l->text();
    return texts.join(QLatin1Char('\n'));
}

// Runs step once, at the first question the sync's thread hands to the window's while a sync
// runs; step's true swallows the question.
class AtFirstQuestion : public QObject {
public:
    AtFirstQuestion(SyncController* controller, std::function<bool()> step)
        : m_controller(controller), m_step(std::move(step))
    {
        controller->installEventFilter(this);
    }
    bool fired = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MetaCall || fired || !m_controller->isRunning()) return false;
        fired = true;
        return m_step();
    }

private:
    SyncController* m_controller;
    std::function<bool()> m_step;
};

} // namespace

class TestSyncFlow : public QObject {
    Q_OBJECT
private slots:
    void firstSyncAfterTheWindowShows();
    void panelSays_data();
    void panelSays();
    void typingGoesOnWhileASlowSyncRuns();
    void pendingTypingIsNeverOverwritten();
    void anOpenChapterFollowsADownload();
    void typingBetweenLookAndWriteIsAsked();
    void volumeRenamedInTheTreeIsOneMove();
    void heldDeletesAreAsked_data();
    void heldDeletesAreAsked();
    void endNeverWaitsForAnUnansweredQuestion();
    void anotherLibraryIsAsked_data();
    void anotherLibraryIsAsked();
};

void TestSyncFlow::firstSyncAfterTheWindowShows()
{
    Computer a;
    TestFolder target;
    const QByteArray bytes = gbk(QStringLiteral("夜色如墨。\r\n")) + "\x81\x30";
    a.write(kChapter, bytes);
    a.write(QStringLiteral("Book/长夜/第一卷/第2章.txt"), gbk(QStringLiteral("第二章\r\n")));
    a.lastOpened(kChapterNode);
    a.useFolder(target.root());
    a.start();
    // Nothing runs before the window is up; then the sync runs on its own.
    QTRY_VERIFY_WITH_TIMEOUT(a.syncText().startsWith(QStringLiteral("已同步 ")), 20000);
    QVERIFY(QRegularExpression(QStringLiteral("^已同步 \\d\\d:\\d\\d$")).match(a.syncText()).hasMatch());
    QVERIFY(a.syncPanel()->isVisible());
    QCOMPARE(a.syncPanel()->font(), a.w->statusBar()->font());
    QCOMPARE(target.read(kChapter), bytes);

    // A chapter saved syncs once the author pauses.
    a.show();
    a.type(QStringLiteral("风起。"));
    a.tick();
    QTRY_COMPARE_WITH_TIMEOUT(target.read(kChapter), a.file(kChapter), SyncController::kPauseMs + 10000);

    // Without a target nothing runs and the panel is hidden.
    Computer none;
    none.write(kChapter, bytes);
    none.start();
    QTest::qWait(200);
    QVERIFY(!none.sync()->isRunning());
    QVERIFY(!none.syncPanel()->isVisible());
    none.w->action(QStringLiteral("mSyncNow"))->trigger();
    QVERIFY(!none.sync()->isRunning());
}

void TestSyncFlow::panelSays_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected"); // a pattern
    QTest::newRow("synced") << "folder"
                            << "^已同步 \\d\\d:\\d\\d$";
    QTest::newRow("both changed") << "both changed"
                                  << "^1 处两边都改了$";
    QTest::newRow("offline") << "offline"
                             << "^离线，2 项待同步$";
    QTest::newRow("throttled") << "throttled"
                               << "^服务器限流，约 10 分钟后重试$";
}

void TestSyncFlow::panelSays()
{
    QFETCH(QString, how);
    QFETCH(QString, expected);
    Computer a;
    TestFolder target, other;
    a.write(kChapter, gbk(QStringLiteral("第一章\r\n")));
    a.write(QStringLiteral("Book/长夜/第一卷/第2章.txt"), gbk(QStringLiteral("第二章\r\n")));
    Apache apache;
    Proxy proxy;
    if (how == QLatin1String("offline") || how == QLatin1String("throttled")) {
        if (!haveApache()) QSKIP("apache2 is not installed");
        QVERIFY(apache.start());
        QVERIFY(!apache.makeFolder(QStringLiteral("青禾")).isEmpty());
        QVERIFY(proxy.start(apache.port()));
    }
    if (how == QLatin1String("offline")) {
        // A port nothing listens on.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        a.useDav(QUrl(QStringLiteral("http://127.0.0.1:%1/dav/").arg(port)), QStringLiteral("青禾"));
    } else if (how == QLatin1String("throttled")) {
        proxy.set(R"({"throttle": 100, "throttle_status": 503, "retry_after": 600, "throttle_id": 1})");
        a.useDav(proxy.url(QStringLiteral("dav")), QStringLiteral("青禾"));
    } else {
        a.useFolder(target.root());
    }
    QString kept;
    if (how == QLatin1String("both changed")) {
        // Both computers synced the chapter, then each changed it.
        QCOMPARE(syncOther(a.root, folderTarget(target.root())).failed(), 0);
        other.write(kChapter, gbk(QStringLiteral("第一章\r\n")));
        QCOMPARE(syncOther(other.root(), folderTarget(target.root())).failed(), 0);
        other.write(kChapter, gbk(QStringLiteral("另一台电脑改的\r\n")));
        QCOMPARE(syncOther(other.root(), folderTarget(target.root())).failed(), 0);
        a.write(kChapter, gbk(QStringLiteral("这台电脑改的\r\n")));
    }
    a.start();
    QTRY_VERIFY_WITH_TIMEOUT(!a.syncText().isEmpty() && !a.syncText().startsWith(QStringLiteral("同步中")), 30000);
    a.waitIdle();
    QVERIFY2(QRegularExpression(expected).match(a.syncText()).hasMatch(), qPrintable(a.syncText()));
    if (how == QLatin1String("both changed")) {
        // The notice names the copy kept beside the chapter; nothing is lost on either side.
        const QString tip = a.syncPanel()->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("“第1章（另一台电脑的版本")), qPrintable(tip));
        QVERIFY(a.w->statusBar()->currentMessage().contains(QStringLiteral("另一台电脑的版本")));
        QCOMPARE(a.file(kChapter), gbk(QStringLiteral("这台电脑改的\r\n")));
        QDir volume(a.path(QStringLiteral("Book/长夜/第一卷")));
        const QStringList copies = volume.entryList({QStringLiteral("第1章（另一台电脑的版本*")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(a.file(QStringLiteral("Book/长夜/第一卷/") + copies.first()),
                 gbk(QStringLiteral("另一台电脑改的\r\n")));
    }
    // A click on the panel syncs now.
    proxy.set("{}");
    QSignalSpy changed(a.sync(), &SyncController::statusChanged);
    QTest::mouseClick(a.syncPanel(), Qt::LeftButton);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.first().first().toString(), QStringLiteral("同步中"));
    a.waitIdle();
}

void TestSyncFlow::typingGoesOnWhileASlowSyncRuns()
{
    if (!haveApache()) QSKIP("apache2 is not installed");
    Apache apache;
    QVERIFY(apache.start());
    QVERIFY(!apache.makeFolder(QStringLiteral("青禾")).isEmpty());
    Proxy proxy;
    QVERIFY(proxy.start(apache.port()));
    // Every request takes a while: the whole sync takes far longer than the end may wait.
    proxy.set(R"({"delay_ms": 400})");
    TestFolder appFolder;
    const int chapters = 40;
    {
        Computer a(appFolder.root());
        for (int n = 1; n <= chapters; ++n)
            a.write(QStringLiteral("Book/长夜/第一卷/第%1章.txt").arg(n), gbk(QStringLiteral("第%1章\r\n").arg(n)));
        a.lastOpened(kChapterNode);
        a.useDav(proxy.url(QStringLiteral("dav")), QStringLiteral("青禾"));
        a.start();
        QVERIFY(a.show());
        QTRY_VERIFY_WITH_TIMEOUT(a.syncText().startsWith(QStringLiteral("同步中")), 5000);
        // Keys land while the sync runs: the window's thread never waits for the network.
        for (const QString& piece : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}) {
            a.type(piece);
            QVERIFY(a.text().endsWith(piece));
            QVERIFY(a.sync()->isRunning());
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            QRegularExpression(QStringLiteral("^同步中 \\d+/\\d+$")).match(a.syncText()).hasMatch(), 20000);
        // The end saves, waits for the last sync about ten seconds, and leaves the rest.
        QElapsedTimer ending;
        ending.start();
        QVERIFY(a.w->close());
        QVERIFY2(ending.elapsed() < SyncController::kEndLimitMs + 4000, qPrintable(QString::number(ending.elapsed())));
        a.w.reset();
        QVERIFY2(ending.elapsed() < SyncController::kEndLimitMs + 8000, qPrintable(QString::number(ending.elapsed())));
        QCOMPARE(a.file(kChapter), gbk(QStringLiteral("第1章一二三\r\n")));
        QVERIFY(!QFileInfo::exists(apache.served(QStringLiteral("青禾/Book/长夜/第一卷/第%1章.txt").arg(chapters))));
    }
    // The next start finishes what was left.
    proxy.set("{}");
    Computer again(appFolder.root());
    again.prompts.inputAnswers << QStringLiteral("secret");
    again.start();
    QTRY_VERIFY_WITH_TIMEOUT(again.syncText().startsWith(QStringLiteral("已同步")), 60000);
    for (int n = 2; n <= chapters; ++n) {
        QFile f(apache.served(QStringLiteral("青禾/Book/长夜/第一卷/第%1章.txt").arg(n)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), gbk(QStringLiteral("第%1章\r\n").arg(n)));
    }
    QFile first(apache.served(QStringLiteral("青禾/") + kChapter));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), gbk(QStringLiteral("第1章一二三\r\n")));
}

void TestSyncFlow::pendingTypingIsNeverOverwritten()
{
    Computer a;
    TestFolder target, other;
    const TargetSetting where = folderTarget(target.root());
    a.write(kChapter, gbk(QStringLiteral("原来的\r\n")));
    QCOMPARE(syncOther(a.root, where).failed(), 0);
    QCOMPARE(syncOther(other.root(), where).failed(), 0);
    a.lastOpened(kChapterNode);
    a.useFolder(target.root());
    a.start();
    a.waitIdle();
    QVERIFY(a.show());
    // The author types; the other computer changes the same chapter meanwhile.
    a.type(QStringLiteral("这边正在写"));
    other.write(kChapter, gbk(QStringLiteral("那边改的\r\n")));
    QCOMPARE(syncOther(other.root(), where).failed(), 0);
    a.syncNow();
    // The download waits: neither the file nor the box changed.
    QCOMPARE(a.file(kChapter), gbk(QStringLiteral("原来的\r\n")));
    QCOMPARE(a.text(), QStringLiteral("原来的这边正在写"));
    // Saved, the next sync keeps both versions.
    a.tick();
    a.syncNow();
    QCOMPARE(a.file(kChapter), gbk(QStringLiteral("原来的这边正在写\r\n")));
    QCOMPARE(a.text(), QStringLiteral("原来的这边正在写"));
    QCOMPARE(a.syncText(), QStringLiteral("1 处两边都改了"));
    const QStringList copies = QDir(a.path(QStringLiteral("Book/长夜/第一卷")))
                                   .entryList({QStringLiteral("第1章（另一台电脑的版本*")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(a.file(QStringLiteral("Book/长夜/第一卷/") + copies.first()), gbk(QStringLiteral("那边改的\r\n")));
    QVERIFY(a.choices().isEmpty());
    // Both versions reach the other computer too.
    QCOMPARE(syncOther(other.root(), where).failed(), 0);
    QCOMPARE(other.read(kChapter), gbk(QStringLiteral("原来的这边正在写\r\n")));
    QCOMPARE(other.read(QStringLiteral("Book/长夜/第一卷/") + copies.first()), gbk(QStringLiteral("那边改的\r\n")));
}

void TestSyncFlow::anOpenChapterFollowsADownload()
{
    Computer a;
    TestFolder target, other;
    const TargetSetting where = folderTarget(target.root());
    a.write(kChapter, gbk(QStringLiteral("原来的\r\n")));
    QCOMPARE(syncOther(a.root, where).failed(), 0);
    QCOMPARE(syncOther(other.root(), where).failed(), 0);
    a.lastOpened(kChapterNode);
    a.useFolder(target.root());
    a.start();
    a.waitIdle();
    other.write(kChapter, gbk(QStringLiteral("那边改的\r\n")));
    QCOMPARE(syncOther(other.root(), where).failed(), 0);
    a.syncNow();
    // Read again without a question; the version it replaced is in the history.
    QTRY_COMPARE(a.text(), QStringLiteral("那边改的"));
    QCOMPARE(a.file(kChapter), gbk(QStringLiteral("那边改的\r\n")));
    QVERIFY(a.prompts.asked.isEmpty());
    // Coming back to the window finds nothing changed elsewhere.
    a.leaveAndReturn();
    QVERIFY(a.prompts.asked.isEmpty());
    QCOMPARE(a.text(), QStringLiteral("那边改的"));
}

void TestSyncFlow::typingBetweenLookAndWriteIsAsked()
{
    Computer a;
    TestFolder target, other;
    const TargetSetting where = folderTarget(target.root());
    a.write(kChapter, gbk(QStringLiteral("原来的\r\n")));
    QCOMPARE(syncOther(a.root, where).failed(), 0);
    QCOMPARE(syncOther(other.root(), where).failed(), 0);
    a.lastOpened(kChapterNode);
    a.useFolder(target.root());
    a.start();
    a.waitIdle();
    QVERIFY(a.show());
    other.write(kChapter, gbk(QStringLiteral("那边改的\r\n")));
    QCOMPARE(syncOther(other.root(), where).failed(), 0);
    // The author types right after the window said the chapter may be replaced, before sync wrote it.
    QPlainTextEdit* edit = a.text1();
    QTextCursor end = edit->textCursor();
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    AtFirstQuestion typing(a.sync(), [edit] {
        QCoreApplication::postEvent(
            edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("刚打的字")));
        return false;
    });
    a.syncNow();
    QVERIFY(typing.fired);
    // The question of which version to keep; Enter keeps the text box's, the other goes beside.
    QTRY_VERIFY(!a.choices().isEmpty());
    QCOMPARE(a.choices().first().title, QStringLiteral("文件已被改动"));
    QCOMPARE(a.file(kChapter), gbk(QStringLiteral("原来的刚打的字\r\n")));
    QCOMPARE(a.text(), QStringLiteral("原来的刚打的字"));
    const QStringList aside = QDir(a.path(QStringLiteral("Book/长夜/第一卷")))
                                  .entryList({QStringLiteral("第1章（别处改动的版本*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(a.file(QStringLiteral("Book/长夜/第一卷/") + aside.first()), gbk(QStringLiteral("那边改的\r\n")));
}

void TestSyncFlow::volumeRenamedInTheTreeIsOneMove()
{
    if (!haveApache()) QSKIP("apache2 is not installed");
    Apache apache;
    QVERIFY(apache.start());
    QVERIFY(!apache.makeFolder(QStringLiteral("青禾")).isEmpty());
    Proxy proxy;
    QVERIFY(proxy.start(apache.port()));
    Computer a;
    for (int n = 1; n <= 12; ++n)
        a.write(QStringLiteral("Book/长夜/第一卷/第%1章.txt").arg(n), gbk(QStringLiteral("第%1章\r\n").arg(n)));
    a.lastOpened(kChapterNode);
    a.useDav(proxy.url(QStringLiteral("dav")), QStringLiteral("青禾"));
    a.start();
    QTRY_VERIFY_WITH_TIMEOUT(a.syncText().startsWith(QStringLiteral("已同步")), 30000);
    proxy.clearLog();
    // Renamed as the author renames it: the label edited in the tree.
    a.select(QStringLiteral("长夜\\第一卷"));
    a.popup(QStringLiteral("nEdt"));
    a.typeLabel(QStringLiteral("序章"));
    QVERIFY(QFileInfo::exists(a.path(QStringLiteral("Book/长夜/序章/第3章.txt"))));
    a.syncNow();
    QVERIFY2(a.syncText().startsWith(QStringLiteral("已同步")), qPrintable(a.syncText()));
    const QStringList requests = proxy.requests();
    QCOMPARE(requests.filter(QRegularExpression(QStringLiteral("^MOVE "))).size(), 1);
    // Nothing of the library's files sent or deleted; the target's own bookkeeping may change.
    const QStringList changes = requests.filter(QRegularExpression(QStringLiteral("^(DELETE|PUT) ")))
                                    .filter(QRegularExpression(QStringLiteral("/\\.qinghe-sync/")));
    QVERIFY2(requests.filter(QRegularExpression(QStringLiteral("^(DELETE|PUT) "))).size() == changes.size(),
             qPrintable(requests.join(QLatin1Char('\n'))));
    QVERIFY(a.choices().isEmpty());
    for (int n = 1; n <= 12; ++n)
        QVERIFY(QFileInfo::exists(apache.served(QStringLiteral("青禾/Book/长夜/序章/第%1章.txt").arg(n))));
    QVERIFY(!QFileInfo::exists(apache.served(QStringLiteral("青禾/Book/长夜/第一卷"))));
}

void TestSyncFlow::heldDeletesAreAsked_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("Enter keeps them") << false;
    QTest::newRow("删除 deletes them") << true;
}

void TestSyncFlow::heldDeletesAreAsked()
{
    QFETCH(bool, confirm);
    ComputerOf<QtPrompts> a;
    TestFolder target, other;
    const TargetSetting where = folderTarget(target.root());
    for (int n = 1; n <= 12; ++n)
        a.write(QStringLiteral("Book/长夜/第二卷/第%1章.txt").arg(n), gbk(QStringLiteral("第%1章\r\n").arg(n)));
    a.write(kChapter, gbk(QStringLiteral("留着\r\n")));
    QCOMPARE(syncOther(a.root, where).failed(), 0);
    QCOMPARE(syncOther(other.root(), where).failed(), 0);
    // The other computer deleted a whole volume and said yes there.
    QVERIFY(QDir(other.path(QStringLiteral("Book/长夜/第二卷"))).removeRecursively());
    QCOMPARE(syncOther(other.root(), where, true).failed(), 0);
    QVERIFY(!target.exists(QStringLiteral("Book/长夜/第二卷/第1章.txt")));

    a.lastOpened(kChapterNode);
    a.useFolder(target.root());
    QString asked;
    whenModal([&](QDialog* box) {
        asked = textOf(box);
        if (!confirm) {
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("删除")) QTest::mouseClick(b, Qt::LeftButton);
    });
    a.start();
    QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty(), 30000);
    a.waitIdle();
    for (int n = 1; n <= 12; ++n)
        QVERIFY2(asked.contains(QStringLiteral("第二卷/第%1章.txt").arg(n)), qPrintable(asked));
    for (int n = 1; n <= 12; ++n)
        QCOMPARE(a.folder.exists(QStringLiteral("Book/长夜/第二卷/第%1章.txt").arg(n)), !confirm);
    QCOMPARE(a.file(kChapter), gbk(QStringLiteral("留着\r\n")));
    if (confirm) {
        // Into the trash (the last test folder made holds it), not gone.
        QVERIFY(QFileInfo::exists(other.trashFiles() + QStringLiteral("/第7章.txt")));
    } else {
        // Kept: the sync after the next save does not ask again about the same files.
        bool askedAgain = false;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                askedAgain = true;
                box->reject();
            }
        });
        watch.start();
        QVERIFY(a.show());
        QSignalSpy ran(a.sync(), &SyncController::reported);
        a.type(QStringLiteral("又写了一句"));
        a.tick();
        QTRY_VERIFY_WITH_TIMEOUT(!ran.isEmpty(), SyncController::kPauseMs + 10000);
        a.waitIdle();
        QTest::qWait(100);
        QVERIFY(!askedAgain);
        QVERIFY(a.folder.exists(QStringLiteral("Book/长夜/第二卷/第1章.txt")));
    }
}

void TestSyncFlow::endNeverWaitsForAnUnansweredQuestion()
{
    TestFolder appFolder, target, other;
    const TargetSetting where = folderTarget(target.root());
    {
        Computer a(appFolder.root());
        a.write(kChapter, gbk(QStringLiteral("原来的\r\n")));
        QCOMPARE(syncOther(a.root, where).failed(), 0);
        QCOMPARE(syncOther(other.root(), where).failed(), 0);
        other.write(kChapter, gbk(QStringLiteral("那边改的\r\n")));
        QCOMPARE(syncOther(other.root(), where).failed(), 0);
        a.lastOpened(kChapterNode);
        a.useFolder(target.root());
        // The window never gets to answer the sync's question: the sync's thread waits for it
        // while the window goes and waits for the sync's thread.
        a.make();
        AtFirstQuestion swallowed(a.sync(), [] { return true; });
        a.w->load();
        a.w->show();
        QTRY_VERIFY_WITH_TIMEOUT(swallowed.fired, 20000);
        QVERIFY(a.sync()->isRunning());
        QElapsedTimer ending;
        ending.start();
        a.w.reset();
        QVERIFY2(ending.elapsed() < SyncRunner::kEndWaitMs, qPrintable(QString::number(ending.elapsed())));
        QCOMPARE(a.file(kChapter), gbk(QStringLiteral("原来的\r\n")));
    }
    // The next start brings the other computer's version.
    Computer again(appFolder.root());
    again.lastOpened(kChapterNode);
    again.start();
    QTRY_VERIFY_WITH_TIMEOUT(again.syncText().startsWith(QStringLiteral("已同步")), 20000);
    QTRY_COMPARE(again.text(), QStringLiteral("那边改的"));
}

void TestSyncFlow::anotherLibraryIsAsked_data()
{
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("together");
    QTest::newRow("Enter keeps refusing") << QList<int>{} << false;
    QTest::newRow("重新合并 starts over") << QList<int>{1} << true;
}

void TestSyncFlow::anotherLibraryIsAsked()
{
    QFETCH(QList<int>, answers);
    QFETCH(bool, together);
    Computer a;
    TestFolder target;
    a.write(kChapter, gbk(QStringLiteral("这台电脑的\r\n")));
    QCOMPARE(syncOther(a.root, folderTarget(target.root())).failed(), 0);
    // The folder now holds another library, with a chapter of its own.
    QVERIFY(QDir(target.path(QStringLiteral("Book"))).removeRecursively());
    target.write(QStringLiteral(".qinghe-sync/library"), "0b7e1f0c-3a55-4b8e-9d7e-5f1f2d7c9a11\n1\n");
    target.write(QStringLiteral("Book/别的书/第1章.txt"), gbk(QStringLiteral("别的文库\r\n")));
    a.useFolder(target.root());
    a.lastOpened(kChapterNode);
    a.prompts.choiceAnswers = answers;
    a.start();
    QTRY_VERIFY_WITH_TIMEOUT(!a.choices().isEmpty(), 20000);
    a.waitIdle();
    QCOMPARE(a.choices().first().title, QStringLiteral("同步已停止"));
    QVERIFY(a.choices().first().text.contains(QStringLiteral("重新合并")));
    // Nothing deleted on either side, whatever the answer.
    QVERIFY(a.file(kChapter).startsWith(gbk(QStringLiteral("这台电脑的"))));
    QCOMPARE(target.read(QStringLiteral("Book/别的书/第1章.txt")), gbk(QStringLiteral("别的文库\r\n")));
    if (together) {
        QVERIFY2(a.syncText().startsWith(QStringLiteral("已同步")), qPrintable(a.syncText()));
        QCOMPARE(target.read(kChapter), gbk(QStringLiteral("这台电脑的\r\n")));
        QCOMPARE(a.file(QStringLiteral("Book/别的书/第1章.txt")), gbk(QStringLiteral("别的文库\r\n")));
    } else {
        QCOMPARE(a.syncText(), QStringLiteral("同步已停止"));
        QVERIFY(!target.exists(kChapter));
        QVERIFY(!a.folder.exists(QStringLiteral("Book/别的书/第1章.txt")));
        // Not asked again by the syncs that run by themselves: the one after a save.
        QVERIFY(a.show());
        QSignalSpy ran(a.sync(), &SyncController::reported);
        a.type(QStringLiteral("又写了一句"));
        a.tick();
        QTRY_VERIFY_WITH_TIMEOUT(!ran.isEmpty(), SyncController::kPauseMs + 10000);
        a.waitIdle();
        QCOMPARE(a.choices().size(), 1);
        QCOMPARE(a.syncText(), QStringLiteral("同步已停止"));
    }
}

QTEST_MAIN(TestSyncFlow)
#include "test_sync_flow.moc"
