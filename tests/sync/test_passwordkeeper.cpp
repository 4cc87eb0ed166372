// The sync password where no keyring runs: asked once per run through the prompts, kept for the
// run; in a file only the author's account can read when the author chose that; a password the
// server refused is asked again, never tried over and over. No desktop keyring is touched: the
// session bus is one that is not there.
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "sync/passwordkeeper.h"

#include <QtTest>

#include <sys/stat.h>

using namespace Sync;

namespace {
const QString kAccount = QStringLiteral("author@example.com@https://dav.jianguoyun.com/dav/青禾写作/");

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}
} // namespace

class TestPasswordKeeper : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void askedOncePerRun_data();
    void askedOncePerRun();
    void fileOnlyWhenChosen();
    void refusedIsAskedAgain();
};

void TestPasswordKeeper::initTestCase()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qinghe-test-bus");
    TestFolder folder;
    QVERIFY(!PasswordKeeper(folder.app()).keyringRuns());
}

void TestPasswordKeeper::askedOncePerRun_data()
{
    QTest::addColumn<QString>("typed"); // "" = Cancel
    QTest::newRow("typed") << QStringLiteral("app-pass-123");
    QTest::newRow("cancelled") << QString();
}

void TestPasswordKeeper::askedOncePerRun()
{
    QFETCH(QString, typed);
    TestFolder folder;
    ScriptedPrompts prompts;
    prompts.inputAnswers = {typed, QStringLiteral("asked twice")};
    const auto entries = [&] {
        return QDir(folder.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries();
    PasswordKeeper keeper(folder.app());
    QCOMPARE(keeper.find(kAccount), std::nullopt);
    const std::optional<QString> expected = typed.isEmpty() ? std::nullopt : std::optional(typed);
    QCOMPARE(keeper.findOrAsk(kAccount, prompts, nullptr), expected);
    QCOMPARE(keeper.findOrAsk(kAccount, prompts, nullptr), expected);
    QCOMPARE(prompts.asked.size(), 1);
    QCOMPARE(prompts.asked[0].kind, QStringLiteral("password"));
    QVERIFY(prompts.asked[0].text.contains(kAccount));
    // Nothing written anywhere.
    QCOMPARE(entries(), before);
    // The next run asks again.
    PasswordKeeper nextRun(folder.app());
    QCOMPARE(nextRun.findOrAsk(kAccount, prompts, nullptr), std::optional(QStringLiteral("asked twice")));
    QCOMPARE(prompts.asked.size(), 2);
}

void TestPasswordKeeper::fileOnlyWhenChosen()
{
    TestFolder folder;
    PasswordKeeper keeper(folder.app());
    QCOMPARE(keeper.keep(kAccount, QStringLiteral("app-pass-123"), false), PasswordKeeper::Where::ThisRun);
    QVERIFY(!keeper.inFile());
    QCOMPARE(keeper.find(kAccount), std::optional(QStringLiteral("app-pass-123")));

    const QString odd = QStringLiteral("密码 with spaces\nand a break");
    QCOMPARE(keeper.keep(kAccount, odd, true), PasswordKeeper::Where::File);
    QCOMPARE(modeOf(keeper.filePath()), mode_t(0600));
    PasswordKeeper nextRun(folder.app());
    QCOMPARE(nextRun.find(kAccount), std::optional(odd));
    // Another account's password is not this one.
    QCOMPARE(nextRun.find(QStringLiteral("other@") + kAccount), std::nullopt);

    // Chosen no longer: the file goes.
    QCOMPARE(nextRun.keep(kAccount, odd, false), PasswordKeeper::Where::ThisRun);
    QVERIFY(!QFileInfo::exists(keeper.filePath()));
}

void TestPasswordKeeper::refusedIsAskedAgain()
{
    TestFolder folder;
    ScriptedPrompts prompts;
    PasswordKeeper keeper(folder.app());
    keeper.keep(kAccount, QStringLiteral("old"), true);
    QCOMPARE(keeper.findOrAsk(kAccount, prompts, nullptr), std::optional(QStringLiteral("old")));
    QVERIFY(prompts.asked.isEmpty());
    // The server answered 401: the kept one is wrong.
    keeper.refused(kAccount);
    QVERIFY(!keeper.inFile());
    QCOMPARE(keeper.find(kAccount), std::nullopt);
    prompts.inputAnswers = {QStringLiteral("new")};
    QCOMPARE(keeper.findOrAsk(kAccount, prompts, nullptr), std::optional(QStringLiteral("new")));
    QCOMPARE(prompts.asked.size(), 1);
    QCOMPARE(keeper.find(kAccount), std::optional(QStringLiteral("new")));
}

QTEST_GUILESS_MAIN(TestPasswordKeeper)
#include "test_passwordkeeper.moc"
