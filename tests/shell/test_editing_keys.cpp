// Keys as the author presses them on the real main window, with the real dialogs: Enter that closes
// a box, an input method's Enter, modifier keys on an empty text, and composing before a commit.
// Presses and releases go through the window system's path, so each lands where the focus is.
#include "editor/manuscript.h"
#include "settings/config.h"
#include "shell/mainwindow.h"
#include "support/testfolder.h"
#include "support/windowfixture.h"
#include "toolkit/prompts.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

namespace {

const QString kChapter = QStringLiteral("Book/书/章.txt");
// No CR LF at the end, as another program may leave a chapter: a rewrite would show.
const QString kChapterText = QStringLiteral("甲abc乙\r\n第二行");

// What to do in each dialog as it comes up: type the answer (if any), then press Enter; Escape
// when the answer is "<Esc>".
struct Answers {
    QStringList steps;
    int shown = 0;
    bool pendingRelease = false;
    Qt::Key pendingKey = Qt::Key_Return;
};

struct Window : WindowFixtureOf<QtPrompts> {
    Answers answers;
    QTimer watcher;

    explicit Window(bool openChapter = true)
    {
        folder.write(kChapter, gbk(kChapterText + QStringLiteral("\r\n")));
        if (openChapter) Config(folder.app()).WriteConfig(QStringLiteral("最后打开"), QStringLiteral("书\\章"));
        WindowDriver::start(w, folder.app(), prompts);
        watcher.setInterval(5);
        QObject::connect(&watcher, &QTimer::timeout, &watcher, [this] { answerDialog(); });
    }
    QByteArray file() const { return folder.read(kChapter); }
    bool focused() { return WindowDriver::showFocused(*w); }

    // The press goes to the dialog; the release to whatever window has the keyboard after it.
    void answerDialog()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !dialog->windowHandle()) return;
        if (answers.pendingRelease) {
            QTest::keyRelease(dialog->windowHandle(), answers.pendingKey);
            answers.pendingRelease = false;
        }
        QVERIFY(answers.shown < answers.steps.size());
        const QString step = answers.steps.at(answers.shown++);
        const bool escape = step == QLatin1String("<Esc>");
        if (!escape && !step.isEmpty()) {
            auto* line = dialog->findChild<QLineEdit*>();
            QVERIFY(line);
            line->selectAll();
            for (const QChar ch : step) QTest::keyClick(dialog->windowHandle(), ch.toLatin1());
        }
        answers.pendingKey = escape ? Qt::Key_Escape : Qt::Key_Return;
        QTest::keyPress(dialog->windowHandle(), answers.pendingKey);
        answers.pendingRelease = true;
    }
    void expectDialogs(const QStringList& steps)
    {
        answers = Answers{steps};
        watcher.start();
    }
    // After the command: the last release reaches the main window, as the box is gone.
    void releaseAfterDialogs()
    {
        watcher.stop();
        QCOMPARE(answers.shown, answers.steps.size());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // A window manager gives the keyboard back to the main window; here nothing else does.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(text1()));
        if (answers.pendingRelease) QTest::keyRelease(w->windowHandle(), answers.pendingKey);
        answers.pendingRelease = false;
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(w->windowHandle(), k, mods); }
    void commit(const QString& text)
    {
        QInputMethodEvent e;
        e.setCommitString(text);
        QCoreApplication::sendEvent(text1(), &e);
    }
    void compose(const QString& preedit)
    {
        QInputMethodEvent e(preedit, {});
        QCoreApplication::sendEvent(text1(), &e);
    }
    // One tick of the auto-save when it is armed.
    void tickIfArmed()
    {
        if (autoSaveTimer()->isActive()) WindowDriver::tick(*w);
    }
    void noDrafts() const { QVERIFY(!folder.exists(QStringLiteral("Book/草稿箱"))); }
};

} // namespace

class TestEditingKeys : public QObject {
    Q_OBJECT
private slots:
    void enterThatClosesADialog_data();
    void enterThatClosesADialog();
    void saveErrorBoxClosedWithEnter();
    void inputMethodEnterReleaseOnly();
    void heldEnterInTheTextIndentsOnce();
    void modifierKeysOnEmptyText_data();
    void modifierKeysOnEmptyText();
    void closeThenOpenMakesNoDraft();
    void composingIsNoChange_data();
    void composingIsNoChange();
    void noSaveInTheMiddleOfAComposition();
    void composingKeepsTheUndoState();
    void draftSavedDuringALabelEdit();
};

void TestEditingKeys::enterThatClosesADialog_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<QString>("after");

    // Commands started by their keys; the box answered and closed with Enter.
    QTest::newRow("find") << "Ctrl+F" << 0 << 0 << QStringList{QStringLiteral("abc")} << kChapterText;
    QTest::newRow("find, not found") << "Ctrl+F" << 0 << 0 << QStringList{QStringLiteral("xyz"), QString()}
                                     << kChapterText;
    QTest::newRow("find next at the end") << "F3" << 1 << 3 << QStringList{QString()} << kChapterText;
    QTest::newRow("replace") << "Ctrl+R" << 1 << 3 << QStringList{QStringLiteral("xy")}
                             << QStringLiteral("甲xy乙\r\n第二行");
    QTest::newRow("save interval") << "mOpt" << 0 << 0 << QStringList{QStringLiteral("2")} << kChapterText;
    QTest::newRow("word count") << "mStat" << 0 << 0 << QStringList{QString()} << kChapterText;
}

void TestEditingKeys::enterThatClosesADialog()
{
    QFETCH(QString, command);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QStringList, dialogs);
    QFETCH(QString, after);
    Window t;
    QVERIFY(t.focused());
    QCOMPARE(t.text(), kChapterText);
    t.tickIfArmed();
    QCOMPARE(t.file(), gbk(kChapterText + QStringLiteral("\r\n")));
    t.box().select(selStart, selLength);
    const QString selectedBefore = t.box().selText();

    t.expectDialogs(dialogs);
    if (command.startsWith(QLatin1String("mO")) || command.startsWith(QLatin1String("mS")))
        t.w->action(command)->trigger();
    else QTest::keySequence(t.w->windowHandle(), QKeySequence(command));
    t.releaseAfterDialogs();

    QCOMPARE(t.text(), after);
    // The selection is what the command left: the found text, or the one there before.
    if (after == kChapterText) {
        const bool found = command == QLatin1String("Ctrl+F") && dialogs.size() == 1;
        QCOMPARE(t.box().selText(), found ? QStringLiteral("abc") : selectedBefore);
    }
    t.tickIfArmed();
    QCOMPARE(t.file(), gbk(after + QStringLiteral("\r\n")));
}

void TestEditingKeys::saveErrorBoxClosedWithEnter()
{
    Window t;
    QVERIFY(t.focused());
    t.tickIfArmed();
    // A folder where the chapter was: it cannot be written.
    QVERIFY(QFile::remove(t.folder.path(kChapter)));
    QVERIFY(QDir().mkdir(t.folder.path(kChapter)));
    QTextCursor c = t.text1()->textCursor();
    c.movePosition(QTextCursor::End);
    t.text1()->setTextCursor(c);
    t.key(Qt::Key_X);
    // The tick cannot write and says so in a box, which the author closes with Enter.
    t.expectDialogs({QString()});
    WindowDriver::tick(*t.w);
    t.releaseAfterDialogs();
    QCOMPARE(t.text(), kChapterText + QStringLiteral("x"));
    // The folder in the way is gone, and the chapter with it: asked where the text goes, Enter
    // keeps it as a draft, and nothing is made at the old place.
    QVERIFY(QDir().rmdir(t.folder.path(kChapter)));
    t.expectDialogs({QString()});
    WindowDriver::tick(*t.w);
    t.releaseAfterDialogs();
    QCOMPARE(t.folder.read(QStringLiteral("Book/草稿箱/稿件1.txt")), gbk(kChapterText + QStringLiteral("x\r\n")));
    QVERIFY(!t.folder.exists(kChapter));
}

void TestEditingKeys::inputMethodEnterReleaseOnly()
{
    // An input method that commits the letters on Enter keeps the press and passes the release.
    Window t;
    QVERIFY(t.focused());
    QTextCursor c = t.text1()->textCursor();
    c.movePosition(QTextCursor::End);
    t.text1()->setTextCursor(c);
    t.compose(QStringLiteral("women"));
    t.commit(QStringLiteral("women"));
    QTest::keyRelease(t.w->windowHandle(), Qt::Key_Return);
    t.commit(QStringLiteral("我们"));
    QCOMPARE(t.text(), kChapterText + QStringLiteral("women我们"));
    t.tickIfArmed();
    QCOMPARE(t.file(), gbk(kChapterText + QStringLiteral("women我们\r\n")));
}

void TestEditingKeys::heldEnterInTheTextIndentsOnce()
{
    Window t;
    QVERIFY(t.focused());
    QTextCursor c = t.text1()->textCursor();
    c.movePosition(QTextCursor::End);
    t.text1()->setTextCursor(c);
    QWindow* window = t.w->windowHandle();
    QTest::keyPress(window, Qt::Key_Return);
    for (int i = 0; i < 2; ++i) {
        // A held key repeats as the window system sends it: release and press marked as repeats.
        QTest::simulateEvent(window, false, Qt::Key_Return, {}, QStringLiteral("\r"), true);
        QTest::simulateEvent(window, true, Qt::Key_Return, {}, QStringLiteral("\r"), true);
    }
    QTest::keyRelease(window, Qt::Key_Return);
    QCOMPARE(t.text(), kChapterText + QStringLiteral("\r\n\r\n\r\n    "));
    // A second Enter, pressed and released in the text, indents its own line.
    QTest::keyClick(window, Qt::Key_Return);
    QCOMPARE(t.text(), kChapterText + QStringLiteral("\r\n\r\n\r\n    \r\n    "));
}

void TestEditingKeys::modifierKeysOnEmptyText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("after");
    const QString indent = QStringLiteral("    ");
    QTest::newRow("Ctrl") << int(Qt::Key_Control) << int(Qt::NoModifier) << QString();
    QTest::newRow("Alt") << int(Qt::Key_Alt) << int(Qt::NoModifier) << QString();
    QTest::newRow("Meta") << int(Qt::Key_Meta) << int(Qt::NoModifier) << QString();
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << QString();
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << QString();
    QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier) << QString();
    // Keys that type or move still indent first.
    QTest::newRow("Shift") << int(Qt::Key_Shift) << int(Qt::NoModifier) << indent;
    QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << indent;
    QTest::newRow("a") << int(Qt::Key_A) << int(Qt::NoModifier) << indent + QStringLiteral("a");
}

void TestEditingKeys::modifierKeysOnEmptyText()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, after);
    Window t(false);
    QVERIFY(t.focused());
    QCOMPARE(t.text(), QString());
    t.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(t.text(), after);
    if (after.isEmpty()) QVERIFY(!t.autoSaveTimer()->isActive());
    // A draft holds what the author typed, never the indent alone; not at the tick, not at the end.
    t.tickIfArmed();
    t.w->close();
    if (after.trimmed().isEmpty()) t.noDrafts();
    else QCOMPARE(t.folder.read(QStringLiteral("Book/草稿箱/稿件1.txt")), gbk(after + QStringLiteral("\r\n")));
}

void TestEditingKeys::closeThenOpenMakesNoDraft()
{
    Window t;
    QVERIFY(t.focused());
    t.key(Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(t.text(), QString());
    // The open dialog is left with Escape: nothing chosen.
    t.expectDialogs({QStringLiteral("<Esc>")});
    t.key(Qt::Key_O, Qt::ControlModifier);
    t.releaseAfterDialogs();
    QCOMPARE(t.text(), QString());
    t.tickIfArmed();
    t.noDrafts();
    QCOMPARE(t.file(), gbk(kChapterText + QStringLiteral("\r\n")));
    // Saving by hand is the author's own wish: an empty draft then.
    t.key(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(t.folder.read(QStringLiteral("Book/草稿箱/稿件1.txt")), QByteArray("\r\n"));
}

void TestEditingKeys::composingIsNoChange_data()
{
    QTest::addColumn<QStringList>("preedits");
    QTest::addColumn<QString>("commit");
    // Each composition ends with the empty preedit that Escape gives, or with its commit.
    QTest::newRow("opened only") << QStringList{} << QString();
    QTest::newRow("composed and cancelled")
        << QStringList{QStringLiteral("w"), QStringLiteral("wo"), QString()} << QString();
    QTest::newRow("composed, cancelled, composed again")
        << QStringList{QStringLiteral("zh"), QString(), QStringLiteral("zhong"), QString()} << QString();
    QTest::newRow("composed and committed")
        << QStringList{QStringLiteral("w"), QStringLiteral("women")} << QStringLiteral("我们");
}

void TestEditingKeys::composingIsNoChange()
{
    QFETCH(QStringList, preedits);
    QFETCH(QString, commit);
    Window t;
    QVERIFY(t.focused());
    t.tickIfArmed();
    QTextCursor c = t.text1()->textCursor();
    c.movePosition(QTextCursor::End);
    t.text1()->setTextCursor(c);
    const QString total = t.panel(3);
    for (const QString& preedit : preedits) {
        t.compose(preedit);
        // Shown, but no change: no status, no auto-save.
        QCOMPARE(t.text1()->textCursor().block().layout()->preeditAreaText(), preedit);
        QCOMPARE(t.text(), kChapterText);
        QVERIFY(!t.autoSaveTimer()->isActive());
        QCOMPARE(t.panel(3), total);
    }
    if (!commit.isEmpty()) t.commit(commit);
    QCOMPARE(t.text(), kChapterText + commit);
    QCOMPARE(t.autoSaveTimer()->isActive(), !commit.isEmpty());
    t.tickIfArmed();
    // Never rewritten unless something was committed: not even the CR LF a save adds.
    QCOMPARE(t.file(), gbk(kChapterText + commit + QStringLiteral("\r\n")));
}

void TestEditingKeys::noSaveInTheMiddleOfAComposition()
{
    Window t;
    QVERIFY(t.focused());
    t.tickIfArmed();
    QTextCursor c = t.text1()->textCursor();
    c.movePosition(QTextCursor::End);
    t.text1()->setTextCursor(c);
    t.commit(QStringLiteral("我"));
    t.compose(QStringLiteral("men"));
    // The interval ends while the author composes: the save waits for the composition.
    WindowDriver::tick(*t.w);
    QCOMPARE(t.file(), gbk(kChapterText + QStringLiteral("\r\n")));
    QVERIFY(t.autoSaveTimer()->isActive());
    t.commit(QStringLiteral("们"));
    WindowDriver::tick(*t.w);
    QCOMPARE(t.file(), gbk(kChapterText + QStringLiteral("我们\r\n")));
    QVERIFY(!t.autoSaveTimer()->isActive());
}

void TestEditingKeys::composingKeepsTheUndoState()
{
    Window t;
    QVERIFY(t.focused());
    QTextCursor c = t.text1()->textCursor();
    c.movePosition(QTextCursor::End);
    t.text1()->setTextCursor(c);
    t.key(Qt::Key_X);
    t.w->runCommand(QStringLiteral("mRev"));
    QCOMPARE(t.text(), kChapterText);
    // A composition begun and given up changes nothing: redo still brings the x back.
    t.compose(QStringLiteral("wo"));
    t.compose(QString());
    t.w->runCommand(QStringLiteral("mRed"));
    QCOMPARE(t.text(), kChapterText + QStringLiteral("x"));
}

void TestEditingKeys::draftSavedDuringALabelEdit()
{
    Window t(false);
    QVERIFY(t.focused());
    t.key(Qt::Key_A);
    t.key(Qt::Key_B);
    QVERIFY(t.autoSaveTimer()->isActive());
    // The author renames the book through the tree's popup while the untitled text waits.
    WindowDriver::click(*t.w, QStringLiteral("书"));
    t.w->action(QStringLiteral("nEdt"))->trigger();
    auto typeHere = [](const QString& text) {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
    };
    QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    const QPointer<QLineEdit> label = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    label->selectAll();
    typeHere(QStringLiteral("序章开"));
    WindowDriver::tick(*t.w);
    QCOMPARE(t.folder.read(QStringLiteral("Book/草稿箱/稿件1.txt")), QByteArray("    ab\r\n"));
    // The edit goes on: the rest of the name lands in it, and Enter ends it.
    QVERIFY(label);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(label.data()));
    typeHere(QStringLiteral("头结"));
    QTest::keyClick(t.w->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    QVERIFY(WindowDriver::node(*t.w, QStringLiteral("序章开头结\\章")));
    QVERIFY(t.folder.exists(QStringLiteral("Book/序章开头结/章.txt")));
    QVERIFY(WindowDriver::node(*t.w, QStringLiteral("草稿箱\\稿件1")));
    QCOMPARE(t.w->findChild<Manuscript*>()->path(), t.folder.path(QStringLiteral("Book/草稿箱/稿件1.txt")));
}

QTEST_MAIN(TestEditingKeys)
#include "test_editing_keys.moc"
