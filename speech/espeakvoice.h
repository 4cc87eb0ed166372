#pragma once
// The program's voice: espeak-ng called as a library. Chinese is read with the Mandarin voice that
// takes Latin letters as pinyin ("cmn-latn-pinyin"; plain "cmn" mangles Debian's dictionary), and
// runs of Latin words with the English voice. The engine is started once per process, either for
// the sound device or for handing back the samples it makes; starting it again in the same process
// hangs or crashes the library, so a second voice shares the first one's engine.
#include "speech/voice.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

class EspeakVoice : public Voice {
public:
    enum class Output { SoundDevice, Samples };
    struct Options {
        Output output = Output::SoundDevice;
        QByteArray device;   // sound device name; empty for the system's default
        QByteArray dataPath; // folder holding espeak-ng-data; empty for the system's own
    };

    EspeakVoice();
    explicit EspeakVoice(const Options& options);

    bool speak(const QString& text) override;

    // The engine started in this voice's output and found its Mandarin voice.
    bool isReady() const;
    int sampleRate() const;
    // Output::Samples: the samples made since the last call.
    std::vector<int16_t> takeSamples();

private:
    Options m_options;
    int m_startStatus = 0;
    std::vector<int16_t> m_samples;
};
