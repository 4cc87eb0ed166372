// 一键排版 in the real main window: chapters already in shape stay byte for byte, the choice to keep
// lines of the author's own indentation, and a 5 MB chapter typeset as one step that undo takes back,
// its undecodable bytes and line ends kept where nothing changed.
#include "book/searchpanel.h"
#include "editor/manuscript.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {
// A chapter every line of which is already right: curly quotes (one paragraph opening with a
// closing quote), corner brackets, English with apostrophes, numbers, addresses, a poem with its
// own indentation, separator lines and long runs of … and —.
const QStringList kRightLines = {
    QStringLiteral("第十二章　归来"),
    QStringLiteral("　　“你保重。”他转身，又回头说：“记住。”"),
    QStringLiteral("　　你保重。”他转身，又回头说：“记住。”"),
    QStringLiteral("　　「师父说：『不可。』」"),
    QStringLiteral("　　I don’t know, it’s fine. He said “yes”."),
    QStringLiteral("　　价格是3.14元，共1,000件，12:30见，网址 https://example.com/a_b?x=1 邮箱 a.b@example.com"),
    QStringLiteral("床前明月光，"),
    QStringLiteral("        疑是地上霜。"),
    QStringLiteral("————————————"),
    QStringLiteral("＊＊＊"),
    QStringLiteral("***"),
    QStringLiteral("　　他沉默了……………………然后说——不——"),
    QStringLiteral("　　唉…………"),
};

struct Window : WindowFixture {

    void start()
    {
        WindowDriver::start(w, folder.app(), prompts);
        QVERIFY(WindowDriver::showFocused(*w));
    }
    Manuscript* manuscript() const { return w->findChild<Manuscript*>(); }
    BookSearchPanel* panel() const { return w->findChild<BookSearchPanel*>(); }
    // Runs a menu item, as a click on it does.
    void choose(const char* name) { w->action(QString::fromLatin1(name))->trigger(); }
    QString lastMessage() const { return prompts.messages().isEmpty() ? QString() : prompts.messages().last().text; }
};

QByteArray gbkLines(const QStringList& lines, const char* lineEnd)
{
    QByteArray out;
    for (const QString& line : lines) out += gbk(line) + lineEnd;
    return out;
}
} // namespace

class TestTypesetFlow : public QObject {
    Q_OBJECT
private slots:
    void chapterInShapeStaysByteForByte();
    void blankLinesAreAllThatIsAdded();
    void bookTypesetLeavesChapterInShape();
    void ownIndentationKeptUnlessUnticked();
    void bigChapterIsOneStep();
};

void TestTypesetFlow::chapterInShapeStaysByteForByte()
{
    Window t;
    const QByteArray bytes = gbkLines(kRightLines, "\r\n");
    t.folder.write(QStringLiteral("Book/书/章.txt"), bytes);
    t.start();
    t.click(QStringLiteral("书\\章"));
    t.choose("mTypeIdeo");
    t.choose("mTypeJoin");
    t.choose("mType");
    QCOMPARE(t.lastMessage(), QStringLiteral("文字已经排好，没有需要改动的地方。"));
    QCOMPARE(t.text(), kRightLines.join(QStringLiteral("\r\n")));
    QVERIFY(!t.manuscript()->isPending());
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/章.txt")), bytes);
}

void TestTypesetFlow::blankLinesAreAllThatIsAdded()
{
    Window t;
    const QByteArray bytes = gbkLines(kRightLines, "\n");
    t.folder.write(QStringLiteral("Book/书/章.txt"), bytes);
    t.start();
    t.click(QStringLiteral("书\\章"));
    t.choose("mTypeIdeo");
    t.choose("mTypeKeep");
    t.choose("mType");
    QVERIFY(t.lastMessage().startsWith(QStringLiteral("排版完成")));
    WindowDriver::tick(*t.w);
    QByteArray saved = t.folder.read(QStringLiteral("Book/书/章.txt"));
    QVERIFY(saved.contains("\n\n"));
    while (saved.contains("\n\n")) saved.replace("\n\n", "\n");
    QCOMPARE(saved, bytes);
}

void TestTypesetFlow::bookTypesetLeavesChapterInShape()
{
    Window t;
    const QByteArray right = gbkLines(kRightLines, "\r\n");
    t.folder.write(QStringLiteral("Book/书/第1章.txt"), right);
    t.folder.write(QStringLiteral("Book/书/第2章.txt"), gbk(QStringLiteral("他说,好...\r\n")));
    t.start();
    t.click(QStringLiteral("书\\第2章"));
    t.choose("mTypeIdeo");
    t.choose("mTypeJoin");
    t.choose("nType");
    QTreeWidget* results = t.panel()->results();
    QCOMPARE(results->topLevelItemCount(), 1);
    QVERIFY2(results->topLevelItem(0)->text(0).contains(QStringLiteral("第2章")),
             qPrintable(results->topLevelItem(0)->text(0)));
    auto* apply = t.panel()->findChild<QPushButton*>(QStringLiteral("applyButton"));
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(t.text(), QStringLiteral("　　他说，好……"));
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/第1章.txt")), right);
}

void TestTypesetFlow::ownIndentationKeptUnlessUnticked()
{
    Window t;
    t.folder.write(QStringLiteral("Book/书/章.txt"),
                   gbk(QStringLiteral("　　他念道：\r\n床前明月光，\r\n        疑是地上霜。\r\n　　念完了.")));
    t.start();
    t.click(QStringLiteral("书\\章"));
    QVERIFY(t.w->action(QStringLiteral("mTypeOwn"))->isChecked());
    t.choose("mTypeIdeo");
    t.choose("mTypeJoin");
    t.choose("mType");
    QCOMPARE(t.text(), QStringLiteral("　　他念道：\r\n床前明月光，\r\n        疑是地上霜。\r\n　　念完了。"));
    // Unticked, every line is a paragraph.
    t.choose("mTypeOwn");
    QVERIFY(!t.w->action(QStringLiteral("mTypeOwn"))->isChecked());
    t.choose("mType");
    QCOMPARE(t.text(), QStringLiteral("　　他念道：\r\n　　床前明月光，\r\n　　疑是地上霜。\r\n　　念完了。"));
    QCOMPARE(t.lastMessage(), QStringLiteral("排版完成，共改动 2 处。"));
}

// About 5 MB of code page 936 in paragraphs without indent, LF breaks and undecodable bytes in one
// paragraph: typesetting indents every paragraph and changes nothing else, the caret stays where the
// author writes.
void TestTypesetFlow::bigChapterIsOneStep()
{
    const QString common =
        QStringLiteral("的一是在不了有和人这中大为上个国我以要时来用们生到作地于出就分对成会可主发年，");
    QStringList paragraphs;
    for (int p = 0; paragraphs.size() < 7700; ++p) {
        QString line;
        for (int i = 0; i < 320; ++i) line += common.at((p * 7 + i * 13) % common.size());
        paragraphs << line + QStringLiteral("。");
    }
    QByteArray bytes, expected;
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        QByteArray line = gbk(paragraphs.at(p));
        // Bytes no code page decodes, as an old editor leaves them.
        if (p == 3000) line.insert(6, "\x81\x7f");
        bytes += line + "\n";
        expected += gbk(QStringLiteral("　　")) + line + "\n";
    }
    QVERIFY(bytes.size() > 4900000);
    Window t;
    t.folder.write(QStringLiteral("Book/书/章.txt"), bytes);
    t.start();
    t.click(QStringLiteral("书\\章"));
    const QString before = t.text();
    // The author writes at the end; the caret stays there.
    QTest::keyClick(t.text1(), Qt::Key_End, Qt::ControlModifier);
    t.choose("mTypeIdeo");
    t.choose("mTypeJoin");
    t.choose("mType");
    QCOMPARE(t.lastMessage(), QStringLiteral("排版完成，共改动 7700 处。"));
    QCOMPARE(t.box().length(), before.size() + 2 * 7700);
    QCOMPARE(t.box().selStart(), t.box().length());
    QTest::keyClick(t.text1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), before);
    QTest::keyClick(t.text1(), Qt::Key_Y, Qt::ControlModifier);
    WindowDriver::tick(*t.w);
    QCOMPARE(t.folder.read(QStringLiteral("Book/书/章.txt")), expected);
}

QTEST_MAIN(TestTypesetFlow)
#include "test_typeset_flow.moc"
