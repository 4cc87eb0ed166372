#pragma once
// Process-wide preparation before any window opens: Chinese dialog texts and font fall-backs.
#include <QStringList>

class AppFolder;
class MainWindow;
class Prompts;
class QApplication;
class QDateTime;
class QString;
void prepareApplication(QApplication& app);
// The program on its folder: a copy started while another runs there hands its files over to that
// one (or, where that copy does not answer, says it runs) and ends without a window; otherwise the
// windows open, then the files, and it runs until the main window closes. The exit code.
int runProgram(QApplication& app, const AppFolder& folder, Prompts& prompts, const QStringList& files = {});
// Ends the program like closing the window when a signal (SIGTERM, SIGINT, SIGHUP) or the session
// manager asks: pending text is flushed without a box, then the event loop stops. An exit() while
// the window is up (Qt's answer to a lost display connection) flushes it the same way.
void endOnRequest(QApplication& app, MainWindow& window);
// What a second copy on the same folder tells the author.
QString alreadyRunningMessage();
// The question when the lock was written on another computer: Yes ends, No takes the lock over.
QString otherHostQuestion(const QString& host, const QDateTime& when, const QString& lockPath);
// Song-style faces to use where "宋体" is asked for and missing.
void installFontSubstitutions();
