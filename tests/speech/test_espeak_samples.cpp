// espeak-ng in the mode that hands back its samples, so the speech itself can be checked without a
// sound card. The engine starts once in this process, for samples.
#include "speech/espeakvoice.h"

#include <QtTest>

#include <cmath>
#include <thread>

namespace {
EspeakVoice::Options samples() { return {EspeakVoice::Output::Samples, {}, {}}; }

double seconds(const std::vector<int16_t>& s, int rate) { return double(s.size()) / rate; }

double rms(const std::vector<int16_t>& s)
{
    double sum = 0;
    for (const int16_t v : s) sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}
} // namespace

class TestEspeakSamples : public QObject {
    Q_OBJECT
private slots:
    void chineseSentenceIsSpoken();
    void mixedTextIsSpoken_data();
    void mixedTextIsSpoken();
    void silentTextTouchesNothing_data();
    void silentTextTouchesNothing();
    void oddTextIsSpokenOrSkipped();
    void stopEndsALongReading();
    void secondVoiceSharesTheEngine();
};

void TestEspeakSamples::chineseSentenceIsSpoken()
{
    EspeakVoice voice(samples());
    QVERIFY(voice.isReady());
    QVERIFY(voice.sampleRate() > 0);
    const QString sentence = QStringLiteral("今天天气很好，我们去公园散步。"); // 13 syllables
    QVERIFY(voice.speak(sentence));
    const std::vector<int16_t> s = voice.takeSamples();
    // Mandarin runs at a few syllables a second; read as "Chinese letter" by the English voice, or
    // spelt out as pinyin by English rules, it would take far longer.
    const double secs = seconds(s, voice.sampleRate());
    QVERIFY2(secs > 13 * 0.15 && secs < 13 * 0.45, qPrintable(QString::number(secs)));
    QVERIFY2(rms(s) > 300, "only silence came back");
    QVERIFY(voice.takeSamples().empty());
}

void TestEspeakSamples::mixedTextIsSpoken_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("minSeconds");
    QTest::newRow("latin words and digits") << QStringLiteral("我买了iPhone 15和MacBook，花了12000元。") << 2.5;
    QTest::newRow("english alone") << QStringLiteral("Hello world") << 0.4;
    QTest::newRow("a date") << QStringLiteral("2013年1月4日") << 1.0;
    QTest::newRow("full-width") << QStringLiteral("ＡＢＣ电视台") << 1.0;
}

void TestEspeakSamples::mixedTextIsSpoken()
{
    QFETCH(QString, text);
    QFETCH(double, minSeconds);
    EspeakVoice voice(samples());
    QVERIFY(voice.speak(text));
    const std::vector<int16_t> s = voice.takeSamples();
    QVERIFY2(seconds(s, voice.sampleRate()) > minSeconds, qPrintable(QString::number(seconds(s, voice.sampleRate()))));
    QVERIFY(rms(s) > 300);
}

void TestEspeakSamples::silentTextTouchesNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("indent") << QStringLiteral("    ");
    QTest::newRow("line break") << QStringLiteral("\r\n");
    QTest::newRow("punctuation") << QStringLiteral("。，！？");
}

void TestEspeakSamples::silentTextTouchesNothing()
{
    QFETCH(QString, text);
    EspeakVoice voice(samples());
    QVERIFY(voice.speak(text));
    QVERIFY(voice.takeSamples().empty());
}

void TestEspeakSamples::oddTextIsSpokenOrSkipped()
{
    EspeakVoice voice(samples());
    const QString odd =
        QStringLiteral("前") + QChar(0) + QChar(0xD800) + QStringLiteral("后<b>&amp;[[a]]") + QChar(0xFFFF);
    QVERIFY(voice.speak(odd));
    QVERIFY(!voice.takeSamples().empty());
}

void TestEspeakSamples::stopEndsALongReading()
{
    const QString chapter = QStringLiteral("他走进屋里，看见桌上放着一封信。").repeated(200);
    EspeakVoice whole(samples());
    QVERIFY(whole.speak(chapter.left(16 * 20)));
    const size_t twentySentences = whole.takeSamples().size();

    EspeakVoice voice(samples());
    voice.requestStop();
    QVERIFY(voice.speak(chapter));
    QVERIFY(voice.takeSamples().empty());

    voice.clearStop();
    bool ok = false;
    std::thread reader([&] { ok = voice.speak(chapter); });
    QTest::qWait(5);
    voice.requestStop();
    reader.join();
    QVERIFY(ok);
    // Two hundred sentences would take many times this; the stop came within a piece.
    QVERIFY(voice.takeSamples().size() < 10 * twentySentences);
}

void TestEspeakSamples::secondVoiceSharesTheEngine()
{
    EspeakVoice first(samples());
    EspeakVoice second(samples());
    QVERIFY(second.isReady());
    QVERIFY(second.speak(QStringLiteral("你好")));
    QVERIFY(!second.takeSamples().empty());
    // The engine cannot be started again for the sound device in the same process.
    EspeakVoice device;
    QVERIFY(!device.isReady());
    QVERIFY(!device.speak(QStringLiteral("你好")));
    QVERIFY(!device.errorString().isEmpty());
}

QTEST_APPLESS_MAIN(TestEspeakSamples)
#include "test_espeak_samples.moc"
