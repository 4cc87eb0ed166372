#include "shell/mainwindow.h"

#include "phrases/phraselibrary.h"
#include "shell/mainwindow_controllers.h"

// Quick writing: the auto-writing items of mWrit and the phrase editor window; the logic lives in
// phrases/. The splash window creates the table and loads the library at start-up.
void MainWindow::wirePhrases()
{
    PhraseLibrary* library = m_controllers->phrases;
    setCommand(Command::PhraseEditor, [library] { library->execEditor(); });
}
