#include "shell/mainwindow.h"

#include "shell/links.h"
#include "shell/mainwindow_controllers.h"
#include "shell/manualwindow.h"
#include "shell/notice.h"

#include <QDateTime>
#include <QTimer>

// The notice window, the help box, the manual and the pages opened in the system's browser.
void MainWindow::wireNotice()
{
    connect(m_timer1, &QTimer::timeout, this,
            [this] { m_controllers->notice->hourlyCheck(QDateTime::currentDateTime()); });
    setCommand(Command::Help, [this] { Links::showHelp(m_prompts, this); });
    setCommand(Command::Manual, [this] { ManualWindow::showFor(this); });
    setCommand(Command::Donate, [this] { Links::openDonation(m_config, m_prompts, this); });
    setCommand(Command::Feedback, [this] { Links::openFeedback(m_config, m_prompts, this); });
}
