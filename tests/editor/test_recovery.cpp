// The recovery copy gives back the bytes the chapter would have been saved with, whatever form the
// chapter came in: the author types into a chapter, another program rewrites the file, the program
// ends with nobody to ask (so the text goes into the copy), and the next start recovers it, into
// the chapter or beside it.
#include "editor/manuscript.h"
#include "editor/recovery.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "toolkit/codec.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>
#include <QtTest>

namespace {
// The path is relative to the test folder. besideChapter lists this same folder to find files
// written next to the chapter.
const QString kChapter = QStringLiteral("Book/书/卷/章.txt");

// Writes the mark, then each QChar's two bytes in the chosen order. For example, U+4E00 becomes 00
// 4E for LE and 4E 00 for BE. Because it walks code units, a lone surrogate is written as it
// stands.
QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        out += char(bigEndian ? u >> 8 : u);
        out += char(bigEndian ? u : u >> 8);
    }
    return out;
}

// One run of the program on the folder: the text box, its timer and the manuscript.
struct Run {
    QPlainTextEdit text1;
    QTimer timerS;
    ScriptedPrompts prompts;
    RecoveryCopy copy;
    Manuscript manuscript;

    explicit Run(const TestFolder& folder)
        : copy(folder.app()), manuscript(&text1, &timerS, prompts, folder.app(), nullptr)
    {
        // An hour-long auto-save interval, so no auto-save tick comes during a test unless the
        // test sets its own interval, as the last test does.
        timerS.setInterval(3600 * 1000);
        manuscript.setRecoveryCopy(&copy);
    }
};

QStringList besideChapter(const TestFolder& folder)
{
    // QDir::Hidden makes dot-named files count too. Removing the chapter's own name leaves only
    // files written beside it.
    QStringList names = QDir(folder.path(QStringLiteral("Book/书/卷"))).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("章.txt"));
    return names;
}
} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void copyGivesBackTheSavedBytes_data();
    void copyGivesBackTheSavedBytes();
    void copyOfAnOlderVersionIsStillRead_data();
    void copyOfAnOlderVersionIsStillRead();
    void damagedCopyIsNotOffered_data();
    void damagedCopyIsNotOffered();
    void copyOnlyWhereTheAutoSaveDoesNotReach_data();
    void copyOnlyWhereTheAutoSaveDoesNotReach();
};

// Each row pairs a file as found on disk with the exact bytes a save must write once 加 is typed at
// its start. Odd bytes, marks, surrogates and line ends all have to come back in place and in the
// file's own form.
void TestRecovery::copyGivesBackTheSavedBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    // What a save writes once "加" is typed at the start.
    QTest::addColumn<QByteArray>("saved");
    const QByteArray add = gbk(QStringLiteral("加"));
    QTest::newRow("code page 936 with a stray 81 7F")
        << gbk(QStringLiteral("第一章")) + "\x81\x7F" + gbk(QStringLiteral("尾\r\n"))
        << add + gbk(QStringLiteral("第一章")) + "\x81\x7F" + gbk(QStringLiteral("尾\r\n"));
    QTest::newRow("a lone FE at the end, no final break")
        << gbk(QStringLiteral("文字")) + "\xFE" << add + gbk(QStringLiteral("文字")) + "\xFE";
    QTest::newRow("code page 936 with a four-byte character")
        << gbk(QStringLiteral("𠀀字\r\n")) << gbk(QStringLiteral("加𠀀字\r\n"));
    QTest::newRow("UTF-16 LE with a character beyond the first plane")
        << utf16(QStringLiteral("第一行\r\n𠀀字\r\n"), false) << utf16(QStringLiteral("加第一行\r\n𠀀字\r\n"), false);
    QTest::newRow("UTF-16 BE with a character beyond the first plane")
        << utf16(QStringLiteral("第一行\r\n𠀀字\r\n"), true) << utf16(QStringLiteral("加第一行\r\n𠀀字\r\n"), true);
    QTest::newRow("UTF-16 LE with a lone surrogate")
        << utf16(QStringLiteral("甲") + QChar(0xD800) + QStringLiteral("乙\r\n"), false)
        << utf16(QStringLiteral("加甲") + QChar(0xD800) + QStringLiteral("乙\r\n"), false);
    QTest::newRow("UTF-8 without a mark, LF")
        << QStringLiteral("第一行\n𠀀\n").toUtf8() << QStringLiteral("加第一行\n𠀀\n").toUtf8();
    QTest::newRow("UTF-8 with a mark") << "\xEF\xBB\xBF" + QStringLiteral("章\r\n").toUtf8()
                                       << "\xEF\xBB\xBF" + QStringLiteral("加章\r\n").toUtf8();
    QTest::newRow("UTF-8 with a mark and a byte that is not UTF-8")
        << "\xEF\xBB\xBF" + QStringLiteral("好").toUtf8() + "\xFF\n"
        << "\xEF\xBB\xBF" + QStringLiteral("加好").toUtf8() + "\xFF\n";
    QTest::newRow("CR only") << gbk(QStringLiteral("一\r二\r")) << gbk(QStringLiteral("加一\r二\r"));
    QTest::newRow("mixed line ends kept")
        << gbk(QStringLiteral("一\r\n二\n三\r四\r\r\n")) << gbk(QStringLiteral("加一\r\n二\n三\r四\r\r\n"));
    QTest::newRow("no final break") << gbk(QStringLiteral("一\r\n二")) << gbk(QStringLiteral("加一\r\n二"));
    QTest::newRow("empty lines at the end")
        << gbk(QStringLiteral("一\r\n\r\n\r\n")) << gbk(QStringLiteral("加一\r\n\r\n\r\n"));
}

// Three launches on one folder. First, an edit is followed by an outside rewrite and an end with
// nobody to ask. Second, the author keeps the file, so the recovered bytes go beside it. Third,
// the restored copy replaces the chapter and a further edit saves in the same form.
void TestRecovery::copyGivesBackTheSavedBytes()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    TestFolder folder;
    folder.write(kChapter, file);
    const QByteArray elsewhere = gbk(QStringLiteral("别的程序写的\r\n"));
    {
        Run run(folder);
        QVERIFY(run.manuscript.load(folder.path(kChapter)));
        // The file's expected bytes have 加 first, so the caret is at the start after load.
        // changed() is then called directly, as in every edit in these tests.
        QTest::sendKeyEvent(QTest::Click, &run.text1, Qt::Key_unknown, QStringLiteral("加"), Qt::NoModifier);
        run.manuscript.changed();
        // Another program writes the file, and the program ends with nobody there to choose.
        folder.write(kChapter, elsewhere);
        // The chapter was rewritten after the edit, and no prompt is answered. The chapter must
        // keep the other program's bytes while the typed text goes into .recovery.
        run.manuscript.flushForEnd();
        QVERIFY(run.prompts.asked.isEmpty());
    }
    QCOMPARE(folder.read(kChapter), elsewhere);
    QVERIFY(folder.exists(QStringLiteral(".recovery")));
    // Kept so the copy can be written back before the third launch.
    const QByteArray copyBytes = folder.read(QStringLiteral(".recovery"));

    // The author keeps the file: the recovered text goes beside it as the save would have written it.
    {
        Run run(folder);
        // The answers {0, 1} mean three prompts are asked and the chapter is kept. In the third
        // launch, {0, 0} takes the recovered text after two prompts.
        run.prompts.choiceAnswers = {0, 1};
        run.manuscript.offerRecovery();
        QCOMPARE(run.prompts.asked.size(), 3);
        QCOMPARE(folder.read(kChapter), elsewhere);
        const QStringList beside = besideChapter(folder);
        QCOMPARE(beside.size(), 1);
        // Comparing hex strings makes a failure print both byte runs side by side.
        QCOMPARE(folder.read(QStringLiteral("Book/书/卷/") + beside.at(0)).toHex(' '), saved.toHex(' '));
        // Removed so that the final besideChapter check starts from an empty folder.
        QFile::remove(folder.path(QStringLiteral("Book/书/卷/") + beside.at(0)));
    }

    // The same copy again; now the author takes the recovered text.
    folder.write(QStringLiteral(".recovery"), copyBytes);
    {
        Run run(folder);
        run.prompts.choiceAnswers = {0, 0};
        run.manuscript.offerRecovery();
        QCOMPARE(run.prompts.asked.size(), 2);
        QCOMPARE(folder.read(kChapter).toHex(' '), saved.toHex(' '));
        QVERIFY(!folder.exists(QStringLiteral(".recovery")));
        QVERIFY(!run.manuscript.isPending());
        // Typing on saves in the same form.
        QTest::sendKeyEvent(QTest::Click, &run.text1, Qt::Key_unknown, QStringLiteral("加"), Qt::NoModifier);
        run.manuscript.changed();
        QVERIFY(run.manuscript.save());
    }
    const TextEncoding form = Codec::decode(saved).encoding;
    const qsizetype mark = Codec::byteOrderMark(form).size();
    // The expected bytes keep saved's mark, insert 加 encoded in the same form with its own leading
    // mark bytes dropped, then add the rest of saved. For code page 936 the mark is 0 bytes, so
    // this is gbk("加") followed by all of saved. For UTF-8 with a mark it is EF BB BF, then 加,
    // then saved from byte 3.
    const QByteArray again = saved.left(mark) + Codec::encode(QStringLiteral("加"), form).mid(mark) + saved.mid(mark);
    QCOMPARE(folder.read(kChapter).toHex(' '), again.toHex(' '));
    QVERIFY(besideChapter(folder).isEmpty());
}

void TestRecovery::copyOfAnOlderVersionIsStillRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("code page 936, CR LF")
        << gbk(QStringLiteral("原文\r\n")) << gbk(QStringLiteral("原文加\r\n新行\r\n"));
    QTest::newRow("UTF-8, LF") << QStringLiteral("原文\n").toUtf8() << QStringLiteral("原文加\n新行\n").toUtf8();
}

// The copy written here follows the older layout: a header line, the percent-encoded path with '/'
// left as is, a time, a blank line, then UTF-8 text with CR LF breaks. The save must still follow
// the file's own form: the UTF-8 row's CR LF becomes LF, and both rows gain the final break their
// files end with.
void TestRecovery::copyOfAnOlderVersionIsStillRead()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    TestFolder folder;
    folder.write(kChapter, file);
    // As the version before wrote it: the text alone, UTF-8, CR LF breaks.
    folder.write(QStringLiteral(".recovery"),
                 "qinghe-recovery 1\n" + QUrl::toPercentEncoding(folder.path(kChapter), "/")
                     + "\n2026-12-01T08:00:00.000Z\n\n" + QStringLiteral("原文加\r\n新行").toUtf8());
    Run run(folder);
    run.prompts.choiceAnswers = {0, 0};
    run.manuscript.offerRecovery();
    QCOMPARE(run.prompts.asked.size(), 2);
    // The comparison is shown with the copy's text exactly as recorded, CR LF included.
    QCOMPARE(run.prompts.comparedLeft, QStringLiteral("原文加\r\n新行"));
    QCOMPARE(folder.read(kChapter).toHex(' '), saved.toHex(' '));
    QVERIFY(!folder.exists(QStringLiteral(".recovery")));
}

void TestRecovery::damagedCopyIsNotOffered_data()
{
    QTest::addColumn<QByteArray>("copy");
    // One valid record that each row damages in a single way. The check after it shows the
    // untouched record decodes, so each row fails for its own change alone.
    const QByteArray whole = RecoveryCopy::encode({QStringLiteral("/x/章.txt"),
                                                   QDateTime::currentDateTimeUtc(),
                                                   QStringLiteral("文字"),
                                                   TextEncoding::Gbk,
                                                   LineEnd::CrLf,
                                                   {}});
    QVERIFY(RecoveryCopy::decode(whole).has_value());
    QTest::newRow("cut short") << whole.chopped(1);
    QTest::newRow("longer than it says") << whole + "x";
    // replace() changes a QByteArray in place, and whole is const, so each row works on its own
    // copy.
    QTest::newRow("an unknown encoding") << QByteArray(whole).replace("gbk ", "big5 ");
    QTest::newRow("an unknown line end") << QByteArray(whole).replace(" crlf ", " nel ");
    QTest::newRow("an unknown kind") << QByteArray(whole).replace("qinghe-recovery 2", "qinghe-recovery 9");
    QTest::newRow("UTF-16 without its mark")
        << QByteArray("qinghe-recovery 2\n/x/a.txt\n2026-12-01T08:00:00.000Z\nutf-16le crlf 4\n\n")
               + QByteArray("\r\0\n\0", 4);
}

void TestRecovery::damagedCopyIsNotOffered()
{
    QFETCH(QByteArray, copy);
    QVERIFY(!RecoveryCopy::decode(copy).has_value());
}

int main(int argc, char** argv)
{
    // QPlainTextEdit and the other widgets need a QApplication, so it is built before the test
    // object. QTEST_SET_MAIN_SOURCE_PATH records the source location as QTEST_MAIN would.
    QApplication app(argc, argv);
    TestRecovery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

void TestRecovery::copyOnlyWhereTheAutoSaveDoesNotReach_data()
{
    QTest::addColumn<int>("intervalSeconds");
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<bool>("copied");
    // The copy is written only where the auto-save would not already cover the edit: no copy with
    // a one-second interval, a copy at ten seconds or with auto-save off, and a copy when the
    // write itself fails.
    QTest::newRow("auto-save every second") << 1 << false << false;
    QTest::newRow("auto-save every ten seconds") << 10 << false << true;
    QTest::newRow("auto-save off") << 0 << false << true;
    QTest::newRow("auto-save every second, its write failing") << 1 << true << true;
}

void TestRecovery::copyOnlyWhereTheAutoSaveDoesNotReach()
{
    QFETCH(int, intervalSeconds);
    QFETCH(bool, writeFails);
    QFETCH(bool, copied);
    TestFolder folder;
    folder.write(kChapter, gbk(QStringLiteral("原文\r\n")));
    Run run(folder);
    run.timerS.setInterval(intervalSeconds * 1000);
    QVERIFY(run.manuscript.load(folder.path(kChapter)));
    // timerS belongs to Run and has no parent. So the QTimer found here is one the manuscript
    // owns, and the test shortens it to 50 ms.
    auto* copyTimer = run.manuscript.findChild<QTimer*>();
    QVERIFY(copyTimer);
    copyTimer->setInterval(50);
    if (writeFails) {
        // A folder has the chapter's name: no save can reach the chapter.
        QVERIFY(QFile::remove(folder.path(kChapter)));
        folder.mkdir(kChapter);
    }
    QTest::sendKeyEvent(QTest::Click, &run.text1, Qt::Key_unknown, QStringLiteral("加"), Qt::NoModifier);
    run.manuscript.changed();
    if (writeFails) {
        run.manuscript.tick();
        QCOMPARE(run.prompts.asked.size(), 1);
    }
    if (copied) {
        QTRY_VERIFY_WITH_TIMEOUT(folder.exists(QStringLiteral(".recovery")), 5000);
        // value_or turns a missing or unreadable copy into an empty record, so the test fails on
        // the comparison. The text holds the typed 加 before the original line, without the file's
        // final CR LF.
        QCOMPARE(RecoveryCopy(folder.app()).read().value_or(RecoveryCopy::Record{}).text, QStringLiteral("加原文"));
    } else {
        // Well past the copy's delay, before the auto-save's tick.
        QTest::qWait(400);
        QVERIFY(run.timerS.isActive());
        QVERIFY(!folder.exists(QStringLiteral(".recovery")));
    }
}

#include "test_recovery.moc"
