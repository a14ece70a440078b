/*
 * Serves the hall over HTTP or HTTPS: a listening server accepts sockets, each gets a deadline,
 * and its request head is peeked and parsed before route() answers once with Connection: close. A
 * request that upgrades at /api/v1/live is handed, still unread, to a QWebSocketServer; its
 * clients are kept in m_live and fed by sendTo() from LiveHall::since() and LiveHall::snapshot().
 * push() walks every live client and ping() drops the silent ones. Head-office asks run on a
 * one-thread pool and come back to this object's thread to be written. The token file is read
 * again whenever its stat stamp changes.
 */
#include "web/WebServer.h"

#include "core/WebToken.h"
#include "platform/Logging.h"
#include "web/HttpHead.h"
#include "web/LiveHall.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sys/stat.h>

// Q_INIT_RESOURCE has to be called outside any namespace, so the pages' resources are registered
// from this global function, called by the constructor.
static void initPages()
{
    Q_INIT_RESOURCE(pages);
}

Q_LOGGING_CATEGORY(lcWeb, "qc.web")

namespace {
// Dynamic property set on a socket once its answer is written: later reads are discarded, the
// deadline aborts instead of answering 408, and the socket closes once its write buffer drains.
const char kAnswered[] = "qcAnswered";

// No script inline, nothing from elsewhere: the pages' own files and the server's own WebSocket.
const QByteArray kSecurityHeaders =
    "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "media-src 'self'; font-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "X-Frame-Options: DENY\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Cross-Origin-Opener-Policy: same-origin\r\n"
    "Cross-Origin-Resource-Policy: same-origin\r\n"
    "Permissions-Policy: camera=(), microphone=(), geolocation=()\r\n";

// Any status not listed gets the reason phrase "Error"; the number on the status line is still the
// one given.
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 426:
        return "Upgrade Required";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Error";
    }
}

// Chosen by suffix only; any other name is sent as application/octet-stream.
QByteArray typeOf(const QString& name)
{
    if (name.endsWith(QLatin1String(".html")))
        return "text/html; charset=utf-8";
    if (name.endsWith(QLatin1String(".js")))
        return "text/javascript; charset=utf-8";
    if (name.endsWith(QLatin1String(".css")))
        return "text/css; charset=utf-8";
    if (name.endsWith(QLatin1String(".wav")))
        return "audio/wav";
    if (name.endsWith(QLatin1String(".svg")))
        return "image/svg+xml";
    return "application/octet-stream";
}

// The "error" key is inserted last, so it replaces an "error" entry already in extra.
QByteArray jsonError(const QString& error, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("error"), error);
    return QJsonDocument(extra).toJson(QJsonDocument::Compact);
}

// The seq a client asked for: digits only, nothing else.
bool parseSeq(const QString& text, quint64* seq)
{
    // Twenty characters is the most a quint64 can have in decimal. A twenty-digit value above the
    // maximum, such as 99999999999999999999, passes this check and the digit loop, then fails in
    // toULongLong.
    if (text.isEmpty() || text.size() > 20)
        return false;
    // isDigit() accepts digits from other scripts, so the unicode() bound keeps only ASCII '0' to
    // '9'.
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    bool ok = false;
    *seq = text.toULongLong(&ok);
    return ok;
}

// Wraps a snapshot for a WebSocket client, lifting its "seq" and "at" to the top next to the whole
// hall object, so a client reads the seq without opening "hall".
QByteArray snapshotMessage(const QByteArray& type, const QByteArray& snapshot)
{
    const QJsonObject hall = QJsonDocument::fromJson(snapshot).object();
    QJsonObject o{{QStringLiteral("type"), QString::fromLatin1(type)},
                  {QStringLiteral("seq"), hall.value(QStringLiteral("seq"))},
                  {QStringLiteral("at"), hall.value(QStringLiteral("at"))},
                  {QStringLiteral("hall"), hall}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
} // namespace

// Examples: "[::1]:8080" gives host "::1" and port 8080; "*:80" gives AnyIPv4; "8080" with no
// colon leaves host empty, so the address stays LocalHost. A bracketed host needs "]:" right after
// it, otherwise the text is refused.
bool WebOptions::parseListen(const QString& text, QHostAddress* address, quint16* port)
{
    QString host;
    QString portText = text;
    // A bracketed host is taken up to "]:", because an IPv6 address holds colons of its own and
    // lastIndexOf would split inside it.
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1String("]:"));
        if (close < 0)
            return false;
        host = text.mid(1, close - 1);
        portText = text.mid(close + 2);
    } else if (const qsizetype colon = text.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        host = text.left(colon);
        portText = text.mid(colon + 1);
    }
    bool ok = false;
    const uint value = portText.toUInt(&ok);
    // Ports above 65535 are refused before the narrowing cast to quint16.
    if (!ok || value > 65535 || portText.isEmpty())
        return false;
    QHostAddress parsed(QHostAddress::LocalHost);
    if (host == QLatin1String("*") || host == QLatin1String("0.0.0.0"))
        parsed = QHostAddress(QHostAddress::AnyIPv4);
    else if (host == QLatin1String("::"))
        parsed = QHostAddress(QHostAddress::Any);
    else if (host == QLatin1String("localhost"))
        parsed = QHostAddress(QHostAddress::LocalHost);
    else if (!host.isEmpty() && !parsed.setAddress(host))
        return false;
    *address = parsed;
    *port = quint16(value);
    return true;
}

WebServer::WebServer(LiveHall& hall, WebOptions options, QObject* parent)
    : QObject(parent), m_hall(hall), m_options(std::move(options))
{
    initPages();
}

// The pool's queued asks are cleared and the running one waited for, because their lambdas capture
// this. Every live WebSocket is then aborted.
WebServer::~WebServer()
{
    if (m_headOfficeAsks) {
        m_headOfficeAsks->clear();
        m_headOfficeAsks->waitForDone();
    }
    for (auto it = m_live.keyBegin(); it != m_live.keyEnd(); ++it)
        (*it)->abort();
}

// A loopback listener asks for no token; tokenAccepted() then lets every request through.
bool WebServer::needsToken() const
{
    return !m_options.address.isLoopback();
}

bool WebServer::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 WebServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

// A wildcard address can't be opened by a browser, so the machine's host name stands in; an IPv6
// address is bracketed so its colons don't read as the port.
QString WebServer::baseUrl() const
{
    QString host;
    if (m_options.address == QHostAddress(QHostAddress::AnyIPv4) ||
        m_options.address == QHostAddress(QHostAddress::Any) ||
        m_options.address == QHostAddress(QHostAddress::AnyIPv6))
        host = QHostInfo::localHostName();
    else if (m_options.address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + m_options.address.toString() + QLatin1Char(']');
    else
        host = m_options.address.toString();
    return QStringLiteral("%1://%2:%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(port());
}

bool WebServer::listen(QString* error)
{
    // TLS only when both a certificate and a key path are set; one alone gives plain HTTP.
    const bool tls = !m_options.certificatePath.isEmpty() && !m_options.keyPath.isEmpty();
    if (tls) {
        QFile certFile(m_options.certificatePath);
        QFile keyFile(m_options.keyPath);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the certificate %1 or its key %2")
                         .arg(m_options.certificatePath, m_options.keyPath);
            return false;
        }
        // Each file is read to at most 1 MiB.
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.read(1024 * 1024), QSsl::Pem);
        const QByteArray keyBytes = keyFile.read(1024 * 1024);
        // The key is tried as RSA, then as EC; if neither reads, listen() fails before any socket
        // opens.
        QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
        if (chain.isEmpty() || key.isNull()) {
            *error = QStringLiteral("the certificate %1 or its key %2 does not read as PEM")
                         .arg(m_options.certificatePath, m_options.keyPath);
            return false;
        }
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificateChain(chain);
        config.setPrivateKey(key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(config);
        // requestMs also bounds the TLS handshake, as it bounds the plain request in
        // onNewConnection().
        server->setHandshakeTimeout(m_options.requestMs);
        m_server = std::move(server);
        m_tls = true;
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // A hall's worth of screens and a burst of clients are taken at once rather than left to retry.
    m_server->setListenBacklogSize(1024);
    if (!m_server->listen(m_options.address, m_options.port)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(m_options.address.toString())
                     .arg(m_options.port)
                     .arg(m_server->errorString());
        // Reset so isListening() and port() report no server after a failed listen().
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QTcpServer::newConnection, this, &WebServer::onNewConnection);

    // The WebSocket server does no TLS of its own: it only gets sockets accepted by m_server,
    // which has done the TLS handshake when TLS is on.
    m_ws = std::make_unique<QWebSocketServer>(QStringLiteral("QuvelCall"), QWebSocketServer::NonSecureMode);
    m_ws->setHandshakeTimeout(m_options.requestMs);
    connect(m_ws.get(), &QWebSocketServer::newConnection, this, &WebServer::onLiveConnection);
    m_pingTimer = new QTimer(this);
    connect(m_pingTimer, &QTimer::timeout, this, &WebServer::ping);
    m_pingTimer->start(kPingMs);

    // A missing token is logged but doesn't fail listen(): the public pages still serve, while the
    // routes that check the token answer 401.
    if (needsToken()) {
        QString why;
        if (WebToken::ensure(m_options.dataDir, &why).isEmpty())
            qCWarning(lcWeb).noquote() << "no token for the dashboard:" << why
                                       << "- the dashboard, events and service levels stay closed";
    }
    return true;
}

void WebServer::start()
{
    QString error;
    // On failure failed() is emitted and started() never is.
    if (!listen(&error)) {
        qCWarning(lcWeb).noquote() << "web server not started:" << error << "- the hall runs on without it";
        emit failed(error);
        return;
    }
    qCInfo(lcWeb).noquote() << "web server on" << baseUrl() << "- TV page"
                            << baseUrl() + QStringLiteral("/tv")
                            << (needsToken() ? "(the dashboard needs the token)" : "");
    emit started(baseUrl());
}

void WebServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Plain requests and live clients share kMaxConnections. A refused socket is never counted
        // or parented: it is deleted on disconnect, and aborted after one second if the 503
        // doesn't leave by then.
        if (m_connections + int(m_live.size()) >= kMaxConnections) {
            // Full: a short answer, then the connection goes; it costs nothing further.
            socket->write(
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(1000, socket, &QTcpSocket::abort);
            continue;
        }
        ++m_connections;
        socket->setParent(this);
        // Caps what Qt buffers before a head is found; onReadable() peeks at most kMaxHeadBytes +
        // 4, so twice that leaves room.
        socket->setReadBufferSize(kMaxHeadBytes * 2);
        auto* deadline = new QTimer(socket);
        deadline->setObjectName(QStringLiteral("deadline"));
        deadline->setSingleShot(true);
        // Before an answer the deadline answers 408; after one, it means the answer did not drain
        // within answerMs, so the socket is aborted.
        connect(deadline, &QTimer::timeout, socket, [this, socket] {
            if (!socket->property(kAnswered).toBool())
                answerError(socket, 408, QStringLiteral("the request did not come in time"));
            else
                socket->abort();
        });
        deadline->start(m_options.requestMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
            if (socket->property(kAnswered).toBool() && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // A socket handed to the WebSocket server was unparented and uncounted in
            // onReadable(), so only sockets still owned here decrement m_connections.
            if (socket->parent() == this) {
                --m_connections;
                socket->deleteLater();
            }
        });
        // Bytes that came with the connection may already be buffered, and readyRead won't fire
        // again for them.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void WebServer::onReadable(QTcpSocket* socket)
{
    // After answering, anything more the client sends is discarded so it can't fill the read
    // buffer.
    if (socket->property(kAnswered).toBool()) {
        socket->skip(socket->bytesAvailable());
        return;
    }
    // peek() leaves the bytes in the socket: the head is read again if more arrives, and an
    // upgrade keeps the whole request for the WebSocket handshake. The extra 4 bytes let a
    // terminator finishing exactly at kMaxHeadBytes be found.
    const QByteArray peeked = socket->peek(kMaxHeadBytes + 4);
    const qsizetype end = peeked.indexOf("\r\n\r\n");
    // With no blank line yet, the socket waits for more unless the head is already too long (431),
    // or no request line has ended within 4096 bytes (400).
    if (end < 0) {
        if (peeked.size() > kMaxHeadBytes)
            answerError(socket, 431,
                        QStringLiteral("the request's head is larger than %1 bytes").arg(kMaxHeadBytes));
        else if (const qsizetype lineEnd = peeked.indexOf("\r\n"); lineEnd < 0 && peeked.size() > 4096)
            answerError(socket, 400, QStringLiteral("the request line is too long"));
        return;
    }
    Request request;
    int status = 400;
    // end + 2 keeps the CRLF of the last header line and drops the blank line.
    if (!HttpHead::parse(peeked.left(end + 2), &request, &status)) {
        answerError(socket, status, QStringLiteral("malformed request"));
        return;
    }
    if (request.upgrade) {
        if (request.path != QLatin1String("/api/v1/live")) {
            answerError(socket, 404,
                        QStringLiteral("no WebSocket here; the live events are at /api/v1/live"));
            return;
        }
        bool given = false;
        // A wrong token is refused, but no token at all is let in: the client then gets the public
        // events only, as onLiveConnection() decides.
        if (!tokenAccepted(request, &given) && given) {
            answerError(socket, 401, QStringLiteral("wrong token"));
            return;
        }
        if (int(m_live.size()) >= kMaxLiveClients) {
            answerError(socket, 503, QStringLiteral("too many live clients"), {"Retry-After: 5"});
            return;
        }
        // since is checked here so a bad value gets an HTTP 400; onLiveConnection() parses it
        // again, and an empty one means a fresh start.
        if (const QString since = request.query.queryItemValue(QStringLiteral("since")); !since.isEmpty()) {
            quint64 seq = 0;
            if (!parseSeq(since, &seq)) {
                answerError(socket, 400, QStringLiteral("since wants the seq of the last event seen"));
                return;
            }
        }
        // The socket goes to the WebSocket server with the request still unread: it does the handshake.
        socket->disconnect(this);
        if (auto* deadline = socket->findChild<QTimer*>(QStringLiteral("deadline"))) {
            deadline->stop();
            deadline->deleteLater();
        }
        socket->setReadBufferSize(0);
        socket->setParent(nullptr);
        --m_connections;
        m_ws->handleConnection(socket);
        return;
    }
    // Only the head is consumed; answer() skips whatever follows.
    socket->skip(end + 4);
    route(socket, request);
}

// The stamp is the file's inode, nanosecond mtime and size, so a file replaced by rename (new
// inode) or rewritten in place is read again. If stat fails the cached token is cleared and an
// empty one is returned; at most 256 bytes are read, whitespace trimmed.
QByteArray WebServer::currentToken() const
{
    // Read again whenever the file was replaced, so a renewed token works (and the old one stops) at once.
    const QByteArray path =
        QFile::encodeName(QDir(m_options.dataDir).filePath(QLatin1String(WebToken::kFileName)));
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0) {
        m_token.clear();
        m_tokenStamp.clear();
        return m_token;
    }
    const QByteArray stamp = QByteArray::number(qulonglong(st.st_ino)) + ':' +
                             QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + ':' +
                             QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) + ':' +
                             QByteArray::number(qlonglong(st.st_size));
    if (stamp != m_tokenStamp) {
        m_tokenStamp = stamp;
        QFile file(QFile::decodeName(path));
        m_token = file.open(QIODevice::ReadOnly) ? file.read(256).trimmed() : QByteArray();
    }
    return m_token;
}

// A Bearer header wins over a token query item. given is set before the loopback check, so callers
// can tell a wrong token from a missing one even when it isn't needed.
bool WebServer::tokenAccepted(const Request& request, bool* given) const
{
    QByteArray offered;
    const QByteArray auth = request.headers.value("authorization");
    if (auth.startsWith("Bearer "))
        offered = auth.mid(7).trimmed();
    else if (request.query.hasQueryItem(QStringLiteral("token")))
        offered = request.query.queryItemValue(QStringLiteral("token")).toLatin1();
    *given = !offered.isEmpty();
    if (!needsToken())
        return true;
    return WebToken::matches(currentToken(), offered);
}

// Every answer closes the connection and carries the security headers; api answers are no-store,
// pages no-cache. For HEAD the body is left out while Content-Length still gives its size.
void WebServer::answer(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
                       bool head, bool api, const QList<QByteArray>& extra)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n";
    out += api ? "Cache-Control: no-store\r\n" : "Cache-Control: no-cache\r\n";
    out += kSecurityHeaders;
    if (m_tls)
        out += "Strict-Transport-Security: max-age=31536000\r\n";
    for (const QByteArray& line : extra)
        out += line + "\r\n";
    out += "\r\n";
    if (!head)
        out += body;
    // From here the socket is answered: later bytes are skipped, the bytesWritten handler in
    // onNewConnection() closes it once the write buffer is empty, and the deadline is restarted
    // with answerMs so a client that won't read is aborted.
    socket->setProperty(kAnswered, true);
    socket->skip(socket->bytesAvailable());
    if (auto* deadline = socket->findChild<QTimer*>(QStringLiteral("deadline")))
        deadline->start(m_options.answerMs);
    socket->write(out);
}

void WebServer::answerError(QTcpSocket* socket, int status, const QString& error,
                            const QList<QByteArray>& extra)
{
    answer(socket, status, "application/json; charset=utf-8", jsonError(error), false, true, extra);
}

// Only /tv, /static/, /api/v1/hall and the 426 for a plain /api/v1/live ignore the token; the
// dashboard, events, service levels and head office answer 401 when it isn't accepted.
void WebServer::route(QTcpSocket* socket, const Request& request)
{
    const bool head = request.method == "HEAD";
    if (request.method != "GET" && !head) {
        answerError(socket, 405, QStringLiteral("this server only reads: GET and HEAD"),
                    {"Allow: GET, HEAD"});
        return;
    }
    const QString& path = request.path;
    bool given = false;
    const bool allowed = tokenAccepted(request, &given);
    auto page = [&](const QString& resource) {
        QFile file(QStringLiteral(":/web/") + resource);
        if (!file.open(QIODevice::ReadOnly)) {
            answerError(socket, 404, QStringLiteral("no such page"));
            return;
        }
        answer(socket, 200, typeOf(resource), file.readAll(), head, false);
    };
    if (path == QLatin1String("/tv")) {
        page(QStringLiteral("tv.html"));
    } else if (path == QLatin1String("/")) {
        if (!allowed)
            answer(socket, 401, "text/html; charset=utf-8",
                   "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Token "
                   "needed</title></head>"
                   "<body><main><h1>Token needed</h1><p>Open this page with the branch's token: "
                   "<code>/?token=...</code>. The TV page <a href=\"/tv\">/tv</a> needs "
                   "none.</p></main></body></html>",
                   head, true);
        else
            page(QStringLiteral("index.html"));
    } else if (path.startsWith(QLatin1String("/static/"))) {
        // Only the files built into the program, looked up by their exact name.
        const QString name = path.mid(8);
        // Built once from the resources, so a name with ".." or any path not in the list answers
        // 404 rather than reaching the resource tree.
        static const QStringList files = QDir(QStringLiteral(":/web/static")).entryList(QDir::Files);
        if (files.contains(name))
            page(QStringLiteral("static/") + name);
        else
            answerError(socket, 404, QStringLiteral("no such file"));
    } else if (path == QLatin1String("/api/v1/hall")) {
        answer(socket, 200, "application/json; charset=utf-8", m_hall.snapshot(), head);
    } else if (path == QLatin1String("/api/v1/events")) {
        if (!allowed) {
            answerError(socket, 401,
                        given ? QStringLiteral("wrong token") : QStringLiteral("the token is needed"),
                        {"WWW-Authenticate: Bearer"});
            return;
        }
        quint64 since = 0;
        // An empty or missing since fails parseSeq(), so this route always wants a number.
        if (!parseSeq(request.query.queryItemValue(QStringLiteral("since")), &since)) {
            answerError(socket, 400, QStringLiteral("since wants the seq of the last event seen (a number)"));
            return;
        }
        const LiveHall::Catchup c = m_hall.since(since, true, kMaxEventsPerAnswer);
        // 410 tells the client that its seq has fallen out of the ring (or was never in it), with
        // the latest and oldest seqs and the snapshot URL to start again from.
        if (c.resync) {
            answer(socket, 410, "application/json; charset=utf-8",
                   jsonError(QStringLiteral("the events after %1 are no longer kept; take a fresh snapshot "
                                            "from /api/v1/hall and go on from its seq")
                                 .arg(since),
                             {{QStringLiteral("resync"), true},
                              {QStringLiteral("seq"), qint64(c.latest)},
                              {QStringLiteral("oldest"), qint64(c.oldest)},
                              {QStringLiteral("snapshot"), QStringLiteral("/api/v1/hall")}}),
                   head);
            return;
        }
        // The events are already JSON bytes, so the array is joined as text. "seq" is the latest
        // event raised, which can be past the last one in this answer when "more" is true.
        QByteArray body = "{\"seq\":" + QByteArray::number(c.latest) +
                          ",\"more\":" + (c.more ? "true" : "false") + ",\"events\":[";
        for (size_t i = 0; i < c.events.size(); ++i) {
            if (i)
                body += ',';
            body += c.events[i];
        }
        body += "]}";
        answer(socket, 200, "application/json; charset=utf-8", body, head);
    } else if (path == QLatin1String("/api/v1/service-levels")) {
        if (!allowed) {
            answerError(socket, 401,
                        given ? QStringLiteral("wrong token") : QStringLiteral("the token is needed"),
                        {"WWW-Authenticate: Bearer"});
            return;
        }
        // With no callback for service levels, the route answers 503 rather than 404.
        if (!m_options.serviceLevels) {
            answerError(
                socket, 503,
                QStringLiteral("the service levels are not available: this program has no journal yet"));
            return;
        }
        int status = 200;
        const QByteArray body = m_options.serviceLevels(request.query, &status);
        answer(socket, status, "application/json; charset=utf-8", body, head);
    } else if (path == QLatin1String("/head-office")) {
        if (!m_options.headOffice)
            answerError(socket, 404, QStringLiteral("no such page"));
        else if (!allowed)
            answer(socket, 401, "text/html; charset=utf-8",
                   "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Token "
                   "needed</title></head>"
                   "<body><main><h1>Token needed</h1><p>Open this page with the branch's token: "
                   "<code>/head-office?token=...</code>.</p></main></body></html>",
                   head, true);
        else
            page(QStringLiteral("headoffice.html"));
    } else if (path == QLatin1String("/api/v1/head-office")) {
        if (!allowed) {
            answerError(socket, 401,
                        given ? QStringLiteral("wrong token") : QStringLiteral("the token is needed"),
                        {"WWW-Authenticate: Bearer"});
            return;
        }
        // Checked after the token, so a caller without the token can't learn whether a head office
        // is configured.
        if (!m_options.headOffice) {
            answerError(socket, 404, QStringLiteral("this program reads no head office's database"));
            return;
        }
        // Asked on a thread of its own; the socket takes nothing more meanwhile and waits as long as an
        // answer may take to be sent.
        if (!m_headOfficeAsks) {
            // One thread only: asks run one after another, off the thread that serves the hall.
            m_headOfficeAsks = std::make_unique<QThreadPool>();
            m_headOfficeAsks->setMaxThreadCount(1);
        }
        // Marked answered before the work starts, so further bytes are skipped and the deadline
        // gives the ask answerMs in all.
        socket->setProperty(kAnswered, true);
        if (auto* deadline = socket->findChild<QTimer*>(QStringLiteral("deadline")))
            deadline->start(m_options.answerMs);
        QPointer<QTcpSocket> client(socket);
        // The callback is copied into the task so the worker never reads m_options. The result is
        // queued back to this object's thread, and the QPointer drops the answer if the socket is
        // gone by then.
        m_headOfficeAsks->start([this, client, ask = m_options.headOffice, query = request.query, head] {
            int status = 200;
            QByteArray body = ask(query, &status);
            QMetaObject::invokeMethod(
                this,
                [this, client, status, body = std::move(body), head] {
                    if (client && client->state() == QAbstractSocket::ConnectedState)
                        answer(client, status, "application/json; charset=utf-8", body, head);
                },
                Qt::QueuedConnection);
        });
    } else if (path == QLatin1String("/api/v1/live")) {
        answerError(socket, 426, QStringLiteral("the live events come over a WebSocket"),
                    {"Upgrade: websocket"});
    } else {
        answerError(socket, 404, QStringLiteral("no such page"));
    }
}

void WebServer::onLiveConnection()
{
    // withPrivate is granted on loopback or when the token matches; any other client gets public
    // events only. A since that parses means catch up from there; otherwise the client starts from
    // a "hall" snapshot.
    while (QWebSocket* socket = m_ws->nextPendingConnection()) {
        socket->setParent(this);
        socket->setMaxAllowedIncomingFrameSize(kMaxClientFrame);
        socket->setMaxAllowedIncomingMessageSize(kMaxClientFrame);
        const QUrlQuery query(socket->requestUrl());
        LiveClient client;
        QByteArray offered = query.queryItemValue(QStringLiteral("token")).toLatin1();
        client.withPrivate = !needsToken() || WebToken::matches(currentToken(), offered);
        client.lastPongMs = QDateTime::currentMSecsSinceEpoch();
        quint64 since = 0;
        const bool catchUp = parseSeq(query.queryItemValue(QStringLiteral("since")), &since);
        client.last = since;
        // Clients only listen: a message from one (or an oversized or malformed frame) closes it.
        connect(socket, &QWebSocket::binaryMessageReceived, socket,
                [socket] { socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported); });
        connect(socket, &QWebSocket::textMessageReceived, socket,
                [socket] { socket->close(QWebSocketProtocol::CloseCodePolicyViolated); });
        connect(socket, &QWebSocket::pong, this, [this, socket] {
            if (auto it = m_live.find(socket); it != m_live.end())
                it->lastPongMs = QDateTime::currentMSecsSinceEpoch();
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_live.remove(socket);
            socket->deleteLater();
        });
        // sendTo() gets the copy stored in m_live, so what it changes (last, lastSnapshot,
        // dropped) stays with the client.
        LiveClient& kept = m_live[socket] = client;
        sendTo(socket, kept, true, !catchUp);
    }
}

void WebServer::sendText(QWebSocket* socket, const QByteArray& text)
{
    socket->sendTextMessage(QString::fromUtf8(text));
}

// The loop ends only when since() answers without resync and without more. Example: a client at
// seq 5 while the ring holds 100 to 140 gets resync, then a snapshot at seq 140, then since(140)
// answers with the events after it.
void WebServer::sendTo(QWebSocket* socket, LiveClient& client, bool atStart, bool fresh)
{
    if (client.dropped)
        return;
    // kMaxQueuedBytes bounds what may wait in Qt's write buffer. The abort is deferred because it
    // removes the client from m_live through disconnected, which push() may be iterating over.
    if (socket->bytesToWrite() > kMaxQueuedBytes) {
        client.dropped = true;
        // It reads more slowly than the hall moves: it goes, and catches up from its last seq when back.
        qCInfo(lcWeb) << "live client dropped: it reads too slowly";
        QTimer::singleShot(0, socket, &QWebSocket::abort);
        return;
    }
    bool resync = fresh;
    QByteArray current; // the hall as it stood at the last event sent
    for (;;) {
        if (!resync) {
            const LiveHall::Catchup c = m_hall.since(client.last, client.withPrivate, kMaxEventsPerAnswer);
            if (c.resync) {
                resync = true;
                continue;
            }
            for (const QByteArray& event : c.events)
                sendText(socket, event);
            // c.last counts events filtered out for a public client too, so the next ask starts
            // past them rather than at the last one sent.
            client.last = c.last;
            if (c.more)
                continue;
            current = c.snapshot;
            break;
        }
        // A snapshot instead of what is no longer kept: "hall" for a client that asked for none, "resync"
        // for one whose seq is too old (or from before a restart). The events after its seq follow.
        const QByteArray snapshot = m_hall.snapshot();
        // "hall" only for the first message to a client that gave no since; every snapshot sent
        // later as a catch-up is "resync".
        const QByteArray message = snapshotMessage(fresh && atStart ? "hall" : "resync", snapshot);
        client.lastSnapshot = snapshot;
        // The snapshot's own seq becomes the client's position, so the events after it follow on
        // the next pass without overlap or gap.
        client.last =
            quint64(QJsonDocument::fromJson(snapshot).object().value(QStringLiteral("seq")).toInteger());
        sendText(socket, message);
        resync = false;
        fresh = false;
    }
    // The hall as it stood at the last event sent, when it changed since the client last had it. The
    // hall's thread may have raised an event since; a newer snapshot would count a call whose own event
    // the client has not had yet, so that one waits for the next push.
    if (!current.isEmpty() && current != client.lastSnapshot) {
        client.lastSnapshot = current;
        sendText(socket, snapshotMessage("hall", current));
    }
}

// Each client is caught up from its own last seq; a dropped one is skipped until its socket goes.
void WebServer::push()
{
    for (auto it = m_live.begin(); it != m_live.end(); ++it)
        sendTo(it.key(), it.value(), false, false);
}

// A client with no pong for three ping intervals is aborted, deferred so m_live isn't changed
// while this loop walks it.
void WebServer::ping()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = m_live.begin(); it != m_live.end(); ++it) {
        if (now - it->lastPongMs > 3 * kPingMs)
            QTimer::singleShot(0, it.key(), &QWebSocket::abort);
        else
            it.key()->ping();
    }
}
