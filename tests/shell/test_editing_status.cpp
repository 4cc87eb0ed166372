// Auto-indent and the caret status panels, through the real main window and its text box's key,
// mouse and input-method events.
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

namespace {

// The fixture's constructor calls make(). The helpers send events straight to text1() with
// sendEvent, so each event is handled before the next line checks the text.
struct Window : WindowFixture {
    Window() { make(); }
    // Builds a single press or release, so a test can send them apart or mark them auto-repeated.
    // QTest::keyClick would always send a matched press and release.
    void key(QEvent::Type type, int key, const QString& text, bool autoRepeat = false, Qt::KeyboardModifiers mods = {})
    {
        QKeyEvent e(type, key, mods, text, autoRepeat);
        QCoreApplication::sendEvent(text1(), &e);
    }
    void commit(const QString& text)
    {
        // An input-method event carrying only a commit string and no preedit, as an input method
        // sends when it finishes composing.
        QInputMethodEvent e;
        e.setCommitString(text);
        QCoreApplication::sendEvent(text1(), &e);
    }
};

} // namespace

class TestEditingStatus : public QObject {
    Q_OBJECT
private slots:
    void panelsStartEmpty();
    void indentBeforeTheFirstKey();
    void backspaceInEmptyBoxLeavesThreeSpaces();
    void enterIndentsOnRelease_data();
    void enterIndentsOnRelease();
    void heldEnterIndentsOnce();
    void inputMethodCommitIntoEmptyText();
    void indentOff();
    void lineAndColumnAfterTyping();
    void columnsCountCharacters();
    void linesAreDisplayLines();
    void statusFollowsEveryChange();
    void selectionLengthOnMouseRelease();
    void mouseDownUpdatesTheCaretStatus();
    void textMenuOffersTheEditCommands();
};

void TestEditingStatus::panelsStartEmpty()
{
    Window t;
    // Panels 1 to 4 hold nothing until something writes them, and the mInd item starts checked, so
    // auto-indent is on from the start.
    for (int i = 1; i <= 4; ++i) QCOMPARE(t.panel(i), QString());
    QVERIFY(t.w->action(QStringLiteral("mInd"))->isChecked());
}

void TestEditingStatus::indentBeforeTheFirstKey()
{
    Window t;
    QVERIFY(t.show());
    QTest::keyClicks(t.text1(), QStringLiteral("ab"));
    // The four-space indent goes in before the first key's text; the second key adds no indent
    // because the text is no longer empty.
    QCOMPARE(t.box().text(), QStringLiteral("    ab"));
    // Any key, an arrow or Shift included, when the text is empty.
    t.box().setText(QString());
    QTest::keyClick(t.text1(), Qt::Key_Left);
    // The indent is inserted first and the arrow then acts on it. The caret goes from 4, the end
    // of the spaces, back to 3.
    QCOMPARE(t.box().text(), QStringLiteral("    "));
    QCOMPARE(t.box().selStart(), 3);
    t.box().setText(QString());
    QTest::keyClick(t.text1(), Qt::Key_Shift);
    QCOMPARE(t.box().text(), QStringLiteral("    "));
    // Chinese typed as key events with text.
    t.box().setText(QString());
    // A key event with Key_unknown and text, as some input methods deliver characters, still gets
    // the indent in front.
    QTest::sendKeyEvent(QTest::Click, t.text1(), Qt::Key_unknown, QStringLiteral("中"), Qt::NoModifier);
    QCOMPARE(t.box().text(), QStringLiteral("    中"));
}

void TestEditingStatus::backspaceInEmptyBoxLeavesThreeSpaces()
{
    Window t;
    QVERIFY(t.show());
    QTest::keyClick(t.text1(), Qt::Key_Backspace);
    // The indent of four spaces goes in, then Backspace removes one of them.
    QCOMPARE(t.box().text(), QStringLiteral("   "));
}

void TestEditingStatus::enterIndentsOnRelease_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // All three rows are expected to act alike: keypad Enter carries KeypadModifier, and
    // Shift+Enter still gets the indent.
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
}

void TestEditingStatus::enterIndentsOnRelease()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("第一段"));
    t.box().setSelStart(3);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    // The press alone inserts the line break, with no indent yet.
    t.key(QEvent::KeyPress, key, QStringLiteral("\r"), false, mods);
    QCOMPARE(t.box().text(), QStringLiteral("第一段\r\n"));
    t.key(QEvent::KeyRelease, key, QStringLiteral("\r"), false, mods);
    // The indent comes with the release.
    QCOMPARE(t.box().text(), QStringLiteral("第一段\r\n    "));
    // 3 characters + "\r\n" (2) + 4 spaces = 9.
    QCOMPARE(t.box().selStart(), 9);
    // Columns count from 1, so four spaces before the caret give column 5.
    QCOMPARE(t.panel(1), QStringLiteral("行：2 列：5"));
}

void TestEditingStatus::heldEnterIndentsOnce()
{
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("x"));
    t.box().setSelStart(1);
    t.key(QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"));
    // Each auto-repeated press inserts another break. The auto-repeated releases between them add
    // no indent.
    for (int i = 0; i < 3; ++i) {
        t.key(QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("\r"), true);
        t.key(QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"), true);
    }
    // One real press plus three repeats gives four breaks.
    QCOMPARE(t.box().text(), QStringLiteral("x\r\n\r\n\r\n\r\n"));
    t.key(QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("\r"));
    // Only the final release, which is not auto-repeated, adds the single indent.
    QCOMPARE(t.box().text(), QStringLiteral("x\r\n\r\n\r\n\r\n    "));
}

void TestEditingStatus::inputMethodCommitIntoEmptyText()
{
    Window t;
    QVERIFY(t.show());
    // Composing shows nothing in the text yet; the commit brings the first character.
    QInputMethodEvent preedit(QStringLiteral("zhong"), {});
    // Preedit text is not part of the box text, and it brings no indent on its own.
    QCoreApplication::sendEvent(t.text1(), &preedit);
    QCOMPARE(t.box().text(), QString());
    t.commit(QStringLiteral("中文"));
    QCOMPARE(t.box().text(), QStringLiteral("    中文"));
    // The text is no longer empty, so the second commit gets no indent.
    t.commit(QStringLiteral("字"));
    QCOMPARE(t.box().text(), QStringLiteral("    中文字"));
}

void TestEditingStatus::indentOff()
{
    Window t;
    QVERIFY(t.show());
    QAction* ind = t.w->action(QStringLiteral("mInd"));
    ind->trigger(); // the item toggles its own check mark
    QVERIFY(!ind->isChecked());
    QTest::keyClicks(t.text1(), QStringLiteral("a"));
    QTest::keyClick(t.text1(), Qt::Key_Return);
    t.commit(QStringLiteral("中"));
    // With the item unchecked, neither the Return nor the commit brings an indent.
    QCOMPARE(t.box().text(), QStringLiteral("a\r\n中"));
    ind->trigger();
    QVERIFY(ind->isChecked());
    // keyClick sends both the press and the release, so the release-time indent applies again.
    QTest::keyClick(t.text1(), Qt::Key_Return);
    QCOMPARE(t.box().text(), QStringLiteral("a\r\n中\r\n    "));
}

void TestEditingStatus::lineAndColumnAfterTyping()
{
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("first line\r\nsecond"));
    // "first line" (10) + "\r\n" (2) puts 12 at the start of "second".
    t.box().setSelStart(12);
    QTest::keyClicks(t.text1(), QStringLiteral("abc"));
    // The caret ends at 15 after typing "abc", which is 3 characters past the line start, so
    // column 4.
    QCOMPARE(t.panel(1), QStringLiteral("行：2 列：4"));
    // 18 + 3 = 21; the "\r\n" counts as two.
    QCOMPARE(t.panel(3), QStringLiteral("总长度：21"));
}

void TestEditingStatus::columnsCountCharacters()
{
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("中文\r\n汉字写作"));
    t.box().setSelStart(t.box().length());
    QTest::keyClick(t.text1(), Qt::Key_End);
    // Each hanzi counts as one column: four of them put the caret in column 5. The total is 2 + 2
    // + 4 = 8.
    QCOMPARE(t.panel(1), QStringLiteral("行：2 列：5"));
    QCOMPARE(t.panel(3), QStringLiteral("总长度：8"));
    // The end of a selection counts, not its start.
    t.box().select(0, 3);
    // Shift alone moves nothing; the key event only gives the panel a chance to refresh.
    QTest::keyClick(t.text1(), Qt::Key_Shift);
    QCOMPARE(t.panel(1), QStringLiteral("行：1 列：3"));
}

void TestEditingStatus::linesAreDisplayLines()
{
    Window t;
    QVERIFY(t.show());
    QString paragraph;
    // 40 copies of a ten-character phrase give 400 characters, enough to wrap in the shown window.
    for (int i = 0; i < 40; ++i) paragraph += QStringLiteral("这是一段很长的文字，");
    t.box().setText(paragraph + QStringLiteral("\r\n末行"));
    const int wrapped = t.text1()->document()->firstBlock().layout()->lineCount();
    QVERIFY(wrapped > 1);
    t.box().setSelStart(t.box().length());
    QTest::keyClick(t.text1(), Qt::Key_End);
    // The line number counts display lines: every wrapped line of the paragraph, plus one for the
    // last line. The last line's two characters put the caret in column 3.
    QCOMPARE(t.panel(1), QStringLiteral("行：%1 列：3").arg(wrapped + 1));
    // The caret on a wrapped line counts from that line's start.
    QTextCursor c = t.text1()->textCursor();
    c.setPosition(0);
    t.text1()->setTextCursor(c);
    // From position 0, Down moves to the second display line of the same paragraph, and Home goes
    // to that line's start.
    QTest::keyClick(t.text1(), Qt::Key_Down);
    QTest::keyClick(t.text1(), Qt::Key_Home);
    QTest::keyClick(t.text1(), Qt::Key_Right);
    QCOMPARE(t.panel(1), QStringLiteral("行：2 列：2"));
}

void TestEditingStatus::statusFollowsEveryChange()
{
    Window t;
    // The window is never shown, so the panels follow text changes made through the box, not just
    // user events.
    t.box().setText(QStringLiteral("一\r\n二\r\n三"));
    QCOMPARE(t.panel(1), QStringLiteral("行：1 列：1"));
    // 1 + 2 + 1 + 2 + 1 = 7.
    QCOMPARE(t.panel(3), QStringLiteral("总长度：7"));
    t.box().setSelStart(7);
    t.box().setSelText(QStringLiteral("四"));
    QCOMPARE(t.panel(1), QStringLiteral("行：3 列：3"));
    QCOMPARE(t.panel(3), QStringLiteral("总长度：8"));
    QCOMPARE(t.panel(2), QString()); // only a mouse release writes it
}

void TestEditingStatus::selectionLengthOnMouseRelease()
{
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("甲乙\r\n丙丁"));
    t.box().select(1, 4);
    // A release with no press still writes panel 2 and leaves the selection as set.
    QTest::mouseRelease(t.text1()->viewport(), Qt::LeftButton, {}, QPoint(400, 300));
    QCOMPARE(t.panel(2), QStringLiteral("选择字节：4"));
    // A keyboard selection leaves it alone until the next release.
    t.box().select(0, 2);
    QTest::keyClick(t.text1(), Qt::Key_Shift);
    QCOMPARE(t.panel(2), QStringLiteral("选择字节：4"));
    // A right-button release also refreshes panel 2, now showing the keyboard-made selection's
    // length of 2.
    QTest::mouseRelease(t.text1()->viewport(), Qt::RightButton, {}, QPoint(400, 300));
    QCOMPARE(t.panel(2), QStringLiteral("选择字节：2"));
}

void TestEditingStatus::mouseDownUpdatesTheCaretStatus()
{
    Window t;
    QVERIFY(t.show());
    t.box().setText(QStringLiteral("ab\r\ncd"));
    t.box().setSelStart(0);
    QCOMPARE(t.panel(1), QStringLiteral("行：1 列：1"));
    // The rectangle of the caret at the start of the last block, "cd".
    const QRect end = t.text1()->cursorRect(QTextCursor(t.text1()->document()->lastBlock()));
    // A click 200 pixels to the right on that row places the caret past the end of "cd".
    QTest::mouseClick(t.text1()->viewport(), Qt::LeftButton, {}, QPoint(end.x() + 200, end.center().y()));
    QTRY_COMPARE(t.panel(1), QStringLiteral("行：2 列：3"));
    // The click's release writes panel 2; a click selects nothing, so it shows 0.
    QCOMPARE(t.panel(2), QStringLiteral("选择字节：0"));
}

void TestEditingStatus::textMenuOffersTheEditCommands()
{
    Window t;
    // With this policy, Qt shows no default menu and only emits customContextMenuRequested, so the
    // window must provide its own.
    QCOMPARE(t.text1()->contextMenuPolicy(), Qt::CustomContextMenu);
}

QTEST_MAIN(TestEditingStatus)
#include "test_editing_status.moc"
