// Files from the desktop through the real window: dropped on the text they open as 打开 opens a
// file (the text pending saved first, the address never typed in), text dragged from another
// program still goes in; dropped on a book or volume they are copied in as chapters, byte for byte,
// at the author's word; a file outside the shelves leaves no chapter marked and is named in the
// status bar while it is open.
#include "support/testfolder.h"
#include "support/windowfixture.h"
#include "toolkit/codec.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {
const QString kFirst = u"Book/长河/第一卷/第一章.txt"_s;
const QString kSecond = u"Book/长河/第一卷/第二章.txt"_s;
const QByteArray kFirstBytes = gbk(u"第一章的字。\r\n"_s);

// A file in UTF-16 with its byte order mark, as Windows Notepad once saved.
QByteArray utf16(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

struct Window : WindowFixture {
    Window()
    {
        write(kFirst, kFirstBytes);
        write(kSecond, gbk(u"第二章。\r\n"_s));
        lastOpened(u"长河\\第一卷\\第一章"_s);
        start();
        show();
    }
    // A file on the author's desktop: in the application folder's reach, on no shelf.
    QString desk(const QString& name, const QByteArray& bytes) const
    {
        write(u"桌面/"_s + name, bytes);
        return path(u"桌面/"_s + name);
    }
    bool dropOnText(const WindowDriver::Dragged& dragged)
    {
        QWidget* viewport = text1()->viewport();
        return WindowDriver::drop(viewport, viewport->rect().center(), dragged);
    }
    bool dropOnNode(const QString& fullPath, const WindowDriver::Dragged& dragged)
    {
        QTreeWidgetItem* item = node(fullPath);
        if (!item) return false;
        tree()->scrollToItem(item);
        return WindowDriver::drop(tree()->viewport(), tree()->visualItemRect(item).center(), dragged);
    }
    // The nodes that look selected, that is open for a chapter.
    QStringList marked() const
    {
        QStringList out;
        for (QTreeWidgetItem* item : tree()->selectedItems()) out << Node::fullPath(item);
        return out;
    }
    QLabel* fileNote() const { return w->statusBar()->findChild<QLabel*>(u"SBFile"_s); }
    QString named() const { return fileNote() && fileNote()->isVisible() ? fileNote()->toolTip() : QString(); }
    QStringList shelf() const
    {
        QStringList out;
        const QDir root(path(u"Book"_s));
        QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out << root.relativeFilePath(it.next());
        out.sort();
        return out;
    }
};
} // namespace

class TestDrops : public QObject {
    Q_OBJECT
private slots:
    void fileDroppedOnTextOpens_data();
    void fileDroppedOnTextOpens();
    void textFromAnotherProgramGoesIn();
    void folderDroppedOnTextRefused();
    void fileDroppedOnTreeCopiedIn_data();
    void fileDroppedOnTreeCopiedIn();
    void dropOnTreeRefused_data();
    void dropOnTreeRefused();
    void outsideFileByOpenCommand();
};

void TestDrops::fileDroppedOnTextOpens_data()
{
    QTest::addColumn<bool>("textBeside");
    QTest::addColumn<bool>("two");
    QTest::newRow("uri-list alone") << false << false;
    QTest::newRow("text/plain beside") << true << false;
    QTest::newRow("two files: the first") << true << true;
}

void TestDrops::fileDroppedOnTextOpens()
{
    QFETCH(bool, textBeside);
    QFETCH(bool, two);
    Window t;
    QCOMPARE(t.text(), u"第一章的字。"_s);
    QCOMPARE(t.marked(), QStringList{u"长河\\第一卷\\第一章"_s});
    // Typed but not yet saved: it goes to its chapter before the file opens.
    t.type(u"今天"_s);
    const QString file = t.desk(u"稿子.txt"_s, gbk(u"桌面上的稿子。\r\n第二行\r\n"_s));
    QStringList files{file};
    if (two) files << t.desk(u"另一份.txt"_s, gbk(u"另一份。\r\n"_s));
    QVERIFY(t.dropOnText({files, textBeside, {}}));
    QTRY_COMPARE(t.text(), u"桌面上的稿子。\r\n第二行"_s);
    QCOMPARE(t.file(kFirst), gbk(u"第一章的字。今天\r\n"_s));
    QVERIFY(t.prompts.asked.isEmpty());
    // The tree no longer marks the chapter; the status bar names the file.
    QCOMPARE(t.marked(), QStringList());
    QCOMPARE(t.named(), file);
    QVERIFY(t.fileNote()->text().contains(u"稿子.txt"_s));
    if (two) QVERIFY(t.w->statusBar()->currentMessage().contains(u"另外 1 个没有打开"_s));
    // Written where it came from, in its own encoding; no address went anywhere.
    t.type(u"加一句"_s);
    t.tick();
    QCOMPARE(t.file(u"桌面/稿子.txt"_s), gbk(u"桌面上的稿子。\r\n第二行加一句\r\n"_s));
    QCOMPARE(t.file(kFirst), gbk(u"第一章的字。今天\r\n"_s));
}

void TestDrops::textFromAnotherProgramGoesIn()
{
    Window t;
    QVERIFY(t.dropOnText({{}, false, u"拖来的一句话"_s}));
    QVERIFY2(t.text().contains(u"拖来的一句话"_s), qPrintable(t.text()));
    QVERIFY(t.text().contains(u"第一章的字。"_s));
    // Still the chapter, still marked.
    QCOMPARE(t.marked(), QStringList{u"长河\\第一卷\\第一章"_s});
    QCOMPARE(t.named(), QString());
    t.tick();
    QVERIFY(Codec::decodeGbk(t.file(kFirst)).contains(u"拖来的一句话"_s));
}

void TestDrops::folderDroppedOnTextRefused()
{
    Window t;
    t.folder.mkdir(u"桌面/资料"_s);
    const QString folder = t.path(u"桌面/资料"_s);
    t.dropOnText({{folder}, true, {}});
    QTRY_COMPARE(t.prompts.messages().size(), 1);
    QVERIFY2(t.prompts.messages().first().text.contains(u"资料"_s), qPrintable(t.prompts.messages().first().text));
    // Neither opened nor typed in.
    QCOMPARE(t.text(), u"第一章的字。"_s);
    QCOMPARE(t.marked(), QStringList{u"长河\\第一卷\\第一章"_s});
    QCOMPARE(t.file(kFirst), kFirstBytes);
}

void TestDrops::fileDroppedOnTreeCopiedIn_data()
{
    QTest::addColumn<QString>("onNode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("textBeside");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("text");
    // Mixed line ends and a stray byte: the copy is the file, not the text read from it.
    QTest::newRow("GBK on the book") << u"长河"_s << u"序章.txt"_s
                                     << (gbk(u"序章第一行\r\n第二行\n末行"_s) + QByteArray("\x80", 1)) << false
                                     << u"把“序章.txt”复制到“长河”，作为一章？"_s << u"Book/长河/序章.txt"_s
                                     << u"长河\\序章"_s << QString();
    QTest::newRow("UTF-16 on a volume") << u"长河\\第一卷"_s << u"番外.txt"_s
                                        << utf16(u"番外的字。\r\n𠀀不在 GBK 里\r\n"_s) << true
                                        << u"把“番外.txt”复制到“长河/第一卷”，作为一章？"_s
                                        << u"Book/长河/第一卷/番外.txt"_s << u"长河\\第一卷\\番外"_s
                                        << u"番外的字。\r\n𠀀不在 GBK 里"_s;
    QTest::newRow("on a chapter: its volume")
        << u"长河\\第一卷\\第二章"_s << u"插曲.txt"_s << gbk(u"插曲。\r\n"_s) << true
        << u"把“插曲.txt”复制到“长河/第一卷”，作为一章？"_s << u"Book/长河/第一卷/插曲.txt"_s << u"长河\\第一卷\\插曲"_s
        << u"插曲。"_s;
    QTest::newRow("name taken: numbered on")
        << u"长河\\第一卷"_s << u"第一章.txt"_s << gbk(u"另一个第一章。\r\n"_s) << false
        << u"把“第一章.txt”复制到“长河/第一卷”，作为一章？"_s << u"Book/长河/第一卷/第一章2.txt"_s
        << u"长河\\第一卷\\第一章2"_s << u"另一个第一章。"_s;
}

void TestDrops::fileDroppedOnTreeCopiedIn()
{
    QFETCH(QString, onNode);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, textBeside);
    QFETCH(QString, question);
    QFETCH(QString, chapter);
    QFETCH(QString, node);
    QFETCH(QString, text);
    Window t;
    t.type(u"今天"_s);
    const QString file = t.desk(name, bytes);
    // Yes, the question's default.
    t.prompts.askAnswers = {true};
    QVERIFY(t.dropOnNode(onNode, {{file}, textBeside, {}}));
    QTRY_COMPARE(t.prompts.questions().size(), 1);
    QCOMPARE(t.prompts.questions().first().text, question);
    QCOMPARE(t.file(chapter), bytes);
    // The original stays where it was, as it was.
    QCOMPARE(t.file(u"桌面/"_s + name), bytes);
    QCOMPARE(t.file(kFirst), gbk(u"第一章的字。今天\r\n"_s));
    // The tree lists it, selected and open, as a click opens a chapter.
    QTRY_COMPARE(t.marked(), QStringList{node});
    QCOMPARE(Node::chapterFile(Node::tag(t.node(node))), t.path(chapter));
    if (!text.isNull()) QCOMPARE(t.text(), text);
    QVERIFY(t.prompts.messages().isEmpty());
    QCOMPARE(t.named(), QString());
}

void TestDrops::dropOnTreeRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a .txt file") << u"人物表.md"_s << u"“%1”"_s;
    QTest::newRow("a folder") << u"资料"_s << u"“%1”"_s;
    QTest::newRow("answered No") << u"草稿.txt"_s << QString();
}

void TestDrops::dropOnTreeRefused()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    Window t;
    QString file;
    if (what == u"资料"_s) {
        t.folder.mkdir(u"桌面/资料/"_s);
        t.write(u"桌面/资料/甲.txt"_s, gbk(u"甲。\r\n"_s));
        file = t.path(u"桌面/资料"_s);
    } else file = t.desk(what, gbk(u"一些字。\r\n"_s));
    const QStringList before = t.shelf();
    t.prompts.askAnswers = {false};
    t.dropOnNode(u"长河\\第一卷"_s, {{file}, true, {}});
    if (message.isEmpty()) {
        QTRY_COMPARE(t.prompts.questions().size(), 1);
        QVERIFY(t.prompts.messages().isEmpty());
    } else {
        QTRY_COMPARE(t.prompts.messages().size(), 1);
        QVERIFY(t.prompts.questions().isEmpty());
        const QString said = t.prompts.messages().first().text;
        QVERIFY2(said.contains(u".txt"_s) && said.contains(message.arg(file)), qPrintable(said));
    }
    QCOMPARE(t.shelf(), before);
    QCOMPARE(t.marked(), QStringList{u"长河\\第一卷\\第一章"_s});
    QCOMPARE(t.text(), u"第一章的字。"_s);
}

void TestDrops::outsideFileByOpenCommand()
{
    Window t;
    const QString file = t.desk(u"外稿.txt"_s, gbk(u"外面的字。\r\n"_s));
    t.prompts.fileAnswers = {file};
    QTest::keyClick(t.w->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(t.text(), u"外面的字。"_s);
    QCOMPARE(t.marked(), QStringList());
    QCOMPARE(t.tree()->currentItem(), nullptr);
    QCOMPARE(t.named(), file);
    // A note in the status bar does not hide the name.
    t.w->statusBar()->showMessage(u"一条提示"_s, 10000);
    QCOMPARE(t.named(), file);

    // Back to a chapter by the tree: marked there, no name in the status bar.
    t.click(u"长河\\第一卷\\第二章"_s);
    QCOMPARE(t.text(), u"第二章。"_s);
    QCOMPARE(t.marked(), QStringList{u"长河\\第一卷\\第二章"_s});
    QCOMPARE(t.named(), QString());

    // 打开 of a chapter on the shelf: the tree marks it.
    t.prompts.fileAnswers = {t.path(kFirst)};
    QTest::keyClick(t.w->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(t.text(), u"第一章的字。"_s);
    QCOMPARE(t.marked(), QStringList{u"长河\\第一卷\\第一章"_s});
    QCOMPARE(t.named(), QString());

    // Closed: nothing is open to name.
    t.prompts.fileAnswers = {file};
    QTest::keyClick(t.w->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(t.named(), file);
    t.w->action(u"mClose"_s)->trigger();
    QCOMPARE(t.named(), QString());
}

QTEST_MAIN(TestDrops)
#include "test_drops.moc"
