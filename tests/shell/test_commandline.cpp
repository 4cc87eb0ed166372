// The command line: files (relative ones from the working folder), --help and --version answered
// on the terminal, an unknown option refused; and the real program answering --version with no
// display to connect to.
#include "shell/commandline.h"

#include <QProcess>
#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("wrong");
    using A = CommandLine::Action;
    const QString w = QStringLiteral("/home/作者/桌面");
    QTest::newRow("nothing") << QStringList{} << int(A::Run) << QStringList{} << QString();
    // Relative names are resolved against the working folder and normalised, so "../上 一层/a b.txt"
    // becomes "/home/作者/上 一层/a b.txt". Files stay in the order given, and spaces are kept.
    QTest::newRow("relative and absolute files, in order")
        << QStringList{QStringLiteral("第一章.txt"), QStringLiteral("/tmp/别处.txt"),
                       QStringLiteral("../上 一层/a b.txt")}
        << int(A::Run)
        << QStringList{w + QStringLiteral("/第一章.txt"), QStringLiteral("/tmp/别处.txt"),
                       QStringLiteral("/home/作者/上 一层/a b.txt")}
        << QString();
    // The file given before --help is expected to be dropped, not returned alongside the help
    // action.
    QTest::newRow("help anywhere") << QStringList{QStringLiteral("a.txt"), QStringLiteral("--help")} << int(A::Help)
                                   << QStringList{} << QString();
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << int(A::Help) << QStringList{} << QString();
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << int(A::Version) << QStringList{}
                             << QString();
    // An unknown option makes the whole line Wrong and yields no files, even though a file
    // follows; wrong holds the option exactly as typed.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--open"), QStringLiteral("a.txt")} << int(A::Wrong)
                                    << QStringList{} << QStringLiteral("--open");
    // The "--" itself yields no file; everything after it is a file name, even if it starts with a
    // dash.
    QTest::newRow("after --, a file that looks like an option")
        << QStringList{QStringLiteral("--"), QStringLiteral("--help"), QStringLiteral("-x.txt")} << int(A::Run)
        << QStringList{w + QStringLiteral("/--help"), w + QStringLiteral("/-x.txt")} << QString();
    // An empty argument contributes no file and does not make the line Wrong.
    QTest::newRow("empty argument skipped") << QStringList{QString(), QStringLiteral("a.txt")} << int(A::Run)
                                            << QStringList{w + QStringLiteral("/a.txt")} << QString();
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QStringList, files);
    QFETCH(QString, wrong);
    const CommandLine line = parseCommandLine(args, QStringLiteral("/home/作者/桌面"));
    QCOMPARE(int(line.action), action);
    QCOMPARE(line.files, files);
    QCOMPARE(line.wrong, wrong);
}

void TestCommandLine::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // QH_VERSION is pasted into the literal at compile time, so it must expand to a string
    // literal.
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QStringLiteral("青禾写作 (qinghe) " QH_VERSION "\n") << QString();
    // The expected help is whatever usageText() returns, so the wording can change without
    // touching this row.
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << usageText() << QString();
    QTest::newRow("help after a file") << QStringList{QStringLiteral("a.txt"), QStringLiteral("-h")} << 0 << usageText()
                                       << QString();
}

void TestCommandLine::answersWithoutADisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    // X11 with no display: a program that tried to open a window would fail here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QH_PROGRAM), args);
    // waitForFinished returns false after 20 seconds, so a program stuck waiting for a display
    // fails here.
    QVERIFY(program.waitForFinished(20000));
    // A crash can still give exit code 0, so the exit status is checked first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), code);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), out);
    // Expecting an empty stderr also rules out any warnings, such as a failed attempt to reach the
    // display.
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), err);
}

// The test runner itself needs no display, so it runs in the same environment it checks.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
