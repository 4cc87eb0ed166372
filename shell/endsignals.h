#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the user-interface thread. The handler only
// latches the request and writes the signal's number into a pipe, which a socket notifier reads, so
// nothing but a write() runs inside the handler. A second such signal before the first was handled
// ends the program the default way, in case the flush hangs.
#include <QObject>

class QSocketNotifier;

class EndSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers once for the process. Safe before the application object exists: a
    // signal from then on is latched and waits in the pipe for the first event loop.
    static void catchNow();
    // True once an ending signal arrived, whether or not an event loop has seen it yet.
    static bool caught();
    // The process's one reader of the pipe, a child of the application, made on first use; null when
    // the pipe or the handlers could not be set up.
    static EndSignals* instance();

signals:
    void received(int signalNumber);

private:
    explicit EndSignals(QObject* parent);
    void readPipe();
    QSocketNotifier* m_notifier = nullptr;
};
