#include "shell/fmwt.h"

#include "works/shelftree.h"
#include "works/treeview.h"

#include <QTabBar>

// Shelf tabs and the tree popup's own command; the tree commands proper live in works/.
void Fmwt::setupWorks()
{
    setCommand(QStringLiteral("nEdt"), [this] { m_tv->StartLabelEdit(); });
}
