/*
 * Speaks text through the espeak-ng library, either on the sound device or into a buffer of 16-bit
 * samples. One process-wide Engine, guarded by its mutex, is started by the first EspeakVoice with
 * that voice's output, data path and device. Each speak splits the text into chunks, picks the
 * Mandarin or English voice per chunk and synthesizes it synchronously under the mutex. In Samples
 * mode a callback appends the produced samples to the voice's buffer, which takeSamples hands out
 * and empties; a set stop flag ends the work from the callback or between chunks.
 */
#include "speech/espeakvoice.h"

#include "speech/speechtext.h"

#include <espeak-ng/espeak_ng.h>

#include <mutex>

namespace {

constexpr char kMandarin[] = "cmn-latn-pinyin";
constexpr char kEnglish[] = "en";

// The library keeps its state in globals: one engine per process, one synthesis at a time.
struct Engine {
    std::mutex mutex;
    bool started = false;
    espeak_ng_STATUS status = ENS_NOT_INITIALIZED;
    EspeakVoice::Output output = EspeakVoice::Output::SoundDevice;
    QByteArray device; // the library keeps pointing at it
    QByteArray voice;  // the voice currently set
    int rate = 0;
    // Only while a synthesis for samples runs, under the mutex.
    std::vector<int16_t>* sink = nullptr;
    const std::atomic<bool>* stop = nullptr;
};

Engine& engine()
{
    static Engine e;
    return e;
}

// Called from inside espeak_ng_Synthesize on the synthesizing thread, with the mutex held.
int collectSamples(short* wav, int count, espeak_EVENT*)
{
    Engine& e = engine();
    // Samples are appended, so every chunk of one speak lands in the same buffer until takeSamples
    // empties it.
    if (wav && count > 0 && e.sink) e.sink->insert(e.sink->end(), wav, wav + count);
    // A nonzero return makes the library abort the synthesis, and sayChunk passes that status on.
    return e.stop && e.stop->load() ? 1 : 0;
}

espeak_ng_STATUS startEngine(const EspeakVoice::Options& options)
{
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    // Only the first call starts the library, even if that start failed; later voices get its
    // status, or ENS_NOT_SUPPORTED when they ask for a different output.
    if (e.started) return e.output == options.output ? e.status : ENS_NOT_SUPPORTED;
    e.started = true;
    e.output = options.output;
    e.device = options.device;

    espeak_ng_InitializePath(options.dataPath.isEmpty() ? nullptr : options.dataPath.constData());
    espeak_ng_ERROR_CONTEXT context = nullptr;
    e.status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    if (e.status != ENS_OK) return e.status;

    // Synchronous mode makes espeak_ng_Synthesize return only once the chunk is done, so sink and
    // stop can be cleared right after it.
    const auto mode = options.output == EspeakVoice::Output::Samples
                          ? ENOUTPUT_MODE_SYNCHRONOUS
                          : espeak_ng_OUTPUT_MODE(ENOUTPUT_MODE_SYNCHRONOUS | ENOUTPUT_MODE_SPEAK_AUDIO);
    e.status = espeak_ng_InitializeOutput(mode, 0, e.device.isEmpty() ? nullptr : e.device.constData());
    if (e.status != ENS_OK) return e.status;
    if (options.output == EspeakVoice::Output::Samples) espeak_SetSynthCallback(collectSamples);
    e.rate = espeak_ng_GetSampleRate();

    e.status = espeak_ng_SetVoiceByName(kMandarin);
    if (e.status == ENS_OK) e.voice = kMandarin;
    return e.status;
}

espeak_ng_STATUS selectVoice(Engine& e, const char* name)
{
    // Skips reloading when consecutive chunks use the same voice.
    if (e.voice == name) return ENS_OK;
    const espeak_ng_STATUS st = espeak_ng_SetVoiceByName(name);
    if (st == ENS_OK) e.voice = name;
    return st;
}

espeak_ng_STATUS sayChunk(const SpeechChunk& chunk, std::vector<int16_t>* sink, const std::atomic<bool>* stop)
{
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    // Without the English voice, Latin words are still better read than skipped.
    if (!chunk.latin || selectVoice(e, kEnglish) != ENS_OK) {
        const espeak_ng_STATUS st = selectVoice(e, kMandarin);
        if (st != ENS_OK) return st;
    }
    e.sink = sink;
    e.stop = stop;
    const QByteArray utf8 = chunk.text.toUtf8();
    const unsigned flags = espeakCHARS_UTF8 | (chunk.clauseEnd ? espeakENDPAUSE : 0);
    // The size counts the terminating NUL of the UTF-8 text.
    const espeak_ng_STATUS st =
        espeak_ng_Synthesize(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, flags, nullptr, nullptr);
    e.sink = nullptr;
    e.stop = nullptr;
    return st;
}

QString describe(espeak_ng_STATUS status)
{
    switch (status) {
    case ENS_AUDIO_ERROR: return QStringLiteral("没有找到可以发声的声音设备");
    case ENS_VOICE_NOT_FOUND: return QStringLiteral("语音数据里没有普通话语音");
    case ENS_NOT_SUPPORTED: return QStringLiteral("语音引擎已按另一种输出方式启动");
    default: break;
    }
    char buffer[256] = {};
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return QStringLiteral("语音引擎出错（%1）").arg(QString::fromLocal8Bit(buffer));
}

} // namespace

EspeakVoice::EspeakVoice() : EspeakVoice(Options{}) {}

EspeakVoice::EspeakVoice(const Options& options) : m_options(options) { m_startStatus = startEngine(options); }

bool EspeakVoice::isReady() const { return m_startStatus == ENS_OK; }

int EspeakVoice::sampleRate() const { return isReady() ? engine().rate : 0; }

std::vector<int16_t> EspeakVoice::takeSamples() { return std::exchange(m_samples, {}); }

bool EspeakVoice::speak(const QString& text)
{
    const auto started = espeak_ng_STATUS(m_startStatus);
    if (started != ENS_OK) {
        // A missing data folder shows up as a plain file error.
        setErrorString((started & ENS_GROUP_MASK) == ENS_GROUP_ERRNO
                           ? QStringLiteral("找不到语音数据（espeak-ng-data）")
                           : describe(started));
        return false;
    }
    // With no sink the callback is not installed anyway; the sound goes straight to the device.
    std::vector<int16_t>* sink = m_options.output == Output::Samples ? &m_samples : nullptr;
    for (const SpeechChunk& chunk : splitForSpeech(text)) {
        if (stopRequested()) break;
        const espeak_ng_STATUS st = sayChunk(chunk, sink, &stopFlag());
        // A stopped chunk is not an error: speak still returns true.
        if (st == ENS_SPEECH_STOPPED) break;
        if (st != ENS_OK) {
            setErrorString(describe(st));
            return false;
        }
    }
    return true;
}
