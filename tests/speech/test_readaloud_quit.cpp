// Quitting the program while a piece is being spoken: the request gives up at once instead of
// keeping the program alive until the end of the chapter. Its own process, as quitting is for good.
#include "speech/readaloud.h"
#include "support/recordingvoice.h"
#include "support/scriptedprompts.h"
#include "textbox/textbox.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

class TestReadAloudQuit : public QObject {
    Q_OBJECT
private slots:
    void quitStopsTheReading();
};

void TestReadAloudQuit::quitStopsTheReading()
{
    QPlainTextEdit edit;
    TextBox box(&edit);
    box.setText(QStringLiteral("很长的一章。"));
    ScriptedPrompts prompts;
    QAction spek;
    RecordingVoice* voice = nullptr;
    ReadAloud read(
        box, prompts,
        [&] {
            auto v = std::make_unique<RecordingVoice>();
            v->setDuration(20000);
            voice = v.get();
            return v;
        },
        &spek);

    QTimer::singleShot(30, &edit, [] { QCoreApplication::exit(0); });
    QElapsedTimer clock;
    clock.start();
    read.readAll();
    QVERIFY2(clock.elapsed() < 10000, "the reading kept the program from quitting");
    QCOMPARE(voice->stoppedPieces(), 1);
    QVERIFY(!read.isSpeaking());
    QVERIFY(prompts.messages().isEmpty());
}

QTEST_MAIN(TestReadAloudQuit)
#include "test_readaloud_quit.moc"
