#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the user-interface thread. The handler only
// writes the signal's number into a pipe, which a socket notifier reads, so nothing but a write()
// runs inside the handler. A second such signal before the first was handled ends the program the
// default way, in case the flush hangs.
#include <QObject>

class QSocketNotifier;

class EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    // False when the pipe or the handlers could not be set up.
    bool installed() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();
    QSocketNotifier* m_notifier = nullptr;
};
