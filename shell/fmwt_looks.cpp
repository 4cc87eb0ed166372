#include "shell/fmwt.h"

#include "settings/looks.h"
#include "shell/fmwt_controllers.h"

// The view menu's font and colour choices; the window's load applies the stored ones.
void Fmwt::wireLooks()
{
    setCommand(Command::EditorFont, [this] { m_controllers->looks->ChooseEditorFont(); });
    setCommand(Command::EditorBackColor, [this] { m_controllers->looks->ChooseEditorBackColor(); });
}
