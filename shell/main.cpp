#include "shell/commandline.h"
#include "shell/endsignals.h"
#include "shell/startup.h"
#include "toolkit/appfolder.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QDir>

#include <malloc.h>

int main(int argc, char** argv)
{
    // Blocks of a chapter's size are mapped and given back when freed: glibc would otherwise raise
    // its threshold after the first such free and keep every later one in the heap for good.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // --help and --version are answered on the terminal, with no display needed.
    if (asksForText(argc, argv)) {
        QStringList args;
        for (int i = 1; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
        return answerOnTerminal(parseCommandLine(args, QDir::currentPath()));
    }
    // An ending signal during the connection to the display or any box of the start still ends
    // the program the orderly way.
    EndSignals::catchNow();
    QApplication app(argc, argv);
    if (EndSignals* ending = EndSignals::instance())
        QObject::connect(ending, &EndSignals::received, &app, [&app] { app.exit(0); });
    prepareApplication(app);
    // Qt has taken its own options out by now; what is left is files, or a word it does not know.
    const CommandLine line = parseCommandLine(app.arguments().mid(1), QDir::currentPath());
    if (line.action != CommandLine::Action::Run) return answerOnTerminal(line);
    QtPrompts qtPrompts;
    Prompts& prompts = qtPrompts;
    // Everything the program keeps lies beside it: without that folder it neither opens nor writes.
    QString why;
    const std::optional<AppFolder> folder = AppFolder::ofExecutable(&why);
    if (!folder) {
        prompts.message(
            nullptr, QStringLiteral("青禾写作无法使用程序所在的文件夹，没有打开，也没有写入任何文件。\r\n%1").arg(why),
            MsgIcon::Critical);
        return EndSignals::caught() ? 0 : 1;
    }
    return runProgram(app, *folder, prompts, line.files);
}
