/*
 * Serves set replies to local HTTP clients, one request per connection. onNewConnection wires each
 * socket. onReadable buffers the socket's bytes in m_pending until the blank line that ends the
 * head, records the Request, emits requestReceived and picks the route by exact path, falling back
 * to a 404. sendStep then plays the Reply by timer: the head after headDelayMs, each piece after
 * its own delay, and finally a disconnect or, for End::Stall, nothing.
 */
#include "httpserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

QByteArray HttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return QByteArray();
}

// Example: a 10-byte body with sizes {3,4} and a 50 ms delay gives pieces of 3 bytes at 0 ms, 4 at
// 50 and the last 3 at 50.
HttpServer::Reply HttpServer::ok(const QByteArray& body, const QList<int>& pieceSizes, int delayMs)
{
    Reply r;
    qsizetype at = 0;
    for (const int size : pieceSizes) {
        r.pieces.append({body.mid(at, size), r.pieces.isEmpty() ? 0 : delayMs});
        at += size;
    }
    // Also gives an empty size list or an empty body exactly one piece, which is sent without
    // delay.
    if (at < body.size() || r.pieces.isEmpty()) r.pieces.append({body.mid(at), r.pieces.isEmpty() ? 0 : delayMs});
    return r;
}

HttpServer::Reply HttpServer::status(int code, const QByteArray& reason, const QByteArray& body)
{
    Reply r;
    r.status = code;
    r.reason = reason;
    r.pieces.append({body, 0});
    return r;
}

// No head, no body and no close: the client waits until it gives up.
HttpServer::Reply HttpServer::silent()
{
    Reply r;
    r.sendHead = false;
    r.end = End::Stall;
    return r;
}

HttpServer::HttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer()
{
    // The sockets die with m_server, after the members their handlers use: cut them loose first.
    for (QTcpSocket* s : m_server.findChildren<QTcpSocket*>()) {
        // Dropping the connections first keeps the disconnected handler from touching m_pending
        // while the server is torn down.
        s->disconnect(this);
        s->abort();
    }
    m_server.close();
}

bool HttpServer::listen()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0)) return false;
    m_port = m_server.serverPort();
    return true;
}

QUrl HttpServer::url(const QString& path) const { return QUrl(site() + path); }

QString HttpServer::site() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void HttpServer::route(const QByteArray& path, const Reply& reply) { m_routes.insert(path, reply); }

// Stops accepting and drops open connections, so later connects fail.
void HttpServer::refuse()
{
    m_server.close();
    for (QTcpSocket* s : m_server.findChildren<QTcpSocket*>()) s->abort();
}

void HttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++connections;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Drops any half-read head, so a socket that is gone leaves no buffer behind.
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpServer::onReadable(QTcpSocket* socket)
{
    // The "answered" property marks a socket whose single request was already taken.
    if (!m_pending.contains(socket) && socket->property("answered").toBool()) {
        socket->readAll(); // one request per connection; ignore anything after it
        return;
    }
    QByteArray& buffer = m_pending[socket];
    buffer += socket->readAll();
    // Only the head is parsed; whatever follows the blank line is never read as a body.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    m_pending.remove(socket);
    socket->setProperty("answered", true);

    Request request;
    // Missing parts of the request line come out empty; the path keeps any query string, and
    // routes must match it exactly.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    requests.append(request);
    emit requestReceived();

    Reply reply = m_routes.value(request.path, status(404, "Not Found", "<h1>404</h1>"));
    // The socket is the timer's context, so no step runs once the socket is deleted; the reply
    // travels by value in each lambda.
    QTimer::singleShot(reply.headDelayMs, socket, [this, socket, reply] { sendStep(socket, reply, -1); });
}

// Step -1 sends the head; steps 0.. send the pieces; past the last piece comes the end.
void HttpServer::sendStep(QTcpSocket* socket, Reply reply, int next)
{
    // Ends the sequence quietly once the client has gone.
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    if (next == -1 && reply.sendHead) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
        qsizetype length = 0;
        for (const Piece& p : reply.pieces) length += p.data.size();
        // The length counts every piece, even those a stalling reply never gets to send.
        if (reply.autoLength) head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        for (const auto& [key, value] : reply.headers) head += key + ": " + value + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        socket->flush();
    }
    // Without a head the body is skipped as well, going straight to the end handling.
    if (next == -1 && !reply.sendHead) next = int(reply.pieces.size()); // nothing of the body either
    else if (next == -1) next = 0;
    else {
        socket->write(reply.pieces[next].data);
        socket->flush();
        ++next;
    }
    if (next < reply.pieces.size()) {
        QTimer::singleShot(reply.pieces[next].delayMs, socket,
                           [this, socket, reply, next] { sendStep(socket, reply, next); });
        return;
    }
    // A stalled reply leaves the connection open for the client to time out on.
    if (reply.end == End::Stall) return;
    socket->disconnectFromHost();
}
