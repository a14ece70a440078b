/*
 * Runs WebServer over real loopback sockets. The fixture wires HallEvents to a LiveHall and
 * LiveHall's published signal to WebServer::push. Each test then talks to the server with the
 * WebClient helpers get, exchange, parse and Live, checking statuses, headers and JSON. start()
 * must run before port() or liveUrl(). The server listens on port 0, so the system picks a free
 * port and port() reads it back. Waiting is done with spinUntil on a condition, and the socket
 * handlers and the server work on the test's own thread.
 */
#include "WebClient.h"

#include "core/HallEvents.h"
#include "core/HallState.h"
#include "core/WebToken.h"
#include "platform/Clock.h"
#include "web/LiveHall.h"
#include "web/WebServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

using namespace WebClient;

namespace {
// Holds one server and its LiveHall per test. headOffice is set by a test before start() when it
// needs that route.
class WebServerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // A fixed clock, so every "at" string the API writes is known in advance.
    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 41, 7), QTimeZone(7 * 3600))};
    HallEvents events{clock, QString()};
    HallState hall;
    std::unique_ptr<LiveHall> live;
    std::unique_ptr<WebServer> server;
    std::function<QByteArray(const QUrlQuery&, int*)> headOffice;

    // requestMs is how long a request may take to arrive, and answerMs how long an answer may take
    // to be taken. The tests for 408 and for slow readers shorten them.
    void start(QHostAddress address = QHostAddress(QHostAddress::LocalHost), int requestMs = 10'000,
               int answerMs = 30'000)
    {
        HallSources sources;
        sources.clock = &clock;
        sources.hall = &hall;
        // Built from the stream's next seq, so the first call a test raises is seq 1.
        live = std::make_unique<LiveHall>(events.nextSeq(), sources);
        events.subscribe(*live);
        WebOptions options;
        options.address = address;
        options.port = 0;
        options.dataDir = dir.path();
        options.requestMs = requestMs;
        options.answerMs = answerMs;
        options.headOffice = headOffice;
        server = std::make_unique<WebServer>(*live, options);
        // Each event LiveHall publishes reaches the live clients through push.
        QObject::connect(live.get(), &LiveHall::published, server.get(), &WebServer::push);
        QString error;
        ASSERT_TRUE(server->listen(&error)) << error.toStdString();
    }
    // events outlives live, so live must leave the subscribers before it goes. The server holds a
    // reference to *live and goes first. live is null if start() never ran.
    void TearDown() override
    {
        server.reset();
        if (live)
            events.unsubscribe(*live);
    }
    quint16 port() const { return server->port(); }
    QString liveUrl(const QString& query = {}) const
    {
        return QStringLiteral("ws://127.0.0.1:%1/api/v1/live%2").arg(port()).arg(query);
    }
    // The number is zero-padded to four digits: call(2, 17) calls "0017" at counter 2.
    void call(int counter, int n)
    {
        events.raise(HallEvent::numberCalled(counter, QByteArray::number(n).rightJustified(4, '0'), 1, n));
    }
};
} // namespace

TEST_F(WebServerTest, RoutesAnswerWithTheirTypeAndTheSecurityHeaders)
{
    start();
    // One call, seq 1, so events?since=0 has exactly one entry.
    call(2, 17);
    struct Case
    {
        const char* target;
        int status;
        const char* type;
    };
    // Each target with its status and content type. A plain GET on the live route is 426. Any path
    // that could climb out of /static, whether written plainly, percent-encoded, with a backslash
    // or with a NUL, is 400 rather than 404.
    const std::vector<Case> cases{
        {"/tv", 200, "text/html"},
        {"/", 200, "text/html"},
        {"/static/tv.js", 200, "text/javascript"},
        {"/static/live.js", 200, "text/javascript"},
        {"/static/chime.wav", 200, "audio/wav"},
        {"/api/v1/hall", 200, "application/json"},
        {"/api/v1/events?since=0", 200, "application/json"},
        {"/api/v1/service-levels?from=2026-12-13&to=2026-12-13&by=key", 503, "application/json"},
        {"/api/v1/live", 426, "application/json"},
        {"/api/v1/events", 400, "application/json"},
        {"/api/v1/events?since=-1", 400, "application/json"},
        {"/api/v2/hall", 404, "application/json"},
        {"/static/nothing.js", 404, "application/json"},
        {"/static/../tv.html", 400, "application/json"},
        {"/static/%2e%2e/%2e%2e/etc/passwd", 400, "application/json"},
        {"/static/..%2f..%2fetc%2fpasswd", 400, "application/json"},
        {"/static/tv.js%00.html", 400, "application/json"},
        {"//etc/passwd", 400, "application/json"},
        {"/static/..\\tv.html", 400, "application/json"},
        {"/static/pages.qrc", 404, "application/json"},
    };
    for (const Case& c : cases) {
        const Response r = get(port(), c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_TRUE(r.headers.value("content-type").startsWith(c.type))
            << c.target << " " << r.headers.value("content-type").constData();
        // Every answer, error or not, carries the policy without unsafe-inline, nosniff and a
        // length that matches the body.
        const QByteArray csp = r.headers.value("content-security-policy");
        EXPECT_TRUE(csp.contains("script-src 'self'") && !csp.contains("unsafe-inline")) << c.target;
        EXPECT_EQ(r.headers.value("x-content-type-options"), "nosniff") << c.target;
        EXPECT_EQ(r.headers.value("content-length").toInt(), r.body.size()) << c.target;
        // API answers must not be cached.
        if (QByteArray(c.target).startsWith("/api/")) {
            EXPECT_EQ(r.headers.value("cache-control"), "no-store") << c.target;
        }
    }
    // The pages load nothing inline and nothing from elsewhere.
    for (const char* page : {"/tv", "/"}) {
        // With script-src 'self' and no inline scripts, styles or outside links, the pages work
        // under the policy above.
        const QByteArray html = get(port(), page).body;
        EXPECT_FALSE(html.contains("<script>")) << page;
        EXPECT_FALSE(html.contains("http://") || html.contains("https://")) << page;
        EXPECT_FALSE(html.contains(" style=")) << page;
    }
    EXPECT_TRUE(get(port(), "/tv").body.contains("lang=\"vi\""));
    // The call as the API writes it.
    const QJsonArray list = get(port(), "/api/v1/events?since=0").json().value("events").toArray();
    // The single call raised at the start.
    ASSERT_EQ(list.size(), 1);
    const QJsonObject callJson = list.first().toObject();
    EXPECT_EQ(callJson.value("type").toString(), "call");
    EXPECT_EQ(callJson.value("number").toString(), "0017");
    EXPECT_EQ(callJson.value("counter").toInt(), 2);
    EXPECT_EQ(callJson.value("at").toString(), "2026-12-13T09:41:07.000+07:00");
}

TEST_F(WebServerTest, BadRequestsGetA4xxAndNothingElse)
{
    start();
    struct Case
    {
        const char* name;
        QByteArray request;
        int status;
    };
    // Each raw request with its status: a method other than GET or HEAD, a body, chunked encoding,
    // another HTTP version, broken headers and heads too large each get their own 4xx or 505.
    const std::vector<Case> cases{
        {"post", "POST /api/v1/hall HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
        {"delete", "DELETE /api/v1/hall HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"a body", "GET /api/v1/hall HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n", 413},
        {"chunked", "GET /api/v1/hall HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
        {"http 2", "GET / HTTP/2.0\r\n\r\n", 505},
        {"no version", "GET /\r\n\r\n", 400},
        {"garbage", QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400},
        {"folded header", "GET / HTTP/1.1\r\nHost: x\r\n continued\r\n\r\n", 400},
        {"header without colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", 400},
        {"two lengths", "GET / HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\n", 400},
        {"oversized head", "GET / HTTP/1.1\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n", 431},
        {"endless line", QByteArray(100000, 'A'), 431},
        {"websocket elsewhere",
         "GET /tv HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
         "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
         404},
    };
    for (const Case& c : cases) {
        // exchange sends the bytes as they are and parses what comes back.
        const Response r = exchange(port(), c.request);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_TRUE(r.json().contains("error")) << c.name;
    }
    // HEAD: the headers of the page without its body.
    const Response head = exchange(port(), "HEAD /tv HTTP/1.1\r\nHost: x\r\n\r\n");
    // HEAD gives the page's length but no body.
    EXPECT_EQ(head.status, 200);
    EXPECT_GT(head.headers.value("content-length").toInt(), 100);
    EXPECT_TRUE(head.body.isEmpty());
    // No request above left a connection open on the server.
    EXPECT_EQ(server->connections(), 0);
}

TEST_F(WebServerTest, ARequestThatDoesNotComeInTimeIsClosedWith408)
{
    // requestMs is 300: the head lacks its closing blank line, so the request never completes.
    start(QHostAddress(QHostAddress::LocalHost), 300);
    // The client waits up to 3000 ms, well beyond the server's 300.
    const Response r = exchange(port(), "GET /tv HTTP/1.1\r\nHost: x\r\n", 3000);
    EXPECT_EQ(r.status, 408);
    // After the 408, the server drops the connection.
    EXPECT_TRUE(spinUntil([&] { return server->connections() == 0; }, 1000));
}

TEST_F(WebServerTest, BeyondLoopbackTheDashboardEventsAndLevelsWantTheToken)
{
    // Listening beyond loopback turns the token on and writes it into dataDir.
    start(QHostAddress(QHostAddress::AnyIPv4));
    ASSERT_TRUE(server->needsToken());
    const QString tokenPath = QDir(dir.path()).filePath(WebToken::kFileName);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(tokenPath).constData(), &st), 0);
    // Only the owner may read or write the token file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // ensure gives back the token already written, 64 characters long.
    const QByteArray token = WebToken::ensure(dir.path());
    ASSERT_EQ(token.size(), 64);
    call(1, 5);
    // A call is seq 1 and is public. The settings change is seq 2 and is not.
    events.raise(HallEvent::settingsChanged("groups.txt"));

    struct Case
    {
        QByteArray target;
        QByteArray headers;
        int status;
    };
    // /tv and /api/v1/hall stay open. The dashboard, events and levels need the token, either in
    // the query or as a Bearer header. A wrong token of the right length is still 401.
    const std::vector<Case> cases{
        {"/tv", {}, 200},
        {"/api/v1/hall", {}, 200},
        {"/", {}, 401},
        {"/?token=" + token, {}, 200},
        {"/api/v1/events?since=0", {}, 401},
        {"/api/v1/events?since=0", "Authorization: Bearer " + QByteArray(64, 'a') + "\r\n", 401},
        {"/api/v1/events?since=0", "Authorization: Bearer " + token + "\r\n", 200},
        {"/api/v1/events?since=0&token=" + token, {}, 200},
        {"/api/v1/service-levels?from=2026-12-13&to=2026-12-13", {}, 401},
        {"/api/v1/service-levels?from=2026-12-13&to=2026-12-13&token=" + token, {}, 503},
    };
    for (const Case& c : cases)
        EXPECT_EQ(get(port(), c.target, c.headers).status, c.status) << c.target.constData();

    // The live stream: the public part without the token, everything with it, nothing with a wrong one.
    Live open(liveUrl(QStringLiteral("?since=0")));
    // Without a token the stream gives the public part. With the right token it gives everything,
    // and with a wrong one it gives nothing.
    Live withToken(liveUrl(QStringLiteral("?since=0&token=") + QString::fromLatin1(token)));
    Live wrong(liveUrl(QStringLiteral("?since=0&token=") + QString(64, QLatin1Char('b'))));
    ASSERT_TRUE(open.waitFor(2));
    ASSERT_TRUE(withToken.waitFor(3));
    // The wrong token's socket gets closed without a single message.
    spinUntil([&] { return wrong.closed; }, 2000);
    EXPECT_TRUE(wrong.closed);
    EXPECT_TRUE(wrong.messages.empty());
    // open gets only seq 1, the call. withToken also gets seq 2, the settings change.
    EXPECT_EQ(open.eventSeqs(), (std::vector<qint64>{1}));
    EXPECT_EQ(withToken.eventSeqs(), (std::vector<qint64>{1, 2}));

    // A renewed token works at once and the old one no more.
    const QByteArray renewed = WebToken::renew(dir.path());
    // renew writes a new token, and the server takes it at once.
    ASSERT_NE(renewed, token);
    EXPECT_EQ(get(port(), "/api/v1/events?since=0", "Authorization: Bearer " + token + "\r\n").status, 401);
    EXPECT_EQ(get(port(), "/api/v1/events?since=0", "Authorization: Bearer " + renewed + "\r\n").status, 200);
}

TEST_F(WebServerTest, ALiveClientGetsASnapshotThenEveryEventOnceAcrossReconnects)
{
    start();
    // The call comes before the client does, so its snapshot has seq 1 and one last call.
    call(1, 1);
    Live first(liveUrl());
    ASSERT_TRUE(first.waitFor(1));
    // The first message is the "hall" snapshot.
    EXPECT_EQ(first.messages[0].value("type").toString(), "hall");
    EXPECT_EQ(first.messages[0].value("seq").toInteger(), 1);
    EXPECT_FALSE(first.messages[0].value("at").toString().isEmpty());
    EXPECT_EQ(first.messages[0].value("hall").toObject().value("last_calls").toArray().size(), 1);
    call(2, 2);
    call(3, 3);
    // Calls made after the snapshot come live as seqs 2 and 3.
    ASSERT_TRUE(spinUntil([&] { return first.eventSeqs().size() == 2; }, 3000));
    EXPECT_EQ(first.eventSeqs(), (std::vector<qint64>{2, 3}));
    first.socket->close();

    // Missed while away: given on reconnect, then live, none twice.
    call(4, 4);
    // With the client gone, seqs 4 and 5 are raised.
    call(1, 5);
    // since=3 gives 4 and 5 from the ring, then 6 live.
    Live back(liveUrl(QStringLiteral("?since=3")));
    ASSERT_TRUE(spinUntil([&] { return back.eventSeqs().size() == 2; }, 3000));
    call(2, 6);
    ASSERT_TRUE(spinUntil([&] { return back.eventSeqs().size() == 3; }, 3000));
    EXPECT_EQ(back.eventSeqs(), (std::vector<qint64>{4, 5, 6}));
    // No resync is needed, so the first message is an event, not a snapshot.
    EXPECT_EQ(back.messages.front().value("type").toString(), "call");

    // Too far back (the ring moved on): a resync snapshot, then what comes after it.
    for (size_t i = 0; i < LiveHall::kRingSize; ++i)
        events.raise(HallEvent::counterAsked(1));
    // kRingSize counter-asked events have pushed seq 4 out of the ring, so since=3 can no longer
    // be caught up.
    Live late(liveUrl(QStringLiteral("?since=3")));
    ASSERT_TRUE(late.waitFor(1));
    // The resync carries the latest seq, and the client goes on from there.
    EXPECT_EQ(late.messages[0].value("type").toString(), "resync");
    EXPECT_EQ(late.messages[0].value("seq").toInteger(), qint64(live->latest()));
    call(3, 7);
    ASSERT_TRUE(spinUntil([&] { return !late.eventSeqs(QStringLiteral("call")).empty(); }, 3000));
    // Only the new call, whose seq is now the latest, comes after the resync.
    EXPECT_EQ(late.eventSeqs(), (std::vector<qint64>{qint64(live->latest())}));
}

TEST_F(WebServerTest, AHallSnapshotNeverCountsAnEventTheClientHasNotHadYet)
{
    // The hall raises its events on a thread of its own while the server pushes: each "hall" message
    // must stand for the events sent before it, or a page that trusts its seq drops the next call.
    start();
    // Seq 1, so the first snapshot has one event to stand for.
    call(1, 1);
    Live client(liveUrl());
    ASSERT_TRUE(client.waitFor(1));
    // The thread raises seqs 2 to 401 while the test's own thread runs the server.
    constexpr int kCalls = 400;
    std::thread hallThread([&] {
        for (int n = 2; n <= kCalls + 1; ++n)
            call(1 + n % 4, n);
    });
    // Waits for all 400 calls before joining, so the server keeps pushing while the thread runs.
    const bool allCame =
        spinUntil([&] { return client.eventSeqs(QStringLiteral("call")).size() == size_t(kCalls); }, 20'000);
    hallThread.join();
    ASSERT_TRUE(allCame);
    // lastEvent is the newest event seq seen so far. Each later "hall" message's seq must not pass
    // it.
    qint64 lastEvent = client.messages[0].value("seq").toInteger();
    for (size_t i = 1; i < client.messages.size(); ++i) {
        const QJsonObject& m = client.messages[i];
        if (m.value("type").toString() == "hall")
            EXPECT_LE(m.value("seq").toInteger(), lastEvent) << "message " << i;
        else
            lastEvent = m.value("seq").toInteger();
    }
}

TEST_F(WebServerTest, MalformedWebSocketFramesCloseTheClientAndNothingElse)
{
    start();
    // A valid upgrade request, so each frame below arrives after the 101 answer.
    const QByteArray upgrade =
        "GET /api/v1/live HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    // Frames the server must refuse. The 2^63 case announces a 64-bit length, and the oversized
    // text announces 16384 bytes.
    const std::vector<std::pair<const char*, QByteArray>> frames{
        {"unmasked text", QByteArray("\x81\x05hello", 7)},
        {"reserved opcode", QByteArray("\x83\x80\x01\x02\x03\x04", 6)},
        {"reserved bits", QByteArray("\xf1\x80\x01\x02\x03\x04", 6)},
        {"2^63 bytes announced", QByteArray("\x82\xff\x7f\xff\xff\xff\xff\xff\xff\xff\x01\x02\x03\x04", 14)},
        {"oversized text", QByteArray("\x81\xfe\x40\x00\x01\x02\x03\x04", 8) + QByteArray(16384, 'x')},
        {"binary", QByteArray("\x82\x81\x01\x02\x03\x04\x41", 7)},
        {"garbage", QByteArray(5000, '\xff')},
    };
    // A fresh socket per frame. The frame is written once the answer's head, ended by a blank
    // line, has come.
    for (const auto& [name, frame] : frames) {
        QTcpSocket socket;
        QByteArray got;
        bool closed = false;
        bool sent = false;
        QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(upgrade); });
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
            got += socket.readAll();
            if (!sent && got.contains("\r\n\r\n")) {
                sent = true;
                socket.write(frame);
            }
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port());
        // Each bad frame must end in the server closing the socket.
        EXPECT_TRUE(spinUntil([&] { return closed; }, 5000)) << name;
        EXPECT_TRUE(got.startsWith("HTTP/1.1 101")) << name;
        // The live client count goes back to 0 each time.
        EXPECT_TRUE(spinUntil([&] { return server->liveClients() == 0; }, 2000)) << name;
    }
    // The server still answers after every refused frame.
    EXPECT_EQ(get(port(), "/api/v1/hall").status, 200);
}

TEST_F(WebServerTest, AThousandConnectionsAreCappedAndTheServerAnswersAfterThem)
{
    // requestMs is 3000, so the idle sockets that got in are closed within the 6000 ms wait below.
    start(QHostAddress(QHostAddress::LocalHost), 3000);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        // Counts each socket whose answer starts with 503, which is a refusal over the cap.
        QObject::connect(socket.get(), &QTcpSocket::readyRead, [&refused, s = socket.get()] {
            if (s->readAll().startsWith("HTTP/1.1 503"))
                ++refused;
        });
        socket->connectToHost(QHostAddress::LocalHost, port());
        sockets.push_back(std::move(socket));
    }
    int peak = 0;
    // Also records the highest connection count seen while the refusals come in.
    EXPECT_TRUE(spinUntil(
        [&] {
            peak = std::max(peak, server->connections());
            // Of 1000 sockets, kMaxConnections get in and the rest are refused.
            return refused == 1000 - WebServer::kMaxConnections;
        },
        10000))
        << refused << " refused";
    // The cap is reached and never passed.
    EXPECT_EQ(peak, WebServer::kMaxConnections);
    // The idle ones go at their deadline; then the server answers as before.
    EXPECT_TRUE(spinUntil([&] { return server->connections() == 0; }, 6000));
    // The test's sockets close before the last request.
    sockets.clear();
    EXPECT_EQ(get(port(), "/api/v1/hall").status, 200);
}

TEST_F(WebServerTest, SlowReadersAreCutOffAndCostBoundedMemory)
{
    // answerMs is 800: an answer not taken within it ends the connection.
    start(QHostAddress(QHostAddress::LocalHost), 10'000, 800);
    // A live client that stops reading after the handshake.
    QTcpSocket stuck;
    // One byte of read buffer keeps the socket from draining what the server sends.
    stuck.setReadBufferSize(1);
    bool upgraded = false;
    QObject::connect(&stuck, &QTcpSocket::connected, [&] {
        stuck.write("GET /api/v1/live HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    });
    QObject::connect(&stuck, &QTcpSocket::readyRead, [&] { upgraded = true; });
    stuck.connectToHost(QHostAddress::LocalHost, port());
    // The client counts as upgraded once any byte of the answer has come.
    ASSERT_TRUE(spinUntil([&] { return upgraded && server->liveClients() == 1; }, 3000));
    // Big events, far more than the socket buffers hold: the server drops the client rather than keep it all.
    const QString big(60000, QLatin1Char('x'));
    EXPECT_TRUE(spinUntil(
        [&] {
            for (int i = 0; i < 20; ++i)
                events.raise(HallEvent::settingsChanged(big));
            return server->liveClients() == 0;
        },
        20000));

    // An HTTP client that asks for a large answer and never reads it is closed at the answer's deadline.
    QTcpSocket slow;
    // The same one-byte buffer keeps the answer from ever being taken.
    slow.setReadBufferSize(1);
    QObject::connect(&slow, &QTcpSocket::connected, [&] {
        // Asks from 900 events back, most of them the large ones raised above.
        slow.write("GET /api/v1/events?since=" + QByteArray::number(live->latest() - 900) +
                   " HTTP/1.1\r\n\r\n");
    });
    slow.connectToHost(QHostAddress::LocalHost, port());
    // At the 800 ms answer deadline the server closes it.
    EXPECT_TRUE(spinUntil([&] { return server->connections() == 0; }, 5000));
}

// The head office's page is there only when the program reads a central database, and like the
// dashboard it wants the token; its answer is the one the head office's reader gives.
TEST_F(WebServerTest, TheHeadOfficePageIsThereOnlyWhenConfiguredAndWantsTheToken)
{
    // No headOffice function is set, so neither route is there.
    start(QHostAddress(QHostAddress::AnyIPv4));
    const QByteArray token = WebToken::ensure(dir.path());
    EXPECT_EQ(get(port(), "/head-office?token=" + token).status, 404);
    EXPECT_EQ(get(port(), "/api/v1/head-office?token=" + token).status, 404);
    // The server starts again with the function set. The token file stays in dir, so the same
    // token works.
    server.reset();

    QUrlQuery asked;
    // Records the query it was given and answers 503 when there is no "from", so the route's
    // status comes from the function.
    headOffice = [&asked](const QUrlQuery& query, int* status) {
        asked = query;
        *status = query.hasQueryItem(QStringLiteral("from")) ? 200 : 503;
        // The body the route must pass on unchanged.
        return QByteArray(R"({"branches":[]})");
    };
    start(QHostAddress(QHostAddress::AnyIPv4));
    ASSERT_EQ(WebToken::ensure(dir.path()), token);
    struct Case
    {
        QByteArray target;
        int status;
        QByteArray type;
    };
    // Both head-office routes want the token, like the dashboard. The script is open, like the
    // other static files.
    const std::vector<Case> cases{
        {"/head-office", 401, "text/html"},
        {"/head-office?token=" + QByteArray(64, 'a'), 401, "text/html"},
        {"/head-office?token=" + token, 200, "text/html"},
        {"/api/v1/head-office?from=2026-12-01", 401, "application/json"},
        {"/api/v1/head-office?from=2026-12-01&token=" + token, 200, "application/json"},
        {"/api/v1/head-office?token=" + token, 503, "application/json"},
        {"/static/headoffice.js", 200, "text/javascript"},
    };
    for (const Case& c : cases) {
        const Response r = get(port(), c.target);
        EXPECT_EQ(r.status, c.status) << c.target.constData();
        EXPECT_TRUE(r.headers.value("content-type").startsWith(c.type)) << c.target.constData();
    }
    // The answer is the function's body as it came.
    EXPECT_EQ(get(port(), "/api/v1/head-office?from=2026-12-01&token=" + token).body, R"({"branches":[]})");
    // The query reached the function unchanged.
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("from")), QStringLiteral("2026-12-01"));
}

// The head office's database may be slow: its question waits on a thread of its own, and the hall's
// pages are answered meanwhile.
TEST_F(WebServerTest, ASlowHeadOfficeHoldsUpNoOtherPage)
{
    // Holds its answer for 1.5 s.
    headOffice = [](const QUrlQuery&, int* status) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        *status = 200;
        return QByteArray(R"({"branches":[]})");
    };
    start();
    QTcpSocket slow;
    QByteArray got;
    bool closed = false;
    QObject::connect(&slow, &QTcpSocket::connected,
                     [&] { slow.write("GET /api/v1/head-office HTTP/1.1\r\nHost: localhost\r\n\r\n"); });
    QObject::connect(&slow, &QTcpSocket::readyRead, [&] { got += slow.readAll(); });
    QObject::connect(&slow, &QTcpSocket::disconnected, [&] { closed = true; });
    slow.connectToHost(QHostAddress::LocalHost, port());
    // Gives the slow question 200 ms to reach the server.
    spinUntil([&] { return false; }, 200); // the question is on its way

    QElapsedTimer t;
    t.start();
    EXPECT_EQ(get(port(), "/api/v1/hall").status, 200);
    // The hall is answered within a second, while the head office still sleeps.
    EXPECT_LT(t.elapsed(), 1000);
    // The head office has not answered yet at this point.
    EXPECT_TRUE(got.isEmpty());
    spinUntil([&] { return closed; }, 5000);
    // The raw bytes read before the close, parsed as one answer.
    const Response r = parse(got);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"branches":[]})");
}
