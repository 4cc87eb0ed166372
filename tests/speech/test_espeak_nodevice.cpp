// The program's voice when there is nothing to play sound on: requests return, the text is intact,
// read-along tells once and is switched off, and each command tells of its own failure. The engine
// starts once in this process, for a sound device that does not exist (so the case holds on machines with sound cards
// too).
#include "speech/espeakvoice.h"
#include "speech/readaloud.h"
#include "support/scriptedprompts.h"
#include "textbox/textbox.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QtTest>

namespace {
std::unique_ptr<Voice> missingDevice()
{
    return std::make_unique<EspeakVoice>(
        EspeakVoice::Options{EspeakVoice::Output::SoundDevice, QByteArrayLiteral("qinghe-no-such-device"), {}});
}
} // namespace

class TestEspeakNoDevice : public QObject {
    Q_OBJECT
private slots:
    void voiceSaysWhy();
    void readAloudGoesOn();
};

void TestEspeakNoDevice::voiceSaysWhy()
{
    auto voice = missingDevice();
    QVERIFY(static_cast<EspeakVoice*>(voice.get())->isReady()); // the engine itself is fine
    QVERIFY(voice->speak(QStringLiteral("    ")));              // nothing to say needs no device
    QVERIFY(!voice->speak(QStringLiteral("你好")));
    QCOMPARE(voice->errorString(), QStringLiteral("没有找到可以发声的声音设备"));
}

void TestEspeakNoDevice::readAloudGoesOn()
{
    QPlainTextEdit edit;
    TextBox box(&edit);
    ScriptedPrompts prompts;
    QAction spek;
    spek.setCheckable(true);
    spek.setChecked(true);
    ReadAloud read(box, prompts, missingDevice, &spek);
    connect(&edit, &QPlainTextEdit::textChanged, &read, [&] {
        read.resetIfCaretAtStart();
        read.readAlongStep();
    });

    QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QStringLiteral("好"), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QStringLiteral("的"), Qt::NoModifier);
    read.readAll();
    read.readSelection();
    QCOMPARE(edit.toPlainText(), QStringLiteral("好的"));
    QCOMPARE(read.SpeakFrom(), 2); // read-along went off after the first character
    QVERIFY(!spek.isChecked());
    // Read-along told once; the whole-text command tried again and told again; the empty selection
    // has nothing to say and needs no device.
    const auto told = prompts.messages();
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.first().text, QStringLiteral("无法朗读：没有找到可以发声的声音设备。\n自动伴读已关闭。"));
    QCOMPARE(told.last().text, QStringLiteral("无法朗读：没有找到可以发声的声音设备。"));
    QVERIFY(!read.isSpeaking());
}

QTEST_MAIN(TestEspeakNoDevice)
#include "test_espeak_nodevice.moc"
