#include "shell/mainwindow.h"

#include "phrases/phraseinstall.h"
#include "phrases/phraseupdate.h"
#include "shell/loading.h"
#include "shell/mainwindow_controllers.h"
#include "sync/synccontroller.h"

#include <QPlainTextEdit>
#include <QTextDocument>

MainWindow::~MainWindow()
{
    // First: a sync still running must not wait for the window's thread, which now waits for it.
    delete std::exchange(m_controllers->sync, nullptr);
    // An input method commits what it was composing when the focus leaves a text box, which the
    // window's end does after the parts that handle a change are gone: the text boxes and their
    // documents say nothing from now on. Nothing typed now would reach a file anyway.
    for (QPlainTextEdit* edit : findChildren<QPlainTextEdit*>()) {
        edit->blockSignals(true);
        edit->document()->blockSignals(true);
    }
    // The splash is a window of its own that points back at this one: it goes with it.
    delete m_loading;
}

Loading* MainWindow::openLoading(bool atProgramStart)
{
    if (m_loading) return m_loading;
    m_loading = new Loading(m_folder, m_prompts, this, m_controllers->phrases, m_network);
    m_loading->loadStep(atProgramStart);
    return m_loading;
}

void MainWindow::startProgram()
{
    Loading* splash = openLoading(true);
    // On a first run the main window is open already and the splash shows over it.
    if (splash) splash->show();
}

// The about box and the update command both use the splash window.
void MainWindow::wireSplash()
{
    setCommand(Command::About, [this] {
        // While a download shows its progress the window stays as it is: the download goes on.
        if (m_loading && m_loading->HttpRequest() && m_loading->HttpRequest()->isRunning()) {
            m_loading->raise();
            return;
        }
        // Without "late" opening the window starts a download first; the about texts still follow and
        // `Lab` then shows the download's progress.
        Loading* about = openLoading(false);
        about->becomeAboutBox();
        about->setWindowModality(Qt::ApplicationModal);
        // Modal: the main window takes no input until a click on the box closes it.
        about->show();
    });
    setCommand(Command::UpdatePhrases, [this] {
        Loading* window = openLoading(false);
        window->BeginLoad(phraseLibraryUrl(m_config));
        window->show();
    });
}
