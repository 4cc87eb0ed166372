#include "shell/fmwt.h"

#include "phrases/phraselibrary.h"
#include "shell/fmwt_parts.h"

// Quick writing: the auto-writing items of mWrit and the phrase editor window; the logic lives in
// phrases/. The splash window creates the table and loads the library at start-up.
void Fmwt::setupPhrases()
{
    auto* library = new PhraseLibrary(
        m_folder, m_prompts, menu(QStringLiteral("mWrit")),
        // An ordinary change of the manuscript: its change steps follow.
        [this](const QString& text) { m_textBox.setSelText(text); }, this, this);
    m_parts->phrases = library;
    setCommand(QStringLiteral("nEdit"), [library] { library->execEditor(); });
}
