#pragma once
// The program's command line: files to open, or --help / --version, which are answered on the
// terminal without a window (and without a display).
#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action {
        Run,     // open the window, then the files
        Help,    // print the usage and end
        Version, // print the version and end
        Wrong,   // an option the program does not know: say so and end
    };
    Action action = Action::Run;
    QStringList files; // absolute paths in the order given
    QString wrong;     // the option not understood
};

// args without the program's own name; relative file names are taken from workingDir. "--" ends
// the options, so a file may start with "-".
CommandLine parseCommandLine(const QStringList& args, const QString& workingDir);
// True when argv asks only for words on the terminal: checked before any window system is touched.
bool asksForText(int argc, char** argv);
// The program's version, as the build gives it.
QString programVersion();
// What --help and --version print.
QString usageText();
QString versionText();
// Prints what the action asks for (usage to stdout, a wrong option to stderr); the exit code.
int answerOnTerminal(const CommandLine& line);
