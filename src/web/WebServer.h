#pragma once

#include "web/HttpHead.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

class LiveHall;
class QTcpServer;
class QThreadPool;
class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

// Where and how the web server listens.
struct WebOptions
{
    static constexpr quint16 kDefaultPort = 8470;
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = kDefaultPort; // 0: any free port (tests)
    // The token's directory (the data directory).
    QString dataDir;
    // TLS when both are given: PEM files.
    QString certificatePath;
    QString keyPath;
    // How long a client has to send its request, and to take the answer (slow readers are cut off).
    int requestMs = 10'000;
    int answerMs = 30'000;
    // The service levels over the journal; empty: they answer that they are not available.
    std::function<QByteArray(const QUrlQuery& query, int* status)> serviceLevels;
    // Every branch's figures from the head office's database (the page /head-office); empty: this
    // program reads no central database, and the page is not there.
    std::function<QByteArray(const QUrlQuery& query, int* status)> headOffice;

    // "ADDR:PORT", "[v6]:PORT", ":PORT" or "PORT"; false for anything else.
    static bool parseListen(const QString& text, QHostAddress* address, quint16* port);
};

// The HTTP and WebSocket server of the hall: the TV page, the dashboard and the read-only API. It
// speaks only what the pages and the API need (GET and HEAD, one request per connection, a WebSocket
// for the live events) and keeps every client bounded: the request's head in a few kilobytes, no body,
// a deadline for each request and each answer, a cap on connections and on what may wait to be sent to
// a client that reads slowly. Whatever a client sends, it gets a 4xx or is closed; nothing it sends
// changes the hall. It runs on its own thread in the program, so no client can slow the hall.
class WebServer : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxHeadBytes = 8 * 1024;
    static constexpr int kMaxHeaders = HttpHead::kMaxHeaders;
    static constexpr int kMaxConnections = 512;
    static constexpr int kMaxLiveClients = 256;
    static constexpr qint64 kMaxQueuedBytes = 1024 * 1024;
    static constexpr size_t kMaxEventsPerAnswer = 1000;
    static constexpr int kPingMs = 20'000;
    static constexpr quint64 kMaxClientFrame = 4096;

    WebServer(LiveHall& hall, WebOptions options, QObject* parent = nullptr);
    ~WebServer() override;

    // Opens the port; false with *error set (a busy port, a missing certificate...).
    bool listen(QString* error);
    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:8470" (https with TLS); a wildcard address shows as the host's name.
    QString baseUrl() const;
    // Whether the dashboard, the events and the service levels want the token: listening beyond loopback.
    bool needsToken() const;

    int connections() const { return m_connections; }
    int liveClients() const { return int(m_live.size()); }

public slots:
    // Listens and logs the outcome; the program's way to start it on the server's thread.
    void start();
    // Sends what the hall published to every live client.
    void push();

signals:
    void started(const QString& baseUrl);
    void failed(const QString& error);

private:
    using Request = HttpHead;
    struct LiveClient
    {
        quint64 last = 0;
        bool withPrivate = false;
        QByteArray lastSnapshot;
        qint64 lastPongMs = 0;
        bool dropped = false;
    };

    void onNewConnection();
    void onReadable(QTcpSocket* socket);
    void route(QTcpSocket* socket, const Request& request);
    void answer(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
                bool head = false, bool api = true, const QList<QByteArray>& extra = {});
    void answerError(QTcpSocket* socket, int status, const QString& error,
                     const QList<QByteArray>& extra = {});
    bool tokenAccepted(const Request& request, bool* given) const;
    QByteArray currentToken() const;
    void onLiveConnection();
    void sendTo(QWebSocket* socket, LiveClient& client, bool atStart, bool resync);
    void sendText(QWebSocket* socket, const QByteArray& text);
    void ping();

    LiveHall& m_hall;
    WebOptions m_options;
    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QWebSocketServer> m_ws;
    QHash<QWebSocket*, LiveClient> m_live;
    QTimer* m_pingTimer = nullptr;
    int m_connections = 0;
    bool m_tls = false;
    mutable QByteArray m_token;
    mutable QByteArray m_tokenStamp;
    // The head office's questions, one at a time, off this thread: a database that takes seconds to
    // answer must not hold up the hall's pages.
    std::unique_ptr<QThreadPool> m_headOfficeAsks;
};
