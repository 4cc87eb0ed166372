// The 细纲 beside the text through the real window: the panel follows the chapter the author opens,
// makes a missing 细纲 at a button's press, saves what is typed as chapters are saved, takes what
// another program wrote (asking when its own text is unsaved), and the tree's renames and deletes
// carry the 细纲 along; opening every chapter of a real book with the panel open writes nothing.
#include "editor/recovery.h"
#include "outline/outlinepanel.h"
#include "shell/mainwindow.h"
#include "support/windowfixture.h"
#include "toolkit/codec.h"
#include "works/node.h"

#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

namespace {
const QString kFirst = QStringLiteral("Data/书/细纲/第一卷/第1章.txt");
const QString kSecond = QStringLiteral("Data/书/细纲/第一卷/第2章.txt");

struct Window : WindowFixture {
    using WindowFixture::WindowFixture;
    // A book of a volume with three chapters and a chapter of its own; 第1章's 细纲 as another
    // editor wrote it (UTF-16, LF). The panel is opened from the 查看 menu.
    void book()
    {
        write(QStringLiteral("Book/书/第一卷/第1章.txt"), gbk(QStringLiteral("林远拔剑。")));
        write(QStringLiteral("Book/书/第一卷/第2章.txt"), gbk(QStringLiteral("林远下山。")));
        write(QStringLiteral("Book/书/第一卷/第3章.txt"), gbk(QStringLiteral("苏晚独坐。")));
        write(QStringLiteral("Book/书/楔子.txt"), gbk(QStringLiteral("很久以前。")));
        write(kFirst, firstOutline());
        lastOpened(QStringLiteral("书\\第一卷\\第1章"));
        start();
        QVERIFY(show());
        action(QStringLiteral("mOutlinePanel"))->trigger();
        QVERIFY(panel()->isVisible());
        QVERIFY(action(QStringLiteral("mOutlinePanel"))->isChecked());
    }
    static QByteArray firstOutline()
    {
        return Codec::encode(QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。\n"),
                             TextEncoding::Utf16Le);
    }
    OutlinePanel* panel() const { return w->findChild<OutlinePanel*>(QStringLiteral("OutlinePanel")); }
    template <typename T> T* in(const char* name) const { return panel()->findChild<T*>(QString::fromLatin1(name)); }
    QPlainTextEdit* outline() const { return in<QPlainTextEdit>("OutlineText"); }
    QString title() const { return in<QLabel>("OutlineTitle")->text(); }
    // Types into the panel's box at its end, as an input method commits.
    void typeInOutline(const QString& text)
    {
        QPlainTextEdit* box = outline();
        QVERIFY(box->isVisible() && box->isEnabled());
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
    }
    // The questions asked with buttons of their own.
    QList<ScriptedPrompts::Asked> choices() const
    {
        QList<ScriptedPrompts::Asked> out;
        for (const auto& a : prompts.asked)
            if (a.kind == QLatin1String("choose")) out << a;
        return out;
    }
    // One tick of the 细纲's auto-save.
    void tickOutline()
    {
        QTimer* t = in<QTimer>("OutlineTimer");
        QVERIFY(t->isActive());
        QSignalSpy ticked(t, &QTimer::timeout);
        const int interval = t->interval();
        t->start(1);
        QTRY_VERIFY(!ticked.isEmpty());
        t->setInterval(interval);
    }
    // Renames a tree entry as the author edits its label.
    void rename(const QString& fullPath, const QString& name)
    {
        select(fullPath);
        action(QStringLiteral("nEdt"))->trigger();
        typeLabel(name);
    }
    // Every file below a folder of the application folder with its bytes, by relative path.
    QMap<QString, QByteArray> files(const QString& relative) const
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(path(relative), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            QFile f(p);
            if (f.open(QIODevice::ReadOnly)) out.insert(p.mid(root.size() + 1), f.readAll());
        }
        return out;
    }
};
} // namespace

class TestOutlineFlow : public QObject {
    Q_OBJECT
private slots:
    void panelFollowsTheChapter();
    void createdAndTyped();
    void oneLetterInEveryForm_data();
    void oneLetterInEveryForm();
    void changedElsewhere();
    void changedElsewhereWhileUnsaved();
    void removedElsewhere();
    void openedInTheMainText();
    void recoveredAtStart();
    void renameCarries_data();
    void renameCarries();
    void volumeRenameCarries();
    void deleteTakesItToTheTrash();
    void misencodedChapter();
    void outlineItselfRenamedAndDeleted();
    void realBookUnchanged();
};

void TestOutlineFlow::panelFollowsTheChapter()
{
    Window t;
    t.book();
    QTRY_COMPARE(t.outline()->toPlainText(), QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。"));
    QCOMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    QCOMPARE(t.in<QLabel>("OutlineFacts")->text(), QStringLiteral("计划 4000 字　状态：待写"));
    QVERIFY(!t.in<QPushButton>("OutlineCreate")->isVisible());
    // Another chapter without one: the button offers it, nothing is made by looking.
    t.click(QStringLiteral("书\\第一卷\\第2章"));
    QTRY_COMPARE(t.title(), QStringLiteral("“第2章”还没有细纲。"));
    QVERIFY(t.in<QPushButton>("OutlineCreate")->isVisible());
    QVERIFY(!t.outline()->isEnabled());
    QVERIFY(!QFile::exists(t.path(kSecond)));
    // A 细纲 whose name is GBK bytes on disk, as a Windows archive unpacks it: as for such a chapter,
    // it is not opened and no second one is offered beside it.
    t.folder.writeBytesNamed("Data/书/细纲/" + gbk(QStringLiteral("楔子")) + ".txt", gbk(QStringLiteral("开篇")));
    t.click(QStringLiteral("书\\楔子"));
    QTRY_VERIFY2(t.title().contains(QStringLiteral("GBK 编码")), qPrintable(t.title()));
    QVERIFY(!t.in<QPushButton>("OutlineCreate")->isVisible());
    QVERIFY(!t.outline()->isEnabled());
    QVERIFY(!QFile::exists(t.path(QStringLiteral("Data/书/细纲/楔子.txt"))));
    // Back again; then a closed text, which has none.
    t.click(QStringLiteral("书\\第一卷\\第1章"));
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    QCOMPARE(t.outline()->toPlainText(), QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。"));
    t.action(QStringLiteral("mClose"))->trigger();
    QTRY_COMPARE(t.title(), QStringLiteral("打开个人作品里的一章，这里显示它的细纲。"));
    QVERIFY(!t.in<QPushButton>("OutlineCreate")->isVisible());
    // A 计划字数 that is no number is said so, never read as 0.
    t.click(QStringLiteral("书\\第一卷\\第1章"));
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    QTextCursor c = t.outline()->textCursor();
    c.movePosition(QTextCursor::Start);
    c.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    t.outline()->setTextCursor(c);
    t.outline()->setFocus();
    QTest::sendKeyEvent(QTest::Click, t.outline(), Qt::Key_unknown, QStringLiteral("计划字数：四千多"), Qt::NoModifier);
    QCOMPARE(t.in<QLabel>("OutlineFacts")->text(), QStringLiteral("计划字数“四千多”不是数字　状态：待写"));
    // Hidden, the panel lets go of the 细纲 and its text reaches the file.
    t.action(QStringLiteral("mOutlinePanel"))->trigger();
    QVERIFY(!t.panel()->isVisible());
    QTRY_COMPARE(t.file(kFirst), Codec::encode(QStringLiteral("计划字数：四千多\n状态：待写\n林远拔剑，初露锋芒。\n"),
                                               TextEncoding::Utf16Le));
    // The chapters were only read.
    QCOMPARE(t.file(QStringLiteral("Book/书/第一卷/第2章.txt")), gbk(QStringLiteral("林远下山。")));
}

void TestOutlineFlow::createdAndTyped()
{
    Window t;
    t.book();
    t.click(QStringLiteral("书\\第一卷\\第2章"));
    QPushButton* create = t.in<QPushButton>("OutlineCreate");
    QTRY_VERIFY(create->isVisible());
    QTest::mouseClick(create, Qt::LeftButton);
    QTRY_COMPARE(t.title(), QStringLiteral("“第2章”的细纲"));
    // Made as a new chapter is: code page 936, CR LF; the author writes on under the header.
    QCOMPARE(t.file(kSecond), gbk(QStringLiteral("计划字数：\r\n状态：待写\r\n\r\n")));
    QVERIFY(t.outline()->hasFocus());
    QTest::sendKeyEvent(QTest::Click, t.outline(), Qt::Key_unknown, QStringLiteral("林远下山，遇见苏晚𠀀。"),
                        Qt::NoModifier);
    t.tickOutline();
    QCOMPARE(t.file(kSecond), gbk(QStringLiteral("计划字数：\r\n状态：待写\r\n林远下山，遇见苏晚𠀀。\r\n")));
    // Another chapter's 细纲, in UTF-16 with LF breaks: one character typed, the rest as it was.
    t.click(QStringLiteral("书\\第一卷\\第1章"));
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    QCOMPARE(t.file(kFirst), Window::firstOutline());
    t.typeInOutline(QStringLiteral("剑"));
    t.tickOutline();
    QCOMPARE(t.file(kFirst), Codec::encode(QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。剑\n"),
                                           TextEncoding::Utf16Le));
    // Saved after the interval the author set for chapters, set anew meanwhile.
    t.prompts.inputAnswers = {QStringLiteral("3")};
    t.action(QStringLiteral("mOpt"))->trigger();
    t.click(QStringLiteral("书\\第一卷\\第2章"));
    QTRY_COMPARE(t.title(), QStringLiteral("“第2章”的细纲"));
    QCOMPARE(t.in<QTimer>("OutlineTimer")->interval(), 3000);
    t.click(QStringLiteral("书\\第一卷\\第1章"));
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    // The chapter's own text was never touched.
    QCOMPARE(t.file(QStringLiteral("Book/书/第一卷/第1章.txt")), gbk(QStringLiteral("林远拔剑。")));
    QCOMPARE(t.text(), QStringLiteral("林远拔剑。"));
    // Text typed into the panel and not yet saved reaches its file when the window closes.
    t.typeInOutline(QStringLiteral("！"));
    QVERIFY(t.w->close());
    QCOMPARE(t.file(kFirst), Codec::encode(QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。剑！\n"),
                                           TextEncoding::Utf16Le));
}

void TestOutlineFlow::oneLetterInEveryForm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("计划字数：4000\r\n状态：待写\r\n林远下山，遇见苏晚𠀀。\r\n");
    QTest::newRow("GBK CR LF") << Codec::encodeGbk(text);
    QTest::newRow("GBK LF") << Codec::encodeGbk(QString(text).replace("\r\n", "\n"));
    QTest::newRow("GBK CR only") << Codec::encodeGbk(QString(text).replace("\r\n", "\r"));
    QTest::newRow("GBK mixed breaks") << Codec::encodeGbk(QStringLiteral("状态：待写\r\n林远\n苏晚\r下山\r\n"));
    QTest::newRow("GBK no final break") << Codec::encodeGbk(text.chopped(2));
    QTest::newRow("GBK bytes that do not decode")
        << Codec::encodeGbk(QStringLiteral("状态：待写\r\n")) + QByteArray("\x81\x7f\xfe\r\n");
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with BOM") << Codec::encode(text, TextEncoding::Utf8Bom);
    QTest::newRow("UTF-16 LE") << Codec::encode(text, TextEncoding::Utf16Le);
    QTest::newRow("UTF-16 BE") << Codec::encode(text, TextEncoding::Utf16Be);
}

void TestOutlineFlow::oneLetterInEveryForm()
{
    QFETCH(QByteArray, bytes);
    Window t;
    t.write(QStringLiteral("Book/书/第一卷/第1章.txt"), gbk(QStringLiteral("林远拔剑。")));
    t.write(kFirst, bytes);
    t.lastOpened(QStringLiteral("书\\第一卷\\第1章"));
    t.start();
    QVERIFY(t.show());
    t.action(QStringLiteral("mOutlinePanel"))->trigger();
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    // Shown and left alone, it stays as it is.
    QCOMPARE(t.file(kFirst), bytes);
    // One letter at its start: the file is its old bytes with that letter after the byte-order mark.
    QPlainTextEdit* box = t.outline();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QStringLiteral("剑"), Qt::NoModifier);
    t.tickOutline();
    const TextEncoding encoding = Codec::decode(bytes).encoding;
    const QByteArray mark = Codec::byteOrderMark(encoding);
    QByteArray expected = mark;
    Codec::encodeInto(u"剑", encoding, expected);
    expected += bytes.mid(mark.size());
    QCOMPARE(t.file(kFirst), expected);
}

void TestOutlineFlow::changedElsewhere()
{
    Window t;
    t.book();
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    // Another program writes the 细纲 while the author is away: back in the window, it is read again.
    t.write(kFirst, gbk(QStringLiteral("状态：已写\r\n林远拔剑。\r\n")));
    t.leaveAndReturn();
    QTRY_COMPARE(t.outline()->toPlainText(), QStringLiteral("状态：已写\n林远拔剑。"));
    QVERIFY(t.choices().isEmpty());
    QCOMPARE(t.file(kFirst), gbk(QStringLiteral("状态：已写\r\n林远拔剑。\r\n")));
}

void TestOutlineFlow::changedElsewhereWhileUnsaved()
{
    Window t;
    t.book();
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    t.typeInOutline(QStringLiteral("未存"));
    t.write(kFirst, gbk(QStringLiteral("状态：已写\r\n")));
    // Asked which to keep; Enter keeps the panel's text, and the other program's goes beside it.
    t.leaveAndReturn();
    QList<ScriptedPrompts::Asked> choices;
    QTRY_VERIFY((choices = t.choices()).size() == 1);
    const auto asked = choices.first();
    QCOMPARE(asked.title, QStringLiteral("文件已被改动"));
    QVERIFY2(asked.text.contains(QStringLiteral("“第1章”已被别的程序改动过")), qPrintable(asked.text));
    QCOMPARE(t.file(kFirst), Codec::encode(QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。未存\n"),
                                           TextEncoding::Utf16Le));
    QStringList beside;
    const QMap<QString, QByteArray> volume = t.files(QStringLiteral("Data/书/细纲/第一卷"));
    for (auto it = volume.cbegin(); it != volume.cend(); ++it)
        if (it.value() == gbk(QStringLiteral("状态：已写\r\n"))) beside << it.key();
    QCOMPARE(beside.size(), 1);
    QCOMPARE(t.outline()->toPlainText(), QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。未存"));
}

void TestOutlineFlow::removedElsewhere()
{
    Window t;
    t.book();
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    // Another program deletes the 细纲 with nothing of the panel's waiting: back in the window the
    // chapter has none, and nothing asks or brings the file back.
    QVERIFY(QFile::remove(t.path(kFirst)));
    t.leaveAndReturn();
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”还没有细纲。"));
    QVERIFY(t.in<QPushButton>("OutlineCreate")->isVisible());
    QVERIFY(t.prompts.asked.isEmpty());
    QVERIFY(!QFile::exists(t.path(kFirst)));
}

void TestOutlineFlow::openedInTheMainText()
{
    Window t;
    t.book();
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    t.typeInOutline(QStringLiteral("待存"));
    // The author opens the 细纲 itself from the 写作资料 shelf: the words typed in the panel reach the
    // file before the main text reads it, and the panel, which shows 细纲 of chapters, lets go.
    QTabBar* tabs = t.tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTRY_VERIFY(t.node(QStringLiteral("书\\细纲\\第一卷\\第1章")));
    t.tree()->expandAll();
    t.click(QStringLiteral("书\\细纲\\第一卷\\第1章"));
    QTRY_COMPARE(t.text(), QStringLiteral("计划字数：4,000\r\n状态：待写\r\n林远拔剑，初露锋芒。待存"));
    QCOMPARE(t.file(kFirst), Codec::encode(QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。待存\n"),
                                           TextEncoding::Utf16Le));
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”不是个人作品里的章节，没有细纲。"));
    QVERIFY(!t.outline()->isEnabled());
    // Typed there, it is saved by the main text alone, in the file's own form.
    t.type(QStringLiteral("剑"));
    t.tick();
    QCOMPARE(t.file(kFirst), Codec::encode(QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。待存剑\n"),
                                           TextEncoding::Utf16Le));
    QVERIFY(t.prompts.asked.isEmpty());
}

void TestOutlineFlow::recoveredAtStart()
{
    Window t;
    t.write(QStringLiteral("Book/书/第一卷/第1章.txt"), gbk(QStringLiteral("林远拔剑。")));
    t.write(kFirst, Window::firstOutline());
    t.lastOpened(QStringLiteral("书\\第一卷\\第1章"));
    // Words an earlier run typed into the panel and never saved (it was killed), kept in the 细纲's
    // own recovery copy.
    const QByteArray typed = Codec::encode(QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。没存上\n"),
                                           TextEncoding::Utf16Le);
    {
        RecoveryCopy copy(t.app(), QStringLiteral(".recovery-outline"));
        QVERIFY(copy.keepNow(t.path(kFirst), typed, TextEncoding::Utf16Le, LineEnd::Lf));
    }
    t.start();
    QVERIFY(t.show());
    // Offered at the start as the main text's copy is; Enter takes it, and the panel shows it.
    QVERIFY(!t.prompts.asked.isEmpty());
    QTRY_COMPARE(t.file(kFirst), typed);
    QVERIFY(t.panel()->isVisible());
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    QCOMPARE(t.outline()->toPlainText(), QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。没存上"));
    QVERIFY(!QFile::exists(t.path(QStringLiteral(".recovery-outline"))));
}

void TestOutlineFlow::renameCarries_data()
{
    QTest::addColumn<QString>("chapter"); // renamed from 第一卷\第1章, the open one
    QTest::newRow("a new name") << "第1章 下山";
    QTest::newRow("question mark and colon") << "第1章？：下山";
    QTest::newRow("full-width spaces") << "第1章　下山　";
    QTest::newRow("beyond the BMP") << "第1章𠀀下山";
}

void TestOutlineFlow::renameCarries()
{
    QFETCH(QString, chapter);
    Window t;
    t.book();
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    t.typeInOutline(QStringLiteral("改"));
    const QMap<QString, QByteArray> before = t.files(QStringLiteral("Data"));
    t.rename(QStringLiteral("书\\第一卷\\第1章"), chapter);
    const QString moved = QStringLiteral("Data/书/细纲/第一卷/") + chapter + QStringLiteral(".txt");
    QTRY_VERIFY(QFile::exists(t.path(moved)));
    // Nothing left behind; its bytes as they were (the unsaved letter is still the panel's).
    QVERIFY(!QFile::exists(t.path(kFirst)));
    QMap<QString, QByteArray> expected = before;
    expected.insert(moved, expected.take(kFirst));
    QCOMPARE(t.files(QStringLiteral("Data")), expected);
    // The panel follows it and saves where it went now.
    QTRY_COMPARE(t.title(), QStringLiteral("“%1”的细纲").arg(chapter));
    t.tickOutline();
    QCOMPARE(t.file(moved), Codec::encode(QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。改\n"),
                                          TextEncoding::Utf16Le));
    QVERIFY(!QFile::exists(t.path(kFirst)));
    // A chapter without 细纲 renamed makes none.
    t.rename(QStringLiteral("书\\第一卷\\第3章"), QStringLiteral("第3章 独坐"));
    QVERIFY(!QFile::exists(t.path(QStringLiteral("Data/书/细纲/第一卷/第3章 独坐.txt"))));
    QCOMPARE(t.files(QStringLiteral("Data")).size(), 1);
}

void TestOutlineFlow::volumeRenameCarries()
{
    Window t;
    t.write(kSecond, gbk(QStringLiteral("状态：待写\r\n")));
    t.write(QStringLiteral("Data/书/细纲/楔子.txt"), gbk(QStringLiteral("开篇\r\n")));
    t.book();
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    const QMap<QString, QByteArray> before = t.files(QStringLiteral("Data"));
    t.rename(QStringLiteral("书\\第一卷"), QStringLiteral("第一卷 初入江湖"));
    QTRY_VERIFY(QFile::exists(t.path(QStringLiteral("Data/书/细纲/第一卷 初入江湖/第1章.txt"))));
    QMap<QString, QByteArray> expected;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        expected.insert(
            QString(it.key()).replace(QStringLiteral("细纲/第一卷/"), QStringLiteral("细纲/第一卷 初入江湖/")),
            it.value());
    QCOMPARE(t.files(QStringLiteral("Data")), expected);
    QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("Data/书/细纲/第一卷"))));
    // The panel still shows the open chapter's 细纲, at its new place.
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    t.typeInOutline(QStringLiteral("改"));
    t.tickOutline();
    QCOMPARE(
        t.file(QStringLiteral("Data/书/细纲/第一卷 初入江湖/第1章.txt")),
        Codec::encode(QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。改\n"), TextEncoding::Utf16Le));
    QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("Data/书/细纲/第一卷"))));
}

void TestOutlineFlow::deleteTakesItToTheTrash()
{
    Window t;
    t.book();
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    t.typeInOutline(QStringLiteral("末"));
    t.select(QStringLiteral("书\\第一卷\\第1章"));
    t.action(QStringLiteral("mDel"))->trigger();
    QTRY_VERIFY(!t.node(QStringLiteral("书\\第一卷\\第1章")));
    // The 细纲 went to the trash with its last words; the panel has let go of it.
    QVERIFY(!QFile::exists(t.path(kFirst)));
    QStringList trash = QDir(t.folder.trashFiles()).entryList(QDir::Files);
    trash.sort();
    QCOMPARE(trash.size(), 2); // the chapter and its 细纲, under names the trash gives them
    QStringList contents;
    for (const QString& name : trash) {
        QFile f(t.folder.trashFiles() + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        contents << QString::fromLatin1(f.readAll().toHex());
    }
    QVERIFY(contents.contains(QString::fromLatin1(
        Codec::encode(QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。末\n"), TextEncoding::Utf16Le)
            .toHex())));
    QTRY_VERIFY(!t.outline()->isEnabled());
    QVERIFY(!QFile::exists(t.path(kFirst)));
}

void TestOutlineFlow::misencodedChapter()
{
    Window t;
    // A volume whose name is GBK bytes on disk, as an archive made on Windows unpacks it, and the
    // 细纲 of its chapter under the name as it reads.
    t.folder.writeBytesNamed("Book/书/" + gbk(QStringLiteral("第二卷")) + "/第5章.txt", gbk(QStringLiteral("林远。")));
    const QString outline = QStringLiteral("Data/书/细纲/第二卷/第5章.txt");
    t.write(outline, gbk(QStringLiteral("状态：待写\r\n林远回山。\r\n")));
    t.start();
    QVERIFY(t.show());
    t.action(QStringLiteral("mOutlinePanel"))->trigger();
    // As the chapter cannot be opened before its name is written in UTF-8, its 细纲 is not shown.
    t.prompts.clear();
    t.click(QStringLiteral("书\\第二卷\\第5章"));
    QCOMPARE(t.prompts.messages().size(), 1);
    QTRY_COMPARE(t.title(), QStringLiteral("打开个人作品里的一章，这里显示它的细纲。"));
    // Written in UTF-8 from the tree's popup, the chapter opens and its 细纲 is beside it, where it was.
    t.select(QStringLiteral("书\\第二卷"));
    emit t.menu(QStringLiteral("mNewc"))->aboutToShow();
    t.popup(QStringLiteral("nUtf8"));
    t.tree()->expandAll();
    t.click(QStringLiteral("书\\第二卷\\第5章"));
    QTRY_COMPARE(t.title(), QStringLiteral("“第5章”的细纲"));
    QCOMPARE(t.outline()->toPlainText(), QStringLiteral("状态：待写\n林远回山。"));
    QCOMPARE(t.file(outline), gbk(QStringLiteral("状态：待写\r\n林远回山。\r\n")));
}

void TestOutlineFlow::outlineItselfRenamedAndDeleted()
{
    Window t;
    t.book();
    QTRY_COMPARE(t.title(), QStringLiteral("“第1章”的细纲"));
    t.typeInOutline(QStringLiteral("一"));
    // The 细纲 renamed on the 写作资料 shelf while the panel has words waiting: they go to its new
    // name, and the chapter has no 细纲 under its own name any more.
    QTabBar* tabs = t.tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTRY_VERIFY(t.node(QStringLiteral("书\\细纲\\第一卷\\第1章")));
    t.tree()->expandAll();
    t.rename(QStringLiteral("书\\细纲\\第一卷\\第1章"), QStringLiteral("旧的第1章"));
    const QString renamed = QStringLiteral("Data/书/细纲/第一卷/旧的第1章.txt");
    QVERIFY(QFile::exists(t.path(renamed)));
    t.tickOutline();
    QCOMPARE(t.file(renamed), Codec::encode(QStringLiteral("计划字数：4,000\n状态：待写\n林远拔剑，初露锋芒。一\n"),
                                            TextEncoding::Utf16Le));
    QVERIFY(!QFile::exists(t.path(kFirst)));
    // Deleted there too, while the panel shows another 细纲 with words waiting: they reach the file
    // before it goes to the trash, and nothing brings it back.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QTRY_VERIFY(t.node(QStringLiteral("书\\第一卷\\第2章")));
    t.tree()->expandAll();
    t.write(kSecond, gbk(QStringLiteral("状态：待写\r\n")));
    t.click(QStringLiteral("书\\第一卷\\第2章"));
    QTRY_COMPARE(t.title(), QStringLiteral("“第2章”的细纲"));
    t.typeInOutline(QStringLiteral("二"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTRY_VERIFY(t.node(QStringLiteral("书\\细纲\\第一卷\\第2章")));
    t.tree()->expandAll();
    t.select(QStringLiteral("书\\细纲\\第一卷\\第2章"));
    t.action(QStringLiteral("mDel"))->trigger();
    QTRY_VERIFY(!t.node(QStringLiteral("书\\细纲\\第一卷\\第2章")));
    QVERIFY(!QFile::exists(t.path(kSecond)));
    QCOMPARE(t.folder.read(QStringLiteral(".xdg-data/Trash/files/第2章.txt")), gbk(QStringLiteral("状态：待写二\r\n")));
    QTest::qWait(50);
    QVERIFY(!QFile::exists(t.path(kSecond)));
    QVERIFY(t.prompts.asked.isEmpty());
}

void TestOutlineFlow::realBookUnchanged()
{
    Window t;
    const QString make = qEnvironmentVariable("QH_MANUSCRIPTS_MAKE");
    if (make.isEmpty() || !QFileInfo::exists(make)) QSKIP("the book of real manuscripts is not beside the source");
    QCOMPARE(QProcess::execute(QStringLiteral("python3"), {make, t.root}), 0);
    // A 细纲 beside some of them, in the forms other editors write.
    t.write(QStringLiteral("Data/真实书稿/细纲/卷一/01 普通章节.txt"),
            gbk(QStringLiteral("计划字数：4000\r\n状态：已写\r\n")));
    t.write(QStringLiteral("Data/真实书稿/细纲/卷一/03 换行只有CR.txt"),
            Codec::encode(QStringLiteral("状态：待写\r林远\r"), TextEncoding::Utf8Bom));
    t.write(QStringLiteral("Data/真实书稿/细纲/卷一/05 末尾没有换行.txt"), gbk(QStringLiteral("状态：待写")));
    t.start();
    QVERIFY(t.show());
    t.action(QStringLiteral("mOutlinePanel"))->trigger();
    // The author's files: the shelves (the program's own databases aside).
    const auto shelves = [&t] {
        QMap<QString, QByteArray> all = t.files(QStringLiteral("Book"));
        all.insert(t.files(QStringLiteral("Data")));
        return all;
    };
    const QMap<QString, QByteArray> before = shelves();
    QStringList chapters;
    for (QTreeWidgetItemIterator it(t.tree()); *it; ++it)
        if (Node::isChapter(*it) && !Node::isMisencoded(*it)) chapters << Node::fullPath(*it);
    QVERIFY(chapters.size() > 10);
    for (const QString& chapter : std::as_const(chapters)) {
        // A left click on the start of its name: long names reach past the tree's right edge.
        QTreeWidgetItem* item = t.node(chapter);
        t.tree()->scrollToItem(item);
        const QRect place = t.tree()->visualItemRect(item);
        QTest::mouseClick(t.tree()->viewport(), Qt::LeftButton, {}, QPoint(place.left() + 8, place.center().y()));
        QTRY_VERIFY2(t.title().contains(chapter.section(QLatin1Char('\\'), -1)), qPrintable(chapter + t.title()));
    }
    // Every byte of every file as it was, the 细纲 included; nothing new was made.
    const QMap<QString, QByteArray> after = shelves();
    QCOMPARE(after.keys(), before.keys());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QVERIFY2(it.value() == before.value(it.key()), qPrintable(it.key()));
}

QTEST_MAIN(TestOutlineFlow)
#include "test_outline_flow.moc"
