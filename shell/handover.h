#pragma once
// A second start on an application folder whose program already runs hands its files to the
// running copy, which opens them and comes to the front; the second copy then ends without a
// window. The two meet at a local socket of the folder's own in the user's private runtime folder.
#include "toolkit/appfolder.h"

#include <QObject>
#include <QStringList>

class QLocalServer;

class Handover : public QObject {
    Q_OBJECT
public:
    explicit Handover(const AppFolder& folder, QObject* parent = nullptr);
    ~Handover() override;

    // The running copy: starts listening. False when the socket cannot be made; starts then still
    // work, a second one only says the program runs.
    bool listen();
    // The second copy: true once the running copy took the files (none only brings it forward).
    static bool handTo(const AppFolder& folder, const QStringList& files, int timeoutMs = 5000);
    // Where the two meet for folder.
    static QString socketName(const AppFolder& folder);

signals:
    void arrived(const QStringList& files);

private:
    void take();

    QString m_name;
    QLocalServer* m_server = nullptr;
};
