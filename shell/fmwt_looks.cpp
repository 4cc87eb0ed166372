#include "shell/fmwt.h"

#include "settings/looks.h"
#include "shell/fmwt_controllers.h"

// The view menu's font and colour choices, and the stored ones applied at start.
void Fmwt::wireLooks()
{
    setCommand(QStringLiteral("mFont"), [this] { m_controllers->looks->ChooseEditorFont(); });
    setCommand(QStringLiteral("mBack"), [this] { m_controllers->looks->ChooseEditorBackColor(); });
    setCommand(QStringLiteral("Load.Looks"), [this] { m_controllers->looks->applyStored(); });
}
