// Chapters keep the form their file came in, through the real main window: the line-end style (LF,
// CR LF, lone CR; in a mixed file each line end as written, typed breaks in the most common one), a
// missing final break, UTF-16 with its byte-order mark, characters the editor would take for
// breaks, and the word count of what the file holds; the whole book of real manuscripts, a letter
// typed into each chapter, saves as its old bytes and that letter.
#include "editor/manuscript.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"
#include "toolkit/codec.h"
#include "works/node.h"
#include "works/treeview.h"

#include <QAction>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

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

QString showBytes(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')); }

const QString kChapter = QStringLiteral("Book/书/章.txt");

struct Window : WindowFixture {

    // Starts on a shelf holding one chapter of these bytes and opens it with a click.
    bool open(const QByteArray& bytes)
    {
        folder.write(kChapter, bytes);
        WindowDriver::start(w, folder.app(), prompts);
        WindowDriver::click(*w, QStringLiteral("书\\章"));
        return WindowDriver::showFocused(*w);
    }
    QByteArray file() const { return folder.read(kChapter); }
};

} // namespace

class TestFileForms : public QObject {
    Q_OBJECT
private slots:
    void typingKeepsTheFileForm_data();
    void typingKeepsTheFileForm();
    void wordCountCountsWhatTheFileHolds_data();
    void wordCountCountsWhatTheFileHolds();
    void wholeBookTakesOneLetterEach();
};

void TestFileForms::typingKeepsTheFileForm_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Typed at the end: "续", Enter, "新".
    QTest::newRow("LF only") << gbk(u"第一行\n第二行\n"_s) << gbk(u"第一行\n第二行续\n新\n"_s);
    QTest::newRow("CR LF") << gbk(u"第一行\r\n第二行\r\n"_s) << gbk(u"第一行\r\n第二行续\r\n新\r\n"_s);
    QTest::newRow("lone CR") << gbk(u"第一行\r第二行\r"_s) << gbk(u"第一行\r第二行续\r新\r"_s);
    QTest::newRow("mixed, mostly LF") << gbk(u"甲\r\n乙\n丙\n"_s) << gbk(u"甲\r\n乙\n丙续\n新\n"_s);
    QTest::newRow("mixed, mostly CR LF") << gbk(u"甲\r\n乙\r\n丙\n"_s) << gbk(u"甲\r\n乙\r\n丙续\r\n新\n"_s);
    QTest::newRow("LF without a last break") << gbk(u"甲\n乙"_s) << gbk(u"甲\n乙续\n新"_s);
    QTest::newRow("UTF-8 with LF") << u"甲\n乙\n"_s.toUtf8() << u"甲\n乙续\n新\n"_s.toUtf8();
    QTest::newRow("UTF-16 little-endian") << utf16(u"甲\r\n乙\r\n"_s, false) << utf16(u"甲\r\n乙续\r\n新\r\n"_s, false);
    QTest::newRow("UTF-16 big-endian with LF") << utf16(u"甲\n乙\n"_s, true) << utf16(u"甲\n乙续\n新\n"_s, true);
    // Characters the editor would take for breaks stay what they were.
    QTest::newRow("paragraph and line separators")
        << u"甲\u2029乙\u2028丙\n"_s.toUtf8() << u"甲\u2029乙\u2028丙续\n新\n"_s.toUtf8();
    QTest::newRow("frame marks in code page 936")
        << gbk(u"\uFDD0甲\r\n乙\uFDD1"_s) << gbk(u"\uFDD0甲\r\n乙\uFDD1续\r\n新"_s);
    QTest::newRow("UTF-16 separator last") << utf16(u"甲\u2029"_s, true) << utf16(u"甲\u2029续\r\n新"_s, true);
    QTest::newRow("UTF-16 beyond code page 936") << utf16(u"😀\u00E9\n"_s, false) << utf16(u"😀\u00E9续\n新\n"_s, false);
}

void TestFileForms::typingKeepsTheFileForm()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    Window t;
    QVERIFY(t.open(before));
    // Only opened: the file stays byte for byte.
    WindowDriver::tick(*t.w);
    QCOMPARE(showBytes(t.file()), showBytes(before));

    // Enter then gives a plain break, without the auto-indent's spaces.
    t.w->action(QStringLiteral("mInd"))->trigger();
    QVERIFY(!t.w->action(QStringLiteral("mInd"))->isChecked());
    WindowDriver::typeAtEnd(*t.w, u"续"_s);
    QTest::keyClick(t.text1(), Qt::Key_Return);
    QTest::sendKeyEvent(QTest::Click, t.text1(), Qt::Key_unknown, u"新"_s, Qt::NoModifier);
    WindowDriver::tick(*t.w);
    QCOMPARE(showBytes(t.file()), showBytes(after));
    QVERIFY(t.prompts.messages().isEmpty());
}

void TestFileForms::wordCountCountsWhatTheFileHolds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("report");
    QTest::newRow("CR LF")
        << gbk(u"一二\r\n三\r\n\r\nab\r\n"_s)
        << u"本文共有：11字\r\n汉字字数:3个(含全角标点)\r\n英文字符:2个(不含半角标点)\r\n数字:0个 符号:6个"_s;
    QTest::newRow("LF")
        << gbk(u"一二\n三\n\nab\n"_s)
        << u"本文共有：8字\r\n汉字字数:3个(含全角标点)\r\n英文字符:2个(不含半角标点)\r\n数字:0个 符号:3个"_s;
    QTest::newRow("lone CR")
        << gbk(u"一二\r三\r\rab\r"_s)
        << u"本文共有：8字\r\n汉字字数:3个(含全角标点)\r\n英文字符:2个(不含半角标点)\r\n数字:0个 符号:3个"_s;
    QTest::newRow("UTF-16 with LF") << utf16(
        u"一二\n三\n\nab\n"_s,
        false) << u"本文共有：8字\r\n汉字字数:3个(含全角标点)\r\n英文字符:2个(不含半角标点)\r\n数字:0个 符号:3个"_s;
}

void TestFileForms::wordCountCountsWhatTheFileHolds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, report);
    Window t;
    QVERIFY(t.open(bytes));
    QTest::keyClick(t.text1(), Qt::Key_F6);
    const QList<ScriptedPrompts::Asked> shown = t.prompts.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, u"字数统计"_s);
    QCOMPARE(shown[0].text, report);
}

// The book of real manuscripts, each chapter opened with a click and a letter typed at its start:
// each file is its old bytes with that letter after the byte-order mark, and nothing else changed.
void TestFileForms::wholeBookTakesOneLetterEach()
{
    const QString script = qEnvironmentVariable("QH_MANUSCRIPTS_MAKE");
    if (!QFileInfo::exists(script)) QSKIP("the script that makes the book of real manuscripts is not here");
    Window t;
    QCOMPARE(QProcess::execute(QStringLiteral("python3"), {script, t.root}), 0);
    // The start offers to give names in code page 936 UTF-8 names; the answer keeps every file's bytes.
    t.start();
    QVERIFY(WindowDriver::showFocused(*t.w));
    // One letter is one letter: no indent put before it in an empty chapter.
    if (t.w->action(QStringLiteral("mInd"))->isChecked()) t.w->action(QStringLiteral("mInd"))->trigger();
    // Every chapter file with its bytes before any was opened.
    QMap<QString, QByteArray> before;
    QDirIterator files(t.path(QStringLiteral("Book")), {QStringLiteral("*.txt")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        before.insert(path, t.folder.read(QDir(t.root).relativeFilePath(path)));
    }
    QVERIFY(before.size() >= 17);
    QStringList typedInto;
    QList<QTreeWidgetItem*> chapters;
    for (QTreeWidgetItemIterator it(WindowDriver::tree(*t.w)); *it; ++it)
        if (Node::isChapter(*it) && Node::tag(*it).contains(QStringLiteral("真实书稿"))) chapters << *it;
    for (QTreeWidgetItem* chapter : std::as_const(chapters)) {
        const QString path = Node::chapterFile(Node::tag(chapter));
        // A name the program cannot open until it is renamed is told, not opened.
        if (Node::isMisencoded(chapter)) continue;
        const QByteArray old = before.value(path);
        // A left click on the start of its name: long names reach past the tree's right edge.
        TreeView* tree = WindowDriver::tree(*t.w);
        tree->scrollToItem(chapter);
        const QRect place = tree->visualItemRect(chapter);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(place.left() + 8, place.center().y()));
        QCOMPARE(t.w->findChild<Manuscript*>()->path(), path);
        QTest::keyClick(t.text1(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(t.text1(), Qt::Key_A);
        WindowDriver::tick(*t.w);
        const TextEncoding encoding = Codec::decode(old).encoding;
        const QByteArray mark = Codec::byteOrderMark(encoding);
        QByteArray expected = mark;
        Codec::encodeInto(u"a", encoding, expected);
        expected += old.mid(mark.size());
        // A chapter with no bytes at all is as good as new: it gets the break a new chapter has.
        if (old.isEmpty()) expected += "\r\n";
        QVERIFY2(t.folder.read(QDir(t.root).relativeFilePath(path)) == expected,
                 qPrintable(path + QLatin1Char(' ')
                            + showBytes(t.folder.read(QDir(t.root).relativeFilePath(path)).left(40))));
        typedInto << path;
    }
    QVERIFY(typedInto.size() >= 17);
    // The files not typed into are byte for byte what they were.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!typedInto.contains(it.key()) && QFileInfo::exists(it.key()))
            QVERIFY2(t.folder.read(QDir(t.root).relativeFilePath(it.key())) == it.value(), qPrintable(it.key()));
    QVERIFY(t.prompts.messages().isEmpty());
}

QTEST_MAIN(TestFileForms)
#include "test_file_forms.moc"
