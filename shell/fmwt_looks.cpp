#include "shell/fmwt.h"

#include "settings/looks.h"
#include "shell/fmwt_controllers.h"

// The view menu's font and colour choices; the window's load applies the stored ones.
void Fmwt::wireLooks()
{
    // A page look drawn over the editor is taken off while its own font or colour is chosen.
    setCommand(Command::EditorFont, [this] { withOwnLook([this] { m_controllers->looks->ChooseEditorFont(); }); });
    setCommand(Command::EditorBackColor,
               [this] { withOwnLook([this] { m_controllers->looks->ChooseEditorBackColor(); }); });
}
