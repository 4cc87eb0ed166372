#include "shell/mainwindow.h"

#include "room/writingroom.h"
#include "settings/looks.h"
#include "shell/mainwindow_controllers.h"

// The view menu's font and colour choices; the window's load applies the stored ones.
void MainWindow::wireLooks()
{
    // A page look drawn over the editor is taken off while its own font or colour is chosen.
    WritingRoom* room = m_controllers->room;
    Looks* looks = m_controllers->looks;
    setCommand(Command::EditorFont, [room, looks] { room->withOwnLook([looks] { looks->ChooseEditorFont(); }); });
    setCommand(Command::EditorBackColor,
               [room, looks] { room->withOwnLook([looks] { looks->ChooseEditorBackColor(); }); });
}
