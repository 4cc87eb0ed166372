#include "shell/fmwt.h"

#include "shell/fmwt_controllers.h"
#include "speech/espeakvoice.h"
#include "speech/readaloud.h"

// Read aloud: the whole text, the selection, and read-along in the change steps of Text1.
void Fmwt::wireSpeech()
{
    ReadAloud* readAloud = m_controllers->readAloud;

    setCommand(Command::ReadAll, [readAloud] { readAloud->readAll(); });
    setCommand(Command::ReadSelection, [readAloud] { readAloud->readSelection(); });
    // The action toggles its own check mark; read-along follows the mark.
    setCommand(Command::ReadAlong, [] {});
}
