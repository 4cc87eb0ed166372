#include "shell/startup.h"

#include "shell/endsignals.h"
#include "shell/handover.h"
#include "shell/instancelock.h"
#include "shell/mainwindow.h"
#include "stats/countcache.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>
#include <QTranslator>

#include <cstdlib>

void installFontSubstitutions()
{
    // Without these, a missing 宋体 falls back to whatever the locale picks, often a sans face.
    for (const char* name : {"宋体", "SimSun", "新宋体", "NSimSun"})
        QFont::insertSubstitutions(QString::fromUtf8(name), songFaces());
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

void prepareApplication(QApplication& app)
{
    app.setApplicationName(QStringLiteral("qinghe"));
    installFontSubstitutions();
    // Qt's own buttons and dialogs speak Chinese whatever the system locale is.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* file : {"qtbase_zh_CN", "qt_zh_CN"}) {
        auto* t = new QTranslator(&app);
        if (t->load(QString::fromLatin1(file), dir)) app.installTranslator(t);
        else delete t;
    }
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

QString alreadyRunningMessage()
{
    return QStringLiteral("青禾写作已经在运行。\r\n同一个程序文件夹只能打开一个青禾写作，以免两边保存时互相覆盖。");
}

namespace {
// The window whose pending text is saved should the process end through exit() while it is up: Qt
// ends so when the display connection is lost. Never destroyed, as exit() may still look at it.
QPointer<MainWindow>& windowAtExit()
{
    static auto* window = new QPointer<MainWindow>;
    return *window;
}

void flushAtExit()
{
    if (MainWindow* window = windowAtExit()) window->flushAtExit();
}
} // namespace

void endOnRequest(QApplication& app, MainWindow& window)
{
    windowAtExit() = &window;
    // Registered once the event loop runs: what was set up before is still there when exit() calls
    // it, while a normal end finds the window gone.
    QTimer::singleShot(0, &window, [] {
        static const bool registered = std::atexit(flushAtExit) == 0;
        Q_UNUSED(registered);
    });
    if (EndSignals* ending = EndSignals::instance()) {
        QObject::connect(ending, &EndSignals::received, &window, [&app, &window] {
            window.flushWithoutAsking();
            app.exit(0);
        });
    }
    // The session is ending: the desktop waits for this before it ends the program.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.flushWithoutAsking(); });
}

QString otherHostQuestion(const QString& host, const QDateTime& when, const QString& lockPath)
{
    return QStringLiteral("程序文件夹里有一个锁文件（%1），是电脑“%2”上的青禾写作在 %3 留下的。\r\n"
                          "那台电脑上的青禾写作现在真的还在使用这个文件夹吗？\r\n\r\n"
                          "选“是”：本程序退出，不读写任何文件。\r\n"
                          "选“否”（例如那边已经关闭或崩溃过）：本程序接管这个锁并打开。")
        .arg(lockPath, host,
             when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("未知时间"));
}

int runProgram(QApplication& app, const AppFolder& folder, Prompts& prompts, const QStringList& files)
{
    // From here on an ending signal ends the program with status 0 wherever the start is: a box it
    // arrives under closes, and what follows sees the latch instead of opening more.
    if (EndSignals* ending = EndSignals::instance())
        QObject::connect(ending, &EndSignals::received, &app, [&app] { app.exit(0); });
    // Taken before any window: the second copy must not read or save anything. A folder where no
    // lock can be made (read-only, full) cannot be saved into either, so the program still opens.
    InstanceLock lock(folder);
    InstanceLock::State state = lock.acquire();
    if (state == InstanceLock::State::OtherHost) {
        const bool runsThere = prompts.ask(nullptr, otherHostQuestion(lock.holderHost(), lock.lockedAt(), lock.path()));
        // A box closed by the signal answers nothing: the other computer's lock stays.
        if (EndSignals::caught()) return 0;
        if (runsThere) return 1;
        state = lock.takeOver();
    }
    // The copy that runs here opens the files and comes forward; this one has nothing more to do.
    if (state == InstanceLock::State::HeldElsewhere && Handover::handTo(folder, files)) return 0;
    if (state == InstanceLock::State::HeldElsewhere || state == InstanceLock::State::OtherHost) {
        prompts.message(nullptr, alreadyRunningMessage(), MsgIcon::Information);
        return EndSignals::caught() ? 0 : 1;
    }
    // The statistics' count cache is read while the window is built and the shelf scanned.
    CacheRead::startEarly(folder.path(QStringLiteral("stats.db")));
    MainWindow window(folder, prompts);
    QObject::connect(&window, &MainWindow::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    endOnRequest(app, window);
    // Only the copy holding the lock listens: a folder without one has no copy to hand over to.
    Handover handover(folder);
    if (lock.isHeld() && handover.listen())
        QObject::connect(&handover, &Handover::arrived, &window, &MainWindow::openFiles);
    window.openFiles(files);
    window.startProgram();
    // The start may have run loops of its own (the load, a box over it) that the signal ended; the
    // main loop would not know, so it is not entered.
    if (EndSignals::caught()) {
        window.flushWithoutAsking();
        return 0;
    }
    return app.exec();
}
