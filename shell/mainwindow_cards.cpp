/*
 * Docks the setting-card panel on the right and starts it hidden, then ties its menu action, the
 * card commands, and the manuscript and tree events to the card controller. A card's chosen
 * chapter opens through showPlace at its start, and card notices show in the status bar.
 */
#include "shell/mainwindow.h"

#include "cards/cardpanel.h"
#include "cards/settingcards.h"
#include "editor/manuscript.h"
#include "shell/mainwindow_controllers.h"
#include "works/treecommands.h"

#include <QAction>
#include <QStatusBar>

// Setting cards: the card panel, new cards, names in the text, and the offer after a card's
// rename; the logic lives in cards/.
void MainWindow::wireCards()
{
    Controllers& c = *m_controllers;
    SettingCards* cards = c.cards;
    CardPanel* panel = cards->panel();
    addDockWidget(Qt::RightDockWidgetArea, panel);
    panel->hide();
    QAction* panelAction = action(QStringLiteral("mCardPanel"));
    // The check mark follows the panel however it is shown or hidden, so the CardPanel command can
    // read the action's mark as the wanted visibility.
    connect(panel, &QDockWidget::visibilityChanged, panelAction,
            [panel, panelAction] { panelAction->setChecked(panel->isVisible()); });
    setCommand(Command::CardPanel, [panel, panelAction] { panel->setVisible(panelAction->isChecked()); });
    setCommand(Command::CardMarks, [cards] { cards->refreshMarks(); });
    setCommand(Command::NewCard, [cards] { cards->newCard(); });

    connect(c.manuscript, &Manuscript::chapterLoaded, cards, &SettingCards::chapterLoaded);
    connect(c.manuscript, &Manuscript::chapterMoved, cards, &SettingCards::chapterMoved);
    connect(c.treeCommands, &TreeCommands::entryRenamed, cards, &SettingCards::entryRenamed);
    connect(cards, &SettingCards::chapterChosen, this, [this](const QString& path) { showPlace(path, 0, 0, 0); });
    // 10000 ms: each notice stays ten seconds unless a newer message replaces it.
    connect(cards, &SettingCards::notice, this, [this](const QString& text) { statusBar()->showMessage(text, 10000); });
}
