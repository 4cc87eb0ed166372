#include "shell/handover.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace {
// What both sides say first, so a stray connection is no list of files.
constexpr quint32 kGreeting = 0x71681001;
// More than any list of files a desktop hands over; a longer message is dropped.
constexpr qint64 kMaxMessage = 1 << 20;
constexpr char kTaken = 'k';
} // namespace

Handover::Handover(const AppFolder& folder, QObject* parent) : QObject(parent), m_name(socketName(folder)) {}

Handover::~Handover() = default;

QString Handover::socketName(const AppFolder& folder)
{
    // One name per folder: two folders' programs run side by side without meeting.
    const QString canonical = QFileInfo(folder.root()).canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash((canonical.isEmpty() ? folder.root() : canonical).toUtf8(),
                                                     QCryptographicHash::Sha256);
    const QString name = QStringLiteral("qinghe-") + QString::fromLatin1(hash.toHex().left(16));
    // The user's own runtime folder where there is one; QLocalServer's default (/tmp) otherwise,
    // where the socket is made for the user alone.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

bool Handover::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that crashed is in the way; the lock says none runs now.
    QLocalServer::removeServer(m_name);
    if (!m_server->listen(m_name)) return false;
    connect(m_server, &QLocalServer::newConnection, this, &Handover::take);
    return true;
}

void Handover::take()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A client that says nothing does not hold a connection for ever.
        QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessage) {
                socket->abort();
                return;
            }
            QDataStream in(socket);
            in.startTransaction();
            quint32 greeting = 0;
            QStringList files;
            in >> greeting >> files;
            if (!in.commitTransaction()) return; // the rest is still on its way
            if (greeting != kGreeting) {
                socket->abort();
                return;
            }
            // Only absolute paths: the second copy made them so.
            QStringList paths;
            for (const QString& f : files)
                if (QDir::isAbsolutePath(f)) paths.append(QDir::cleanPath(f));
            socket->write(&kTaken, 1);
            socket->flush();
            socket->disconnectFromServer();
            emit arrived(paths);
        });
    }
}

bool Handover::handTo(const AppFolder& folder, const QStringList& files, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketName(folder));
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << kGreeting << files;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // Taken is what counts: a copy that hangs or ends now did not open them.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == kTaken;
}
