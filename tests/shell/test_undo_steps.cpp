// Undo and redo as the author meets them in the real main window, with 编辑 → 多级撤消 off (the text
// box's single level) and on (as many steps as the editor keeps): sequences of keys, the commands'
// enabled states, the program's changes of the text each one step, redo dropped by typing, undone
// text saved like typed text, a chapter switch that ends the steps, and the switch kept in config.ini.
#include "phrases/phraselibrary.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

namespace {

const QString kChapter = QStringLiteral("书\\章");
const QString kChapterFile = QStringLiteral("Book/书/章.txt");

struct Window : WindowFixture {
    // A fresh application folder, or root when the test keeps one across restarts.
    explicit Window(const QString& appRoot = QString()) : WindowFixture(appRoot) {}
    // A book with one chapter (and a second for switching), opened with the caret at its end.
    void open(const QString& text)
    {
        write(kChapterFile, gbk(text + QStringLiteral("\r\n")));
        write(QStringLiteral("Book/书/另一章.txt"), gbk(QStringLiteral("另一章的字\r\n")));
        start();
        QVERIFY(show());
        click(kChapter);
        QCOMPARE(this->text(), text);
        // Back to the text, as the author clicks into it, and to its end.
        text1()->setFocus();
        key(Qt::Key_End, Qt::ControlModifier);
    }
    // 编辑 → 多级撤消, as a click on it.
    void switchMultiLevel() { action(QStringLiteral("mMultiUndo"))->trigger(); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(w->windowHandle(), k, mods); }
    // Latin letters, one key at a time.
    void keys(const QString& letters)
    {
        for (const QChar c : letters) QTest::keyClick(w->windowHandle(), c.toLatin1());
    }
    // What an input method hands over when the author picks a word.
    void commit(const QString& text)
    {
        QInputMethodEvent e;
        e.setCommitString(text);
        QCoreApplication::sendEvent(text1(), &e);
    }
    // "U" when 撤消 is enabled, "R" when 重做 is; "-" for each that is not. The toolbar's buttons
    // must agree with the menu.
    QString states() const
    {
        const bool undo = action(QStringLiteral("mRev"))->isEnabled();
        const bool redo = action(QStringLiteral("mRed"))->isEnabled();
        if (toolButton(10)->isEnabled() != undo || toolButton(11)->isEnabled() != redo)
            return QStringLiteral("toolbar differs");
        return QString(undo ? QLatin1Char('U') : QLatin1Char('-')) + (redo ? QLatin1Char('R') : QLatin1Char('-'));
    }
    // One step of a sequence: "甲" committed by an input method, "keys:abc" typed as keys, a menu
    // item or toolbar button ("menu:mRev", "button:10"), or a key by name.
    void step(const QString& s)
    {
        if (s == QLatin1String("^Z")) key(Qt::Key_Z, Qt::ControlModifier);
        else if (s == QLatin1String("^Y")) key(Qt::Key_Y, Qt::ControlModifier);
        else if (s == QLatin1String("^+Z")) key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        else if (s == QLatin1String("Enter")) key(Qt::Key_Return);
        else if (s == QLatin1String("Left")) key(Qt::Key_Left);
        else if (s == QLatin1String("End")) key(Qt::Key_End);
        else if (s == QLatin1String("Backspace")) key(Qt::Key_Backspace);
        else if (s.startsWith(QLatin1String("menu:"))) action(s.mid(5))->trigger();
        else if (s.startsWith(QLatin1String("button:"))) toolButton(s.mid(7).toInt())->trigger();
        else if (s.startsWith(QLatin1String("keys:"))) keys(s.mid(5));
        else commit(s);
    }
    QByteArray saved() const { return file(kChapterFile); }
};

// A step and what follows it: the text, then the states as Window::states gives them.
using Steps = QList<std::pair<QString, QString>>;

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestUndoSteps : public QObject {
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void firstWordOfAnEmptyChapter_data();
    void firstWordOfAnEmptyChapter();
    void programChangeIsOneStep_data();
    void programChangeIsOneStep();
    void undoneTextIsSaved();
    void chapterSwitchEndsTheSteps();
    void switchSurvivesRestart();
    void switchingMidwayStartsTheStatesAfresh();
};

void TestUndoSteps::sequences_data()
{
    QTest::addColumn<bool>("multiLevel");
    QTest::addColumn<Steps>("steps");
    const auto row = [](const char* name, bool multi, const Steps& steps) { QTest::newRow(name) << multi << steps; };

    // The author takes back one word, writes another and wants that one back too: the single level
    // has spent its Ctrl+Z, so the new word stays; with many levels it goes, and comes back.
    row("single: typing after an undo is beyond Ctrl+Z", false,
        {{"甲", "开头甲|U-"}, {"^Z", "开头|-R"}, {"乙", "开头乙|-R"}, {"^Z", "开头乙|-R"}});
    row("multi: typing after an undo is undone too", true,
        {{"甲", "开头甲|U-"},
         {"^Z", "开头|-R"},
         {"乙", "开头乙|U-"},
         {"^Z", "开头|-R"},
         {"^Z", "开头|-R"},
         {"^Y", "开头乙|U-"}});
    // Each word an input method commits is a step of its own.
    row("single: one level back, then the same request again", false,
        {{"第一", "开头第一|U-"},
         {"第二", "开头第一第二|U-"},
         {"^Z", "开头第一|-R"},
         {"^Z", "开头第一|-R"},
         {"^Y", "开头第一第二|U-"},
         {"^+Z", "开头第一第二|U-"}});
    row("multi: back to the chapter as opened and forward again", true,
        {{"第一", "开头第一|U-"},
         {"第二", "开头第一第二|U-"},
         {"第三", "开头第一第二第三|U-"},
         {"^Z", "开头第一第二|UR"},
         {"^Z", "开头第一|UR"},
         {"^Z", "开头|-R"},
         {"^Z", "开头|-R"},
         {"^Y", "开头第一|UR"},
         {"^+Z", "开头第一第二|UR"},
         {"^Y", "开头第一第二第三|U-"},
         {"^Y", "开头第一第二第三|U-"}});
    // Letters typed one after another are one step, as in Qt's own editor; moving the caret ends it.
    row("multi: keys typed in a row, then elsewhere", true,
        {{"keys:abc", "开头abc|U-"},
         {"Left", "开头abc|U-"},
         {"keys:x", "开头abxc|U-"},
         {"^Z", "开头abc|UR"},
         {"^Z", "开头|-R"},
         {"^+Z", "开头abc|UR"}});
    // Enter and the indent it brings are one step; what is typed on the new line is the next.
    row("multi: Enter with its indent", true,
        {{"keys:ab", "开头ab|U-"},
         {"Enter", "开头ab\r\n    |U-"},
         {"keys:cd", "开头ab\r\n    cd|U-"},
         {"^Z", "开头ab\r\n    |UR"},
         {"^Z", "开头ab|UR"},
         {"^Z", "开头|-R"},
         {"^Y", "开头ab|UR"},
         {"^Y", "开头ab\r\n    |UR"}});
    row("multi: Backspace undone", true,
        {{"keys:ab", "开头ab|U-"},
         {"End", "开头ab|U-"},
         {"Backspace", "开头a|U-"},
         {"^Z", "开头ab|UR"},
         {"^Z", "开头|-R"}});
    // Typing after an undo drops what redo had: 重做 goes grey and its keys do nothing.
    row("multi: redo dropped by typing", true,
        {{"一", "开头一|U-"},
         {"二", "开头一二|U-"},
         {"^Z", "开头一|UR"},
         {"^Z", "开头|-R"},
         {"三", "开头三|U-"},
         {"^Y", "开头三|U-"},
         {"^+Z", "开头三|U-"},
         {"^Z", "开头|-R"},
         {"^Y", "开头三|U-"}});
    // The menu items and the toolbar's buttons run the same commands as the keys.
    row("multi: menu and toolbar", true,
        {{"一", "开头一|U-"},
         {"二", "开头一二|U-"},
         {"menu:mRev", "开头一|UR"},
         {"button:10", "开头|-R"},
         {"menu:mRed", "开头一|UR"},
         {"button:11", "开头一二|U-"}});
    row("single: menu and toolbar", false,
        {{"一", "开头一|U-"},
         {"二", "开头一二|U-"},
         {"menu:mRev", "开头一|-R"},
         {"button:11", "开头一二|U-"},
         {"button:10", "开头一|-R"},
         {"menu:mRed", "开头一二|U-"}});
}

void TestUndoSteps::sequences()
{
    QFETCH(bool, multiLevel);
    QFETCH(Steps, steps);
    Window t;
    t.open(QStringLiteral("开头"));
    if (multiLevel) t.switchMultiLevel();
    // Nothing typed yet: the single level offers 撤消 all the same; many levels have nothing to undo.
    QCOMPARE(t.states(), multiLevel ? QStringLiteral("--") : QStringLiteral("U-"));
    for (const auto& [step, expected] : steps) {
        t.step(step);
        QCOMPARE(t.text() + QLatin1Char('|') + t.states(), expected);
    }
}

void TestUndoSteps::firstWordOfAnEmptyChapter_data()
{
    QTest::addColumn<bool>("multiLevel");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("afterUndo");
    // The first key of an empty chapter brings the indent; letters typed on join its step. With
    // one level a word from the input method is a step apart from the indent, as it always was.
    QTest::newRow("single, letters") << false << QStringLiteral("keys:ab") << QString();
    QTest::newRow("single, input method") << false << QStringLiteral("今天") << QStringLiteral("    ");
    QTest::newRow("multi, letters") << true << QStringLiteral("keys:ab") << QString();
    QTest::newRow("multi, input method") << true << QStringLiteral("今天") << QString();
}

void TestUndoSteps::firstWordOfAnEmptyChapter()
{
    QFETCH(bool, multiLevel);
    QFETCH(QString, word);
    QFETCH(QString, afterUndo);
    Window t;
    t.open(QString());
    if (multiLevel) t.switchMultiLevel();
    t.step(word);
    const QString typed = t.text();
    QCOMPARE(typed, QStringLiteral("    ") + (word.startsWith(QLatin1String("keys:")) ? word.mid(5) : word));
    t.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), afterUndo);
    t.key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(t.text(), typed);
}

void TestUndoSteps::programChangeIsOneStep_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("typedFirst");
    for (const QString& change : {QStringLiteral("替换"), QStringLiteral("一键排版"), QStringLiteral("自动书写")}) {
        QTest::newRow(qPrintable(change + QStringLiteral(" after typing"))) << change << true;
        QTest::newRow(qPrintable(change + QStringLiteral(" as the first change"))) << change << false;
    }
}

void TestUndoSteps::programChangeIsOneStep()
{
    QFETCH(QString, change);
    QFETCH(bool, typedFirst);
    Window t;
    t.write(QStringLiteral("late/比喻.txt"), gbk(QStringLiteral("像一阵风\r\n")));
    const QString opened = QStringLiteral("甲乙甲\r\n乙甲");
    t.open(opened);
    t.switchMultiLevel();
    if (typedFirst) t.commit(QStringLiteral("甲"));
    const QString before = t.text();

    if (change == QStringLiteral("替换")) {
        // Select the first 甲 and replace it everywhere, the answer typed into the box.
        t.key(Qt::Key_Home, Qt::ControlModifier);
        t.key(Qt::Key_Right, Qt::ShiftModifier);
        t.prompts.inputAnswers = {QStringLiteral("丁")};
        t.key(Qt::Key_R, Qt::ControlModifier);
    } else if (change == QStringLiteral("一键排版")) {
        t.action(QStringLiteral("mType"))->trigger();
    } else {
        PhraseLibrary* library = WindowDriver::phraseLibrary(*t.w);
        library->CreatePhraseTable();
        library->ReloadPhraseLibrary();
        library->closeEditor();
        QAction* item = t.w->findChild<QAction*>(QStringLiteral("mAuto1"));
        QVERIFY(item);
        item->trigger();
    }
    const QString after = t.text();
    QVERIFY2(after != before, qPrintable(after));
    QCOMPARE(t.states(), QStringLiteral("U-"));
    // The author types on where the caret is: a step of the author's, not part of the change.
    t.keys(QStringLiteral("x"));
    QVERIFY(t.text() != after);

    // One Ctrl+Z takes the letter back, the next the whole change, and the author's own step
    // before it is still there.
    t.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), after);
    QCOMPARE(t.states(), QStringLiteral("UR"));
    t.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), before);
    QCOMPARE(t.states(), typedFirst ? QStringLiteral("UR") : QStringLiteral("-R"));
    if (typedFirst) {
        t.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(t.text(), opened);
        QCOMPARE(t.states(), QStringLiteral("-R"));
        t.key(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(t.text(), before);
    }
    t.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(t.text(), after);
    QCOMPARE(t.states(), QStringLiteral("UR"));
    // Saved as it stands.
    t.tick();
    QCOMPARE(t.saved(), gbk(after + QStringLiteral("\r\n")));
}

void TestUndoSteps::undoneTextIsSaved()
{
    for (const bool multiLevel : {false, true}) {
        Window t;
        t.open(QStringLiteral("开头"));
        if (multiLevel) t.switchMultiLevel();
        t.commit(QStringLiteral("一句"));
        t.tick();
        QCOMPARE(t.saved(), gbk(QStringLiteral("开头一句\r\n")));
        // Undone text arms the auto-save as typed text does, and is written as it now stands.
        t.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(t.text(), QStringLiteral("开头"));
        t.tick();
        QCOMPARE(t.saved(), gbk(QStringLiteral("开头\r\n")));
        t.key(Qt::Key_Y, Qt::ControlModifier);
        t.tick();
        QCOMPARE(t.saved(), gbk(QStringLiteral("开头一句\r\n")));
    }
}

void TestUndoSteps::chapterSwitchEndsTheSteps()
{
    Window t;
    t.open(QStringLiteral("开头"));
    t.switchMultiLevel();
    t.commit(QStringLiteral("一句"));
    t.commit(QStringLiteral("两句"));
    t.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.states(), QStringLiteral("UR"));
    // The other chapter opens with nothing to undo or redo: its steps are its own.
    t.click(QStringLiteral("书\\另一章"));
    QCOMPARE(t.text(), QStringLiteral("另一章的字"));
    t.text1()->setFocus();
    QCOMPARE(t.states(), QStringLiteral("--"));
    for (const auto k : {Qt::Key_Z, Qt::Key_Y}) {
        t.key(k, Qt::ControlModifier);
        t.key(k, Qt::ControlModifier);
    }
    QCOMPARE(t.text(), QStringLiteral("另一章的字"));
    // The chapter left was saved as it was left.
    QCOMPARE(t.saved(), gbk(QStringLiteral("开头一句\r\n")));
    // And back again: it opens afresh, nothing of the earlier steps to bring back.
    t.click(kChapter);
    QCOMPARE(t.text(), QStringLiteral("开头一句"));
    t.text1()->setFocus();
    QCOMPARE(t.states(), QStringLiteral("--"));
    t.key(Qt::Key_Y, Qt::ControlModifier);
    t.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), QStringLiteral("开头一句"));
}

void TestUndoSteps::switchSurvivesRestart()
{
    TestFolder kept;
    {
        Window t(kept.root());
        t.open(QStringLiteral("开头"));
        QVERIFY(!t.action(QStringLiteral("mMultiUndo"))->isChecked());
        t.switchMultiLevel();
        QVERIFY(t.action(QStringLiteral("mMultiUndo"))->isChecked());
    }
    QCOMPARE(Config(AppFolder(kept.root())).readIn(QStringLiteral("编辑"), QStringLiteral("多级撤消")),
             QStringLiteral("True"));
    {
        // On at start: nothing to undo yet, and redo has the keys other editors give it.
        Window t(kept.root());
        t.open(QStringLiteral("开头"));
        QVERIFY(t.action(QStringLiteral("mMultiUndo"))->isChecked());
        QCOMPARE(t.states(), QStringLiteral("--"));
        QCOMPARE(t.action(QStringLiteral("mRed"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y")));
        t.commit(QStringLiteral("甲"));
        t.commit(QStringLiteral("乙"));
        t.key(Qt::Key_Z, Qt::ControlModifier);
        t.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(t.text(), QStringLiteral("开头"));
        t.switchMultiLevel();
    }
    {
        // Off again: the single level, as at first.
        Window t(kept.root());
        t.open(QStringLiteral("开头"));
        QVERIFY(!t.action(QStringLiteral("mMultiUndo"))->isChecked());
        QCOMPARE(t.states(), QStringLiteral("U-"));
        QVERIFY(t.action(QStringLiteral("mRed"))->shortcut().isEmpty());
    }
}

void TestUndoSteps::switchingMidwayStartsTheStatesAfresh()
{
    Window t;
    t.open(QStringLiteral("开头"));
    t.commit(QStringLiteral("一"));
    t.commit(QStringLiteral("二"));
    // Switched on with steps to undo: 撤消 is at hand at once.
    t.switchMultiLevel();
    QCOMPARE(t.states(), QStringLiteral("U-"));
    t.key(Qt::Key_Z, Qt::ControlModifier);
    t.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), QStringLiteral("开头"));
    QCOMPARE(t.states(), QStringLiteral("-R"));
    // Switched off: the single level as at start, 撤消 on and 重做 off, whatever the editor keeps.
    t.switchMultiLevel();
    QCOMPARE(t.states(), QStringLiteral("U-"));
    QVERIFY(t.action(QStringLiteral("mRed"))->shortcuts().isEmpty());
    t.commit(QStringLiteral("三"));
    t.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.text(), QStringLiteral("开头"));
    QCOMPARE(t.states(), QStringLiteral("-R"));
    t.key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(t.text(), QStringLiteral("开头三"));
}

QTEST_MAIN(TestUndoSteps)
#include "test_undo_steps.moc"
