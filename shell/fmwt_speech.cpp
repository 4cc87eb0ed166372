#include "shell/fmwt.h"

#include "shell/fmwt_parts.h"
#include "speech/espeakvoice.h"
#include "speech/readaloud.h"

// Read aloud: the whole text, the selection, and read-along in the change steps of Text1. The voice
// is espeak-ng on the sound device, made on the first request.
void Fmwt::setupSpeech()
{
    auto* readAloud = new ReadAloud(m_textBox, m_prompts, [] { return std::make_unique<EspeakVoice>(); },
                                    action(QStringLiteral("mSpek")), this);
    m_parts->readAloud = readAloud;

    setCommand(QStringLiteral("mRead"), [readAloud] { readAloud->readAll(); });
    setCommand(QStringLiteral("mSel"), [readAloud] { readAloud->readSelection(); });
    setCommand(QStringLiteral("Load.SpeakFrom"), [readAloud] { readAloud->setSpeakFrom(1); });
    setCommand(QStringLiteral("Change.ResetSpeakFrom"), [readAloud] { readAloud->resetIfCaretAtStart(); });
    setCommand(QStringLiteral("Change.ReadAlong"), [readAloud] { readAloud->readAlongStep(); });
}
