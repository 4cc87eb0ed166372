// The read-aloud commands over a plain editor, with a voice that records what it is handed: the
// read-along steps, the whole text and the selection, unavailable speech, and what the window does
// while a piece is being spoken.
#include "speech/readaloud.h"
#include "support/recordingvoice.h"
#include "support/scriptedprompts.h"
#include "textbox/textbox.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// One editor wired the way the main window wires it: after every change, the SpeakFrom reset and
// then the read-along step.
struct Bench {
    QPlainTextEdit edit;
    TextBox box{&edit};
    ScriptedPrompts prompts;
    QAction spek;
    RecordingVoice* voice = nullptr; // owned by read
    int made = 0;
    bool failToMake = false;
    ReadAloud read{box, prompts, [this] { return makeVoice(); }, &spek};

    Bench()
    {
        spek.setCheckable(true);
        QObject::connect(&edit, &QPlainTextEdit::textChanged, &read, [this] {
            read.resetIfCaretAtStart();
            read.readAlongStep();
        });
    }
    std::unique_ptr<Voice> makeVoice()
    {
        ++made;
        if (failToMake) return nullptr;
        auto v = std::make_unique<RecordingVoice>();
        voice = v.get();
        return v;
    }
    QStringList pieces() const { return voice ? voice->pieces() : QStringList(); }
    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // The voice as it will be, before the first request makes it.
    RecordingVoice* voiceNow()
    {
        if (!voice) read.readSelection();
        return voice;
    }
};

} // namespace

class TestReadAloud : public QObject {
    Q_OBJECT
private slots:
    void typingSpeaksEachCharacter();
    void autoIndentSpacesComeFirst();
    void replacedCharacterGivesEmptyPiece();
    void pasteSpeaksWholeSentence();
    void lateReadAlongSpeaksFromSpeakFrom();
    void loadingChapterSpeaksNothing();
    void caretAtStartResetsWithReadAlongOff();
    void caretBeforeSpeakFrom_data();
    void caretBeforeSpeakFrom();
    void lineBreaksAreSpokenInProgramOffsets();
    void wholeTextAndSelection();
    void voiceMadeOnFirstRequestOnly();
    void unavailableSpeechToldOnce();
    void noVoiceAtAll();
    void keystrokesWhileSpeakingComeAfterInOrder();
    void escStopsReading();
    void shortcutsWhileSpeakingRunAfter();
    void boxOpenedWhileSpeakingTakesInput();
    void windowPaintsAndDropsClicksWhileSpeaking();
};

void TestReadAloud::typingSpeaksEachCharacter()
{
    Bench b;
    b.spek.setChecked(true);
    b.type(QStringLiteral("abc"));
    QCOMPARE(b.pieces(), (QStringList{"a", "b", "c"}));
    QCOMPARE(b.read.SpeakFrom(), 4);
    QCOMPARE(b.made, 1);
    QVERIFY(b.prompts.messages().isEmpty());
}

void TestReadAloud::autoIndentSpacesComeFirst()
{
    Bench b;
    b.spek.setChecked(true);
    // Auto-indent puts four spaces into an empty text before the first key has its effect.
    b.box.setSelText(QStringLiteral("    "));
    b.type(QStringLiteral("abc"));
    QCOMPARE(b.pieces(), (QStringList{"    ", "a", "b", "c"}));
    QCOMPARE(b.read.SpeakFrom(), 8);
}

void TestReadAloud::replacedCharacterGivesEmptyPiece()
{
    Bench b;
    b.spek.setChecked(true);
    b.type(QStringLiteral("ab"));
    b.box.setSelStart(1);
    b.box.setSelLength(1);
    b.type(QStringLiteral("c"));
    QCOMPARE(b.edit.toPlainText(), QStringLiteral("ac"));
    QCOMPARE(b.pieces().size(), 3);
    QCOMPARE(b.pieces().last(), QString());
    QCOMPARE(b.read.SpeakFrom(), 3);
}

void TestReadAloud::pasteSpeaksWholeSentence()
{
    Bench b;
    b.spek.setChecked(true);
    b.type(QStringLiteral("ab"));
    QGuiApplication::clipboard()->setText(QStringLiteral("今天天气很好，我们去公园。"));
    b.edit.paste();
    QCOMPARE(b.pieces(), (QStringList{"a", "b", "今天天气很好，我们去公园。"}));
    QCOMPARE(b.read.SpeakFrom(), 2 + 13 + 1);
}

void TestReadAloud::lateReadAlongSpeaksFromSpeakFrom()
{
    Bench b;
    b.type(QStringLiteral("abc"));
    QCOMPARE(b.made, 0); // nothing asked for speech yet
    QCOMPARE(b.read.SpeakFrom(), 1);
    b.spek.setChecked(true);
    b.type(QStringLiteral("d"));
    QCOMPARE(b.pieces(), (QStringList{"abcd"}));
    QCOMPARE(b.read.SpeakFrom(), 5);
}

void TestReadAloud::loadingChapterSpeaksNothing()
{
    Bench b;
    b.spek.setChecked(true);
    b.type(QStringLiteral("ab"));
    const int before = b.pieces().size();
    b.box.setText(QStringLiteral("第一章\r\n很长的正文。"));
    QCOMPARE(b.read.SpeakFrom(), 1);
    for (const QString& piece : b.pieces().mid(before)) QVERIFY2(piece.isEmpty(), qPrintable(piece));
    // Typing at the start afterwards speaks just what was typed.
    b.type(QStringLiteral("x"));
    QCOMPARE(b.pieces().last(), QStringLiteral("x"));
    QCOMPARE(b.read.SpeakFrom(), 2);
}

void TestReadAloud::caretAtStartResetsWithReadAlongOff()
{
    Bench b;
    b.read.setSpeakFrom(42);
    b.type(QStringLiteral("ab"));
    QCOMPARE(b.read.SpeakFrom(), 42); // only the caret at 0 resets it
    b.box.setSelStart(0);
    QTest::keyClick(&b.edit, Qt::Key_Delete);
    QCOMPARE(b.read.SpeakFrom(), 1);
    QCOMPARE(b.made, 0);
}

void TestReadAloud::caretBeforeSpeakFrom_data()
{
    QTest::addColumn<int>("back");         // Backspaces after typing "abcd"
    QTest::addColumn<int>("moveTo");       // then the caret goes here (-1: stays)
    QTest::addColumn<QString>("typed");    // and these are typed
    QTest::addColumn<QStringList>("tail"); // pieces spoken after "a", "b", "c", "d"
    QTest::addColumn<int>("speakFrom");
    QTest::newRow("two backspaces, then typing") << 2 << -1 << QStringLiteral("xy") << QStringList{"x", "y"} << 5;
    QTest::newRow("one backspace") << 1 << -1 << QStringLiteral("x") << QStringList{"x"} << 5;
    QTest::newRow("caret moved back, then typing") << 0 << 1 << QStringLiteral("yz") << QStringList{"z"} << 4;
}

void TestReadAloud::caretBeforeSpeakFrom()
{
    QFETCH(int, back);
    QFETCH(int, moveTo);
    QFETCH(QString, typed);
    QFETCH(QStringList, tail);
    QFETCH(int, speakFrom);
    Bench b;
    b.spek.setChecked(true);
    b.type(QStringLiteral("abcd"));
    for (int i = 0; i < back; ++i) QTest::keyClick(&b.edit, Qt::Key_Backspace);
    if (moveTo >= 0) b.box.setSelStart(moveTo);
    b.type(typed);
    // Nothing is said for the step that finds the caret behind SpeakFrom; the next one works again.
    QCOMPARE(b.pieces(), QStringList({"a", "b", "c", "d"}) + tail);
    QCOMPARE(b.read.SpeakFrom(), speakFrom);
    QVERIFY(b.prompts.messages().isEmpty());
}

void TestReadAloud::lineBreaksAreSpokenInProgramOffsets()
{
    Bench b;
    b.spek.setChecked(true);
    b.type(QStringLiteral("a"));
    QTest::keyClick(&b.edit, Qt::Key_Return);
    b.type(QStringLiteral("好"));
    // A break counts two: after "a" CR LF the caret is at 3.
    QCOMPARE(b.pieces(), (QStringList{"a", "\r\n", "好"}));
    QCOMPARE(b.read.SpeakFrom(), 5);
}

void TestReadAloud::wholeTextAndSelection()
{
    Bench b;
    b.box.setText(QStringLiteral("第一句。\r\n第二句，second line。"));
    b.read.readAll();
    QCOMPARE(b.pieces(), (QStringList{"第一句。\r\n第二句，second line。"}));
    b.box.setSelStart(6);
    b.box.setSelLength(3);
    b.read.readSelection();
    QCOMPARE(b.pieces().last(), QStringLiteral("第二句"));
    b.box.setSelLength(0);
    b.read.readSelection();
    QCOMPARE(b.pieces().last(), QString());
    QCOMPARE(b.made, 1);
    QCOMPARE(b.read.SpeakFrom(), 1); // reading does not move read-along
}

void TestReadAloud::voiceMadeOnFirstRequestOnly()
{
    Bench b;
    QVERIFY(!b.read.voice());
    b.read.readSelection(); // nothing selected: silent, but the voice now exists
    QCOMPARE(b.made, 1);
    QVERIFY(b.read.voice());
    QCOMPARE(b.pieces(), (QStringList{QString()}));
    b.read.readAll();
    b.spek.setChecked(true);
    b.type(QStringLiteral("x"));
    QCOMPARE(b.made, 1);
}

void TestReadAloud::unavailableSpeechToldOnce()
{
    Bench b;
    b.spek.setChecked(true);
    b.voiceNow()->setFailure(QStringLiteral("没有找到可以发声的声音设备"));
    b.type(QStringLiteral("ab"));
    QCOMPARE(b.edit.toPlainText(), QStringLiteral("ab"));
    QCOMPARE(b.prompts.messages().size(), 1);
    QVERIFY(b.prompts.messages().first().text.contains(QStringLiteral("没有找到可以发声的声音设备")));
    QVERIFY(b.prompts.messages().first().text.contains(QStringLiteral("自动伴读已关闭")));
    QVERIFY(!b.spek.isChecked());    // no promise of speech that never comes
    QCOMPARE(b.read.SpeakFrom(), 2); // the step still moved on

    // Every command tries the voice again and tells of each failed attempt.
    b.read.readAll();
    b.edit.selectAll();
    b.read.readSelection();
    b.read.readAll();
    QCOMPARE(b.prompts.messages().size(), 4);
    for (const auto& told : b.prompts.messages().mid(1)) {
        QCOMPARE(told.text, QStringLiteral("无法朗读：没有找到可以发声的声音设备。"));
    }

    // Switched on again, read-along tries and tells once more, once.
    b.spek.setChecked(true);
    b.edit.moveCursor(QTextCursor::End);
    b.type(QStringLiteral("cd"));
    QCOMPARE(b.prompts.messages().size(), 5);
    QVERIFY(b.prompts.messages().last().text.contains(QStringLiteral("自动伴读已关闭")));

    // Once speech works again, the next command is heard and a new outage is told again.
    b.voice->setFailure(QString());
    b.read.readAll();
    QCOMPARE(b.pieces().last(), QStringLiteral("abcd"));
    QCOMPARE(b.prompts.messages().size(), 5);
    b.voice->setFailure(QStringLiteral("语音引擎出错"));
    b.read.readAll();
    QCOMPARE(b.prompts.messages().size(), 6);
    QVERIFY(!b.prompts.messages().last().text.contains(QStringLiteral("自动伴读")));
}

void TestReadAloud::noVoiceAtAll()
{
    Bench b;
    b.failToMake = true;
    b.spek.setChecked(true);
    b.type(QStringLiteral("ab"));
    QCOMPARE(b.prompts.messages().size(), 1);
    QVERIFY(!b.spek.isChecked());
    // Each command asks for a voice anew, and says so when there is still none.
    b.read.readAll();
    b.read.readAll();
    QCOMPARE(b.edit.toPlainText(), QStringLiteral("ab"));
    QCOMPARE(b.prompts.messages().size(), 3);
    QCOMPARE(b.made, 3);
    b.failToMake = false;
    b.read.readAll();
    QCOMPARE(b.made, 4);
    QCOMPARE(b.pieces(), QStringList{"ab"});
    QCOMPARE(b.prompts.messages().size(), 3);
}

void TestReadAloud::keystrokesWhileSpeakingComeAfterInOrder()
{
    Bench b;
    b.spek.setChecked(true);
    b.voiceNow()->setDuration(150);
    const int before = b.pieces().size();
    QString textWhileSpeaking;
    QTimer::singleShot(30, &b.edit, [&] {
        QVERIFY(b.read.isSpeaking());
        b.type(QStringLiteral("b"));
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("好"));
        QCoreApplication::sendEvent(&b.edit, &commit);
        b.type(QStringLiteral("c"));
        textWhileSpeaking = b.edit.toPlainText();
    });
    b.type(QStringLiteral("a"));
    QCOMPARE(textWhileSpeaking, QStringLiteral("a")); // the text did not change under the voice
    // Each held keystroke makes its own change, with its own step.
    QTRY_COMPARE_WITH_TIMEOUT(b.pieces().size(), before + 4, 3000);
    QCOMPARE(b.pieces().mid(before), (QStringList{"a", "b", "好", "c"}));
    QCOMPARE(b.edit.toPlainText(), QStringLiteral("ab好c"));
    QCOMPARE(b.read.SpeakFrom(), 5);
}

void TestReadAloud::escStopsReading()
{
    Bench b;
    b.box.setText(QStringLiteral("很长的一章。"));
    b.voiceNow()->setDuration(10000);
    QTimer::singleShot(30, &b.edit, [&] {
        b.type(QStringLiteral("x"));
        QTest::keyClick(&b.edit, Qt::Key_Escape);
    });
    QElapsedTimer clock;
    clock.start();
    b.read.readAll();
    QVERIFY2(clock.elapsed() < 5000, "Esc did not stop the reading");
    QCOMPARE(b.voice->stoppedPieces(), 1);
    QVERIFY(!b.read.isSpeaking());
    // Keys typed before the Esc still arrive; the Esc itself is spent on stopping.
    QTRY_COMPARE(b.edit.toPlainText(), QStringLiteral("x很长的一章。"));
    QVERIFY(b.prompts.messages().isEmpty());
}

void TestReadAloud::shortcutsWhileSpeakingRunAfter()
{
    Bench b;
    QAction command;
    command.setShortcut(Qt::Key_F4);
    b.edit.addAction(&command);
    b.edit.show();
    b.edit.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&b.edit));
    int runs = 0;
    bool ranWhileSpeaking = false;
    connect(&command, &QAction::triggered, &b.edit, [&] {
        ++runs;
        ranWhileSpeaking = ranWhileSpeaking || b.read.isSpeaking();
    });
    QTest::keyClick(&b.edit, Qt::Key_F4);
    QCOMPARE(runs, 1);

    b.box.setText(QStringLiteral("第一句。"));
    b.voiceNow()->setDuration(150);
    QTimer::singleShot(30, &b.edit, [&] { QTest::keyClick(&b.edit, Qt::Key_F4); });
    b.read.readAll();
    QCOMPARE(runs, 1);
    QTRY_COMPARE(runs, 2);
    QVERIFY(!ranWhileSpeaking);
}

void TestReadAloud::boxOpenedWhileSpeakingTakesInput()
{
    Bench b;
    b.box.setText(QStringLiteral("第一句。"));
    b.voiceNow()->setDuration(100);
    QString answered;
    QTimer::singleShot(30, &b.edit, [&] {
        QDialog box;
        auto* line = new QLineEdit(&box);
        QTimer::singleShot(10, line, [&] {
            QTest::keyClicks(line, QStringLiteral("ok"));
            box.accept();
        });
        box.exec();
        answered = line->text();
    });
    b.read.readAll();
    QCOMPARE(answered, QStringLiteral("ok"));
    QCOMPARE(b.edit.toPlainText(), QStringLiteral("第一句。"));
}

void TestReadAloud::windowPaintsAndDropsClicksWhileSpeaking()
{
    Bench b;
    b.edit.resize(300, 200);
    b.edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.edit));
    b.box.setText(QStringLiteral("第一句。第二句。"));
    b.box.setSelStart(b.box.length());
    b.voiceNow()->setDuration(300);

    struct PaintCounter : QObject {
        ReadAloud* read = nullptr;
        int whileSpeaking = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && read->isSpeaking()) ++whileSpeaking;
            return false;
        }
    } counter;
    counter.read = &b.read;
    b.edit.viewport()->installEventFilter(&counter);

    QTimer::singleShot(30, &b.edit, [&] {
        b.edit.viewport()->update();
        QTest::mouseClick(b.edit.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    });
    QTimer::singleShot(150, &b.edit, [&] { b.edit.viewport()->update(); });
    b.read.readAll();
    QVERIFY(counter.whileSpeaking > 0);
    QCOMPARE(b.box.selStart(), b.box.length()); // the click did not move the caret
}

QTEST_MAIN(TestReadAloud)
#include "test_readaloud.moc"
