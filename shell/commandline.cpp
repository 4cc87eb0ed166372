/*
 * Turns the raw arguments into an action plus absolute file paths, and answers help, version or an
 * unknown option on the terminal with an exit code. asksForText scans argv directly for the same
 * help and version spellings, stopping at "--", so the caller can decide before the window system
 * is started.
 */
#include "shell/commandline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

CommandLine parseCommandLine(const QStringList& args, const QString& workingDir)
{
    CommandLine line;
    // Cleared by the first "--"; after that every argument, even "--help" or "-x", counts as a
    // file.
    bool options = true;
    for (const QString& arg : args) {
        if (options && arg == QLatin1String("--")) {
            options = false;
        } else if (options && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            // Help or version wins at once: files listed earlier are dropped and later arguments
            // are not read, so "a.txt --version" gives Version with no files.
            return CommandLine{CommandLine::Action::Help, {}, {}};
        } else if (options && arg == QLatin1String("--version")) {
            return CommandLine{CommandLine::Action::Version, {}, {}};
        } else if (options && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            return CommandLine{CommandLine::Action::Wrong, {}, arg};
        } else if (!arg.isEmpty()) {
            line.files.append(QDir::cleanPath(QDir(workingDir).absoluteFilePath(arg)));
        }
    }
    return line;
}

bool asksForText(int argc, char** argv)
{
    // Starts at 1 to skip the program's name; unlike parseCommandLine, an unknown option does not
    // stop this scan.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0
            || std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

QString usageText()
{
    return QStringLiteral("用法：qinghe [文件...]\n"
                          "      qinghe --help | --version\n"
                          "\n"
                          "青禾写作，长篇小说写作辅助软件。\n"
                          "给出的文件像“文件 → 打开”一样打开；青禾写作已经在运行时，文件交给正在运行的窗口。\n"
                          "程序和作品都在程序所在的文件夹里。\n"
                          "\n"
                          "  -h, --help     显示这段说明后退出\n"
                          "      --version  显示版本后退出\n");
}

QString programVersion() { return QStringLiteral(QH_VERSION); }

QString versionText() { return QStringLiteral("青禾写作 (qinghe) %1\n").arg(programVersion()); }

int answerOnTerminal(const CommandLine& line)
{
    switch (line.action) {
    // Output goes out in the locale's 8-bit encoding.
    case CommandLine::Action::Help: std::fputs(usageText().toLocal8Bit().constData(), stdout); return 0;
    case CommandLine::Action::Version: std::fputs(versionText().toLocal8Bit().constData(), stdout); return 0;
    case CommandLine::Action::Wrong:
        std::fputs(QStringLiteral("qinghe：不认识的选项“%1”\n").arg(line.wrong).toLocal8Bit().constData(), stderr);
        std::fputs(usageText().toLocal8Bit().constData(), stderr);
        // Exit code 2 for an unknown option, against 0 for help and version.
        return 2;
    case CommandLine::Action::Run: break;
    }
    // Run prints nothing and reports success.
    return 0;
}
