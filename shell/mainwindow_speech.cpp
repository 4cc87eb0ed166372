#include "shell/mainwindow.h"

#include "shell/mainwindow_controllers.h"
#include "speech/espeakvoice.h"
#include "speech/readaloud.h"

// Read aloud: the whole text, the selection, and read-along in the change steps of Text1.
void MainWindow::wireSpeech()
{
    ReadAloud* readAloud = m_controllers->readAloud;

    setCommand(Command::ReadAll, [readAloud] { readAloud->readAll(); });
    setCommand(Command::ReadSelection, [readAloud] { readAloud->readSelection(); });
    // The action toggles its own check mark; read-along follows the mark.
    setCommand(Command::ReadAlong, [] {});
}
