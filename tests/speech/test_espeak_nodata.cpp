// The program's voice when the engine's data is missing: it says so instead of ending the program.
// The engine starts once in this process, on an empty data folder.
#include "speech/espeakvoice.h"
#include "speech/readaloud.h"
#include "support/scriptedprompts.h"
#include "support/testfolder.h"
#include "textbox/textbox.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QtTest>

class TestEspeakNoData : public QObject {
    Q_OBJECT
private slots:
    void readAloudSaysDataIsMissing();
};

void TestEspeakNoData::readAloudSaysDataIsMissing()
{
    TestFolder empty;
    const QByteArray dataPath = QFile::encodeName(empty.root());
    QPlainTextEdit edit;
    TextBox box(&edit);
    box.setText(QStringLiteral("第一章"));
    ScriptedPrompts prompts;
    QAction spek;
    spek.setCheckable(true);
    ReadAloud read(
        box, prompts,
        [&] {
            return std::make_unique<EspeakVoice>(EspeakVoice::Options{EspeakVoice::Output::Samples, {}, dataPath});
        },
        &spek);

    read.readAll();
    read.readAll();
    auto* voice = static_cast<EspeakVoice*>(read.voice());
    QVERIFY(voice);
    QVERIFY(!voice->isReady());
    // Each command tried and was answered.
    QCOMPARE(prompts.messages().size(), 2);
    for (const auto& told : prompts.messages())
        QVERIFY2(told.text.contains(QStringLiteral("找不到语音数据")), qPrintable(told.text));
    QCOMPARE(box.text(), QStringLiteral("第一章"));
}

QTEST_MAIN(TestEspeakNoData)
#include "test_espeak_nodata.moc"
