#include "shell/fmwt.h"

#include "book/exportcommand.h"
#include "shell/fmwt_controllers.h"

#include <QStatusBar>

// Whole-book work from the 文件 menu and the tree popup; the logic lives in book/.
void Fmwt::wireBook()
{
    ExportCommand* exporter = m_controllers->exporter;
    setCommand(QStringLiteral("mExport"), [exporter] { exporter->exportSelection(); });
    connect(exporter, &ExportCommand::notice, this,
            [this](const QString& text) { statusBar()->showMessage(text, 10000); });
}
