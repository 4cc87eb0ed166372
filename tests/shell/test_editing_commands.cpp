// Undo and redo with their states, the clipboard commands, find, find next, replace and date and
// time, through the real main window: menu commands, toolbar buttons and the editor's own keys.
#include "editor/editing.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Every test builds its own window through the fixture's make(). run passes a command name such as
// mRev to the main window's runCommand, and enabled reads the named menu action, so the tests
// check the same states the menu shows.
struct Window : WindowFixture {
    Window() { make(); }
    void run(const char* command) { w->runCommand(QString::fromLatin1(command)); }
    bool enabled(const char* item) { return action(QString::fromLatin1(item))->isEnabled(); }
    // Undo tests type into an empty box, where auto-indent would add its spaces.
    void noIndent() { action(QStringLiteral("mInd"))->setChecked(false); }
    QString lastMessage() const
    {
        // Gives an empty string when no message was shown, so a test can compare the text without
        // calling constLast on an empty list.
        return prompts.messages().isEmpty() ? QString() : prompts.messages().constLast().text;
    }
};

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data fills the rows that the slot of
// the same name without the suffix is run once for.
class TestEditingCommands : public QObject {
    Q_OBJECT
private slots:
    void undoStatesStartAndSwap();
    void undoThenRedoBringsTextBack();
    void redoRevertsWhatWasTypedAfterUndo();
    void editorKeysObeyTheMenuStates();
    void toolbarButtonsRunUndoAndRedo();
    void copyCutAndPaste();
    void pasteWithoutTextRemovesSelection();
    void clipboardKeysRunTheCommands();
    void findSelectsFirstOccurrence_data();
    void findSelectsFirstOccurrence();
    void findNotFound();
    void findAsksWithTheSelection();
    void emptyAnswersChangeNothing();
    void findNextWalksAndWraps();
    void findNextWithOneOccurrence();
    void findNextWithoutSelection();
    void findNextBeyond32767Characters();
    void findNextByKey();
    void replace_data();
    void replace();
    void replaceIsOneUndoStep();
    void replaceKeepsBreaks();
    void dateAndTime();
};

void TestEditingCommands::undoStatesStartAndSwap()
{
    // Undo and redo behave as two states that swap. A new window starts with undo on and redo off,
    // and toolbar buttons 10 and 11 follow the menu items.
    Window t;
    QVERIFY(t.enabled("mRev"));
    QVERIFY(!t.enabled("mRed"));
    QVERIFY(t.toolButton(10)->isEnabled());
    QVERIFY(!t.toolButton(11)->isEnabled());
    // Whether or not there is anything to undo.
    t.run("mRev");
    QVERIFY(!t.enabled("mRev"));
    QVERIFY(t.enabled("mRed"));
    QVERIFY(!t.toolButton(10)->isEnabled());
    QVERIFY(t.toolButton(11)->isEnabled());
    // Typing does not reset them.
    QTest::keyClicks(t.text1(), QStringLiteral("abc"));
    QVERIFY(!t.enabled("mRev"));
    QVERIFY(t.enabled("mRed"));
    // Redo swaps the states back, and both the menu items and the toolbar buttons return to how
    // they started.
    t.run("mRed");
    QVERIFY(t.enabled("mRev"));
    QVERIFY(!t.enabled("mRed"));
    QVERIFY(t.toolButton(10)->isEnabled());
    QVERIFY(!t.toolButton(11)->isEnabled());
}

void TestEditingCommands::undoThenRedoBringsTextBack()
{
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("第一行\r\n"));
    // Putting the caret at the length places it after the CR LF, so the typed abc lands at the
    // very end.
    t.box().setSelStart(t.box().length());
    QTest::keyClicks(t.text1(), QStringLiteral("abc"));
    QCOMPARE(t.box().text(), QStringLiteral("第一行\r\nabc"));
    t.run("mRev");
    QCOMPARE(t.box().text(), QStringLiteral("第一行\r\n"));
    t.run("mRed");
    QCOMPARE(t.box().text(), QStringLiteral("第一行\r\nabc"));
    t.run("mRev");
    // After a second undo the text is again 第一行 with CR LF: 3 characters plus CR and LF make the
    // total of 5 that the status panel reports.
    QCOMPARE(t.box().text(), QStringLiteral("第一行\r\n"));
    // The change handling follows: the caret status shows the reverted text.
    QCOMPARE(t.panel(3), QStringLiteral("总长度：5"));
}

void TestEditingCommands::redoRevertsWhatWasTypedAfterUndo()
{
    // One level of undo: the redo request is the same request, so it takes back the latest change.
    Window t;
    t.noIndent();
    QVERIFY(t.show());
    QTest::keyClicks(t.text1(), QStringLiteral("ab"));
    t.run("mRev");
    QCOMPARE(t.box().text(), QString());
    QTest::keyClicks(t.text1(), QStringLiteral("xy"));
    // Redo here does not restore ab. It reverts xy, the latest change, leaving the box empty, and
    // the following undo brings xy back, so the two commands toggle one saved state.
    t.run("mRed");
    QCOMPARE(t.box().text(), QString());
    t.run("mRev");
    QCOMPARE(t.box().text(), QStringLiteral("xy"));
}

void TestEditingCommands::editorKeysObeyTheMenuStates()
{
    Window t;
    t.noIndent();
    QVERIFY(t.show());
    QTest::keyClicks(t.text1(), QStringLiteral("abc"));
    // Ctrl+Z goes through the same undo as the menu, clearing the typed abc and swapping the
    // enabled states.
    QTest::keyClick(t.text1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.box().text(), QString());
    QVERIFY(!t.enabled("mRev"));
    QVERIFY(t.enabled("mRed"));
    // Undo is disabled now: Ctrl+Z does nothing at all.
    QTest::keyClick(t.text1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.box().text(), QString());
    QVERIFY(t.enabled("mRed"));
    // Ctrl+Y runs redo while redo is enabled, bringing abc back and turning undo on again.
    QTest::keyClick(t.text1(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(t.box().text(), QStringLiteral("abc"));
    QVERIFY(t.enabled("mRev"));
    QVERIFY(!t.enabled("mRed"));
    // Redo is disabled: neither redo key acts.
    QTest::keyClick(t.text1(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(t.text1(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(t.box().text(), QStringLiteral("abc"));
    QVERIFY(t.enabled("mRev"));
    // Ctrl+Z undoes to an empty box. With redo now enabled, Ctrl+Shift+Z acts as redo and brings
    // abc back, so the states end as they were and redo's button is off.
    QTest::keyClick(t.text1(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(t.text1(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(t.box().text(), QStringLiteral("abc"));
    QVERIFY(t.enabled("mRev"));
    QVERIFY(!t.toolButton(11)->isEnabled());
}

void TestEditingCommands::toolbarButtonsRunUndoAndRedo()
{
    Window t;
    t.noIndent();
    QVERIFY(t.show());
    QTest::keyClicks(t.text1(), QStringLiteral("abc"));
    // Triggering button 10 undoes and button 11 redoes, the same as mRev and mRed, and button 10
    // goes off once undo has run.
    t.toolButton(10)->trigger();
    QCOMPARE(t.box().text(), QString());
    QVERIFY(!t.toolButton(10)->isEnabled());
    t.toolButton(11)->trigger();
    QCOMPARE(t.box().text(), QStringLiteral("abc"));
    QVERIFY(t.toolButton(10)->isEnabled());
}

void TestEditingCommands::copyCutAndPaste()
{
    Window t;
    QClipboard* clipboard = QGuiApplication::clipboard();
    t.box().setText(QStringLiteral("一二\r\n三四"));
    // In 一二 CR LF 三四, selecting from 1 for 3 characters covers 二 with its CR LF. Copy turns the CR
    // LF into a single LF on the clipboard, giving 二 followed by LF.
    t.box().select(1, 3);
    t.run("mCopy");
    QCOMPARE(clipboard->text(), QStringLiteral("二\n"));
    t.box().setSelStart(0);
    t.run("mCopy"); // nothing selected: the clipboard ends up empty
    QCOMPARE(clipboard->text(), QString());
    // Selecting from 4 for 2 characters covers 三四, and the cut leaves only the first line with its
    // CR LF.
    t.box().select(4, 2);
    t.run("mCut");
    QCOMPARE(clipboard->text(), QStringLiteral("三四"));
    QCOMPARE(t.box().text(), QStringLiteral("一二\r\n"));
    t.box().select(0, 1);
    // The paste replaces the selected 一 with 三四, and the caret ends after the pasted text at 2.
    t.run("mPau");
    QCOMPARE(t.box().text(), QStringLiteral("三四二\r\n"));
    QCOMPARE(t.box().selStart(), 2);
    clipboard->setText(QStringLiteral("甲\n乙"));
    // Pasted into the box, the clipboard's bare LF becomes CR LF, so 甲 LF 乙 inserted at 2 gives
    // 三四甲 CR LF 乙二 CR LF.
    t.run("mPau");
    QCOMPARE(t.box().text(), QStringLiteral("三四甲\r\n乙二\r\n"));
}

void TestEditingCommands::pasteWithoutTextRemovesSelection()
{
    Window t;
    QGuiApplication::clipboard()->clear();
    t.box().setText(QStringLiteral("abcdef"));
    t.box().select(2, 3);
    // With the clipboard cleared, paste still deletes the selection: cde goes from abcdef, leaving
    // abf with the caret at 2.
    t.run("mPau");
    QCOMPARE(t.box().text(), QStringLiteral("abf"));
    QCOMPARE(t.box().selStart(), 2);
}

void TestEditingCommands::clipboardKeysRunTheCommands()
{
    Window t;
    QVERIFY(t.show());
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("old"));
    t.box().setText(QStringLiteral("abc"));
    t.box().setSelStart(1);
    // Ctrl+C with nothing selected empties the clipboard, as the menu's copy does.
    QTest::keyClick(t.text1(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QString());
    t.box().select(0, 2);
    QTest::keyClick(t.text1(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("ab"));
    QCOMPARE(t.box().text(), QStringLiteral("c"));
    t.box().setSelStart(1);
    // The caret at 1 is the end of c, so Ctrl+V appends ab. Shift+Insert pastes too, adding a
    // second ab at the new caret.
    QTest::keyClick(t.text1(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(t.box().text(), QStringLiteral("cab"));
    QTest::keyClick(t.text1(), Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(t.box().text(), QStringLiteral("cabab"));
}

void TestEditingCommands::findSelectsFirstOccurrence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("start");
    // Each row shows find searching from the start of the text and matching case. In xABCabc the
    // lowercase abc at 4 is chosen over ABC at 1, and the caret rows still find the first match at
    // 0.
    QTest::newRow("case sensitive") << "xABCabc" << qint64(0) << "abc" << qint64(4);
    QTest::newRow("caret in the middle") << "abc abc abc" << qint64(6) << "abc" << qint64(0);
    QTest::newRow("caret at the end") << "他说好。\r\n他说不。" << qint64(12) << "他说" << qint64(0);
    // Each CR and LF counts as one character: 第一章 is 3 and two CR LF pairs add 4, so 正文 starts at
    // 7.
    QTest::newRow("after breaks") << "第一章\r\n\r\n正文开始" << qint64(0) << "正文" << qint64(7);
}

void TestEditingCommands::findSelectsFirstOccurrence()
{
    QFETCH(QString, text);
    QFETCH(qint64, caret);
    QFETCH(QString, answer);
    QFETCH(qint64, start);
    Window t;
    t.box().setText(text);
    t.box().setSelStart(caret);
    t.prompts.inputAnswers = {answer};
    t.run("mFind");
    // Find selects exactly the match: its start, the answer's length and the same text, with no
    // message shown.
    QCOMPARE(t.box().selStart(), start);
    QCOMPARE(t.box().selLength(), answer.size());
    QCOMPARE(t.box().selText(), answer);
    QVERIFY(t.prompts.messages().isEmpty());
}

void TestEditingCommands::findNotFound()
{
    Window t;
    t.box().setText(QStringLiteral("abcdef"));
    t.box().select(1, 2);
    t.prompts.inputAnswers = {QStringLiteral("xyz")};
    t.run("mFind");
    // A failed find shows one plain message with the program's title and leaves the earlier
    // selection where it was.
    QCOMPARE(t.prompts.messages().size(), 1);
    const auto m = t.prompts.messages().constFirst();
    QCOMPARE(m.text, QStringLiteral("未查找到结果"));
    QCOMPARE(m.title, QStringLiteral("青禾写作"));
    QCOMPARE(m.icon, MsgIcon::None);
    QCOMPARE(t.box().selStart(), 1);
    QCOMPARE(t.box().selLength(), 2);
}

void TestEditingCommands::findAsksWithTheSelection()
{
    Window t;
    t.box().setText(QStringLiteral("你好世界"));
    t.box().select(2, 2);
    t.run("mFind");
    const auto asked = t.prompts.asked.constFirst();
    QCOMPARE(asked.kind, QStringLiteral("input"));
    QCOMPARE(asked.text, QStringLiteral("请输入要查找的文字"));
    QCOMPARE(asked.title, QStringLiteral("查找"));
    // The find prompt offers the current selection as its default, here 世界 from 你好世界.
    QCOMPARE(asked.defaultText, QStringLiteral("世界"));
}

void TestEditingCommands::emptyAnswersChangeNothing()
{
    Window t;
    t.box().setText(QStringLiteral("aaaa"));
    t.box().select(1, 2);
    int changes = 0;
    // Counts every textChanged signal, so any edit, even one that puts the same text back, would
    // show.
    connect(t.text1(), &QPlainTextEdit::textChanged, this, [&] { ++changes; });
    t.prompts.inputAnswers = {QString(), QString()};
    t.run("mFind");
    t.run("mRep");
    QCOMPARE(t.box().text(), QStringLiteral("aaaa"));
    QCOMPARE(t.box().selStart(), 1);
    QCOMPARE(t.box().selLength(), 2);
    QCOMPARE(changes, 0);
    QVERIFY(t.prompts.messages().isEmpty());
    // An empty text box: nothing to find, no message.
    t.box().setText(QString());
    // Clearing the prompts drops the messages recorded so far, so the check that follows sees only
    // this find.
    t.prompts.clear();
    t.prompts.inputAnswers = {QStringLiteral("a")};
    t.run("mFind");
    QVERIFY(t.prompts.messages().isEmpty());
    // Nothing selected: replace asks, then does nothing.
    t.box().setText(QStringLiteral("aaaa"));
    // The count is reset because setText itself changes the text and would count as a change.
    changes = 0;
    t.prompts.inputAnswers = {QStringLiteral("b")};
    t.run("mRep");
    QCOMPARE(t.box().text(), QStringLiteral("aaaa"));
    QCOMPARE(changes, 0);
}

void TestEditingCommands::findNextWalksAndWraps()
{
    Window t;
    // In ab CR LF ab ab, the matches start at 0, 4 and 7, since the CR LF takes positions 2 and 3
    // and the space takes 6.
    t.box().setText(QStringLiteral("ab\r\nab ab"));
    t.prompts.inputAnswers = {QStringLiteral("ab")};
    t.run("mFind");
    QCOMPARE(t.box().selStart(), 0);
    t.run("mNext");
    QCOMPARE(t.box().selStart(), 4);
    t.run("mNext");
    QCOMPARE(t.box().selStart(), 7);
    QVERIFY(t.prompts.messages().isEmpty());
    qint64 startWhileShown = -1;
    // Records the selection at the moment the end-of-text message is shown, to prove the wrap to
    // the first match comes only after the box closes.
    t.prompts.onMessage = [&](const ScriptedPrompts::Asked&) { startWhileShown = t.box().selStart(); };
    t.run("mNext");
    QCOMPARE(t.lastMessage(), QStringLiteral("已到文本末尾"));
    QCOMPARE(t.prompts.messages().constLast().icon, MsgIcon::None);
    QCOMPARE(t.prompts.messages().constLast().title, QStringLiteral("青禾写作"));
    QCOMPARE(startWhileShown, 7); // the wrap happens after the box is closed
    QCOMPARE(t.box().selStart(), 0);
    QCOMPARE(t.box().selLength(), 2);
}

void TestEditingCommands::findNextWithOneOccurrence()
{
    Window t;
    t.box().setText(QStringLiteral("甲乙丙丁"));
    t.box().select(1, 2);
    // With the selection on 乙丙, its only occurrence, find next shows the end-of-text message and
    // leaves the selection on that same match.
    t.run("mNext");
    QCOMPARE(t.lastMessage(), QStringLiteral("已到文本末尾"));
    QCOMPARE(t.box().selStart(), 1);
    QCOMPARE(t.box().selLength(), 2);
}

void TestEditingCommands::findNextWithoutSelection()
{
    Window t;
    t.box().setText(QStringLiteral("abab"));
    t.box().setSelStart(1);
    // With no selection there is nothing to search for: no message and no change to the caret.
    t.run("mNext");
    QVERIFY(t.prompts.messages().isEmpty());
    QCOMPARE(t.box().selStart(), 1);
    QCOMPARE(t.box().selLength(), 0);
}

void TestEditingCommands::findNextBeyond32767Characters()
{
    Window t;
    QString block;
    // Each line is 第, a digit, 段 and CR LF, 5 characters, so 8000 lines make 40000. The second
    // block starts after 间隔 at 40002, past 32767.
    for (int i = 0; i < 8000; ++i) block += QStringLiteral("第%1段\r\n").arg(i % 10);
    QVERIFY(block.size() > 32767);
    t.box().setText(block + QStringLiteral("间隔") + block);
    t.box().select(0, block.size());
    t.run("mNext");
    QVERIFY(t.prompts.messages().isEmpty());
    QCOMPARE(t.box().selStart(), block.size() + 2);
    QCOMPARE(t.box().selLength(), block.size());
}

void TestEditingCommands::findNextByKey()
{
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("xx yy xx"));
    t.box().select(0, 2);
    // F3 runs find next from the selected xx at 0 to the next xx at 6.
    QTest::keyClick(t.text1(), Qt::Key_F3);
    QCOMPARE(t.box().selStart(), 6);
}

void TestEditingCommands::replace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("result");
    // Replace swaps every occurrence of the selected text for the answer, scanning left to right
    // without overlap: aa in aaaa matches twice, giving bb.
    QTest::newRow("aa in aaaa by b") << "aaaa" << qint64(0) << qint64(2) << "b"
                                     << "bb";
    // The inserted text is not searched again: each a in aa becomes aa, giving aaaa and not an
    // endless growth.
    QTest::newRow("a in aa by aa") << "aa" << qint64(1) << qint64(1) << "aa"
                                   << "aaaa";
    QTest::newRow("case sensitive") << "Ab ab AB" << qint64(3) << qint64(2) << "cd"
                                    << "Ab cd AB";
    QTest::newRow("chinese") << "他说：好。他说：不。" << qint64(0) << qint64(2) << "她道"
                             << "她道：好。她道：不。";
}

void TestEditingCommands::replace()
{
    QFETCH(QString, text);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(QString, answer);
    QFETCH(QString, result);
    Window t;
    t.box().setText(text);
    t.box().select(start, length);
    t.prompts.inputAnswers = {answer};
    QList<qint64> caretAtChange;
    // Records the caret each time the text changes, to show the replace makes one change and that
    // the caret is already at 0 when it is made.
    connect(t.text1(), &QPlainTextEdit::textChanged, this, [&] { caretAtChange.append(t.box().selStart()); });
    t.run("mRep");
    const auto asked = t.prompts.asked.constFirst();
    QCOMPARE(asked.text, QStringLiteral("请输入要替换的文字\r\n替换前先选中替换内容"));
    QCOMPARE(asked.title, QStringLiteral("替换"));
    QCOMPARE(asked.defaultText, QString());
    QCOMPARE(t.box().text(), result);
    QCOMPARE(caretAtChange, QList<qint64>{0});
    QCOMPARE(t.box().selStart(), 0);
    QCOMPARE(t.panel(1), QStringLiteral("行：1 列：1"));
}

void TestEditingCommands::replaceIsOneUndoStep()
{
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("ab ab ab\r\nab"));
    t.box().select(0, 2);
    t.prompts.inputAnswers = {QStringLiteral("xyz")};
    t.run("mRep");
    QCOMPARE(t.box().text(), QStringLiteral("xyz xyz xyz\r\nxyz"));
    // A single undo takes back all four replacements together, and redo puts all of them back.
    t.run("mRev");
    QCOMPARE(t.box().text(), QStringLiteral("ab ab ab\r\nab"));
    t.run("mRed");
    QCOMPARE(t.box().text(), QStringLiteral("xyz xyz xyz\r\nxyz"));
}

void TestEditingCommands::replaceKeepsBreaks()
{
    Window t;
    t.box().setText(QStringLiteral("一\r\n\r\n二\r\n\r\n三"));
    // Selecting from 1 for 4 characters covers two CR LF pairs. Replacing every such pair with one
    // CR LF turns each blank-line gap into a single break.
    t.box().select(1, 4);
    t.prompts.inputAnswers = {QStringLiteral("\r\n")};
    t.run("mRep");
    QCOMPARE(t.box().text(), QStringLiteral("一\r\n二\r\n三"));
}

void TestEditingCommands::dateAndTime()
{
    Window t;
    t.box().setText(QStringLiteral("[old]"));
    t.box().select(1, 3);
    // Reading the clock before and after the command lets the check pass even if the second
    // changes while the text is inserted.
    const QDateTime before = QDateTime::currentDateTime();
    t.run("mTime");
    const QDateTime after = QDateTime::currentDateTime();
    const QString text = t.box().text();
    QVERIFY(text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')));
    const QString inserted = text.mid(1, text.size() - 2);
    // The Chinese short date and long time, e.g. 2013/1/4 09:05:07.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2} \\d{2}:\\d{2}:\\d{2}$"))
                 .match(inserted)
                 .hasMatch(),
             qPrintable(inserted));
    QVERIFY(inserted == Editing::dateTimeText(before) || inserted == Editing::dateTimeText(after));
    // The inserted date and time replace old and leave the caret right after them.
    QCOMPARE(t.box().selStart(), 1 + inserted.size());
    // Checks the formatter on its own with a fixed time: month and day have no leading zero, while
    // hours, minutes and seconds keep two digits.
    QCOMPARE(Editing::dateTimeText(QDateTime(QDate(2013, 1, 4), QTime(9, 5, 7))), QStringLiteral("2013/1/4 09:05:07"));
}

// Builds the program's main, which creates the application and runs every slot of the test class.
QTEST_MAIN(TestEditingCommands)
#include "test_editing_commands.moc"
