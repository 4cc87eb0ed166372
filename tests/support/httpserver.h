#pragma once
// A small real HTTP server on 127.0.0.1 for tests, on a free port, answering each path from a script:
// status line, headers, the body in pieces with delays, then finish, close early or stall.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

class HttpServer : public QObject {
    Q_OBJECT
public:
    struct Piece {
        QByteArray data;
        int delayMs = 0; // wait before sending this piece
    };
    enum class End {
        Complete,   // all pieces sent, then the connection is closed
        CloseEarly, // same, for a body shorter than its declared length
        Stall,      // after the pieces nothing more is sent and the connection stays open
    };
    struct Reply {
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        bool autoLength = true; // adds "Content-Length" of all pieces together
        bool sendHead = true;   // false: not even a status line (with End::Stall or End::CloseEarly)
        int headDelayMs = 0;    // wait before the status line
        QList<Piece> pieces;
        End end = End::Complete;
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray header(const QByteArray& name) const; // "" when absent
    };

    // 200 with body split into pieces of the given sizes (the rest in a last piece), delayMs apart.
    static Reply ok(const QByteArray& body, const QList<int>& pieceSizes = {}, int delayMs = 0);
    static Reply status(int code, const QByteArray& reason, const QByteArray& body = QByteArray());
    // Reads the request and never answers.
    static Reply silent();

    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    // Starts listening on 127.0.0.1 on a free port.
    bool listen();
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by path.
    QUrl url(const QString& path = QString()) const;
    QString site() const;
    // Unknown paths get 404 "Not Found".
    void route(const QByteArray& path, const Reply& reply);
    // Stops listening and drops open connections: later connections to the port are refused.
    void refuse();

    QList<Request> requests;
    int connections = 0;

signals:
    void requestReceived();

private:
    void onNewConnection();
    void onReadable(QTcpSocket* socket);
    void sendStep(QTcpSocket* socket, Reply reply, int next);

    QTcpServer m_server;
    quint16 m_port = 0;
    QHash<QByteArray, Reply> m_routes;
    QHash<QTcpSocket*, QByteArray> m_pending;
};
