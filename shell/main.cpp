#include "shell/startup.h"
#include "toolkit/appfolder.h"
#include "toolkit/prompts.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    prepareApplication(app);
    QtPrompts prompts;
    return runProgram(app, AppFolder::ofExecutable(), prompts);
}
