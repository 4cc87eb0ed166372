#include "shell/fmwt.h"

#include "settings/looks.h"
#include "shell/fmwt_parts.h"

// The view menu's font and colour choices, and the stored ones applied at start.
void Fmwt::setupLooks()
{
    m_parts->looks = new Looks(m_config, m_prompts, m_text1, this);
    setCommand(QStringLiteral("mFont"), [this] { m_parts->looks->ChooseEditorFont(); });
    setCommand(QStringLiteral("mBack"), [this] { m_parts->looks->ChooseEditorBackColor(); });
    setCommand(QStringLiteral("Load.Looks"), [this] { m_parts->looks->applyStored(); });
}
