#pragma once

// A small client for the web server's tests: raw requests over TCP and a WebSocket that collects what
// it is sent, both driven by the test thread's event loop (the server may run on it too).
#include "../support/WaitUntil.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <functional>
#include <memory>
#include <vector>

namespace WebClient {

inline bool spinUntil(const std::function<bool()>& done, int limitMs)
{
    return waitUntil(done, std::chrono::milliseconds(limitMs));
}

struct Response
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    QByteArray raw;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

inline Response parse(const QByteArray& raw)
{
    Response r;
    r.raw = raw;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.status = first.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            r.headers.insert(lines[i].left(colon).toLower(), lines[i].mid(colon + 1).trimmed());
    }
    r.body = raw.mid(end + 4);
    return r;
}

// Sends the bytes as they are and reads until the server closes (or the limit).
inline Response exchange(quint16 port, const QByteArray& request, int limitMs = 5000)
{
    QTcpSocket socket;
    QByteArray got;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    spinUntil([&] { return closed; }, limitMs);
    got += socket.readAll();
    return parse(got);
}

inline Response get(quint16 port, const QByteArray& target, const QByteArray& headers = {})
{
    return exchange(port, "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n" + headers + "\r\n");
}

// A WebSocket client that keeps every message it gets.
struct Live
{
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    std::vector<QJsonObject> messages;
    bool closed = false;

    explicit Live(const QString& url)
    {
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [this](const QString& text) {
            messages.push_back(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(socket.get(), &QWebSocket::disconnected, [this] { closed = true; });
        socket->open(QUrl(url));
    }
    bool waitFor(size_t count, int limitMs = 3000)
    {
        return spinUntil([&] { return messages.size() >= count || closed; }, limitMs) &&
               messages.size() >= count;
    }
    // The seqs of the events received (not the snapshots).
    std::vector<qint64> eventSeqs(const QString& type = {}) const
    {
        std::vector<qint64> out;
        for (const QJsonObject& m : messages) {
            const QString t = m.value(QStringLiteral("type")).toString();
            if (t == QLatin1String("hall") || t == QLatin1String("resync"))
                continue;
            if (type.isEmpty() || t == type)
                out.push_back(m.value(QStringLiteral("seq")).toInteger());
        }
        return out;
    }
};

} // namespace WebClient
