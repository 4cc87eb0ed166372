#include "shell/fmwt.h"
#include "shell/startup.h"
#include "toolkit/prompts.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    prepareApplication(app);
    QtPrompts prompts;
    Fmwt window(AppFolder::ofExecutable(), prompts);
    QObject::connect(&window, &Fmwt::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.startProgram();
    return app.exec();
}
