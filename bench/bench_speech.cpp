// bench-libs: qh_speech
// Preparing a long chapter for reading aloud, and how much faster than real time the engine makes
// Mandarin speech (it must keep well ahead of the sound device).
#include "speech/espeakvoice.h"
#include "speech/speechtext.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {
QString chapter(int chars)
{
    const QString paragraph =
        QStringLiteral("他推开门，看见桌上放着一封信，信封上写着2013年1月4日。信里说，iPhone 15的价格是5999元，"
                       "比去年贵了12.5%。\r\n    他想了想，把信放回原处，转身走进了雨里。\r\n");
    QString text;
    while (text.size() < chars) text += paragraph;
    return text.left(chars);
}
} // namespace

static void BM_SplitChapter(benchmark::State& state)
{
    const QString text = chapter(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(splitForSpeech(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SplitChapter)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_SynthesizeParagraph(benchmark::State& state)
{
    EspeakVoice voice({EspeakVoice::Output::Samples, {}, {}});
    const QString text = chapter(100);
    double audioSeconds = 0;
    for (auto _ : state) {
        voice.speak(text);
        audioSeconds += double(voice.takeSamples().size()) / voice.sampleRate();
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesizeParagraph)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
