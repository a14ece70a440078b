// The TV page in a real Chromium (driven by tests/web/browser/tv.mjs through puppeteer-core) against the
// real program on the simulated hall: how fast calls show, four calls at once each taking its turn,
// forced disconnects and restarts with no call missed and none twice, axe-core, and screenshots.
#include "BinDir.h"
#include "HallHost.h"
#include "WebClient.h"
#include "config/Configuration.h"
#include "core/HallEvents.h"
#include "core/HallState.h"
#include "core/Units.h"
#include "core/WebToken.h"
#include "platform/Clock.h"
#include "printing/TitleSettings.h"
#include "web/LiveHall.h"
#include "web/WebServer.h"

#include <QJsonArray>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace WebClient;

namespace {
// The directory holding the node scripts, given when the tests are built; Browser runs node there,
// and missingForBrowser looks in its node_modules for the two packages the scripts load.
const QString kBrowserDir = QStringLiteral(QC_BROWSER_DIR);

// What the browser test needs that is not here, each with how to get it; empty when it can run.
// searchPath: where node and npm are looked for (PATH); chromium: the browser tv.mjs starts.
QStringList missingForBrowser(const QString& browserDir, const QStringList& searchPath,
                              const QString& chromium)
{
    // One entry per missing piece, each saying how to get it; the list stays empty only when node,
    // the browser executable and both packages are all present.
    QStringList missing;
    // A non-empty searchPath is searched alone, so a test can point it at a directory of stub
    // tools; an empty list makes findExecutable fall back to the system PATH.
    const auto found = [&searchPath](const QString& name) {
        return !QStandardPaths::findExecutable(name, searchPath).isEmpty();
    };
    if (!found(QStringLiteral("node")))
        missing << QStringLiteral("node (the nodejs package)");
    // A path that names a directory, or a file without the execute bit, counts as missing, and the
    // entry quotes the path so the CHROMIUM override can be checked.
    const QFileInfo browser(chromium);
    if (!browser.isFile() || !browser.isExecutable())
        missing << QStringLiteral("chromium at %1 (the chromium package, or CHROMIUM=PATH)").arg(chromium);
    // Both packages go into one entry joined by " and ". Whether npm is on the search path only
    // changes that entry's tail, since npm is needed just to install them.
    QStringList modules;
    for (const char* module : {"puppeteer-core", "axe-core"})
        if (!QFileInfo(browserDir + QStringLiteral("/node_modules/") + QLatin1String(module)).isDir())
            modules << QLatin1String(module);
    if (!modules.isEmpty())
        missing << QStringLiteral("%1 in %2/node_modules (npm ci there%3)")
                       .arg(modules.join(QStringLiteral(" and ")), browserDir,
                            found(QStringLiteral("npm")) ? QString()
                                                         : QStringLiteral("; npm is missing too"));
    return missing;
}

// The CHROMIUM environment variable wins; unset or empty, the usual system path is used.
QString chromiumPath()
{
    const QString chosen = qEnvironmentVariable("CHROMIUM");
    return chosen.isEmpty() ? QStringLiteral("/usr/bin/chromium") : chosen;
}

// qEnvironmentVariableIntValue clears ok when the variable is unset or not a whole number, and the
// fallback is used then; a value that parses, 0 included, is taken as it is.
int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Between the browser and the program: passes bytes both ways, drops every connection on demand (a
// network that fails) and follows the program to its new port after a restart.
class Proxy : public QObject
{
public:
    // The program's current port. Each new browser connection dials whatever is set here at that
    // moment, which is how the proxy follows a restarted program to its new port.
    quint16 upstream = 0;
    QTcpServer server;
    // Wall-clock time of the last chunk from the program that began with a 101 answer, that is a
    // WebSocket handshake passed to the page. The test zeroes it before a drop and waits for it to
    // turn non-zero.
    qint64 lastUpgradeMs = 0;
    // Each accepted connection with its upstream socket. QPointer reads null once a socket has
    // been deleted after its disconnect, so dropAll passes over dead pairs.
    std::vector<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> pairs;

    Proxy()
    {
        // Port 0 lets the system pick a free port; port() reads the chosen one back for the page's
        // URL.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // A single newConnection signal can stand for several waiting connections, so the loop
            // drains them all.
            while (QTcpSocket* client = server.nextPendingConnection()) {
                client->setParent(this);
                auto* up = new QTcpSocket(this);
                // Bytes the page sends before the upstream socket is connected stay in the
                // client's buffer; the connected handler below writes them out, so nothing sent
                // early is lost.
                connect(client, &QTcpSocket::readyRead, up, [client, up] {
                    if (up->state() == QAbstractSocket::ConnectedState)
                        up->write(client->readAll());
                });
                connect(up, &QTcpSocket::connected, client, [client, up] { up->write(client->readAll()); });
                connect(up, &QTcpSocket::readyRead, client, [this, client, up] {
                    const QByteArray bytes = up->readAll();
                    // Only a chunk that starts with the status line is recognised, as the
                    // handshake answer is the first thing the program sends on a connection that
                    // is being upgraded.
                    if (bytes.startsWith("HTTP/1.1 101"))
                        lastUpgradeMs = QDateTime::currentMSecsSinceEpoch();
                    client->write(bytes);
                });
                // One side ending ends the other once what it sent is passed on.
                auto ended = [](QTcpSocket* from, QTcpSocket* to) {
                    if (to->state() == QAbstractSocket::ConnectedState && from->isOpen())
                        to->write(from->readAll());
                    to->disconnectFromHost();
                    from->deleteLater();
                };
                connect(client, &QTcpSocket::disconnected, up, [client, up, ended] { ended(client, up); });
                connect(up, &QTcpSocket::disconnected, client, [client, up, ended] { ended(up, client); });
                // A connection refused while the program restarts would otherwise leave the page's
                // socket hanging; aborting it makes the page reconnect. A remote close is left to
                // the disconnected handler, which forwards the remaining bytes.
                connect(up, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError error) {
                    if (error != QAbstractSocket::RemoteHostClosedError)
                        client->abort(); // the program is not there (a restart)
                });
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                // The upstream port is read here, once per connection: sockets already paired keep
                // the port they were opened to.
                up->connectToHost(QHostAddress::LocalHost, upstream);
                pairs.emplace_back(client, up);
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
    // Aborting both sides discards buffered data at once, as a failing network would, instead of
    // closing politely. Clearing the list means a later drop touches only connections made after
    // this one.
    void dropAll()
    {
        for (auto& [client, up] : pairs) {
            if (client)
                client->abort();
            if (up)
                up->abort();
        }
        pairs.clear();
    }
};

// The browser side: one command per line, one JSON answer per line.
class Browser
{
public:
    QProcess node;
    QByteArray out;

    // Standard error is kept apart so the script's diagnostics never break its
    // one-JSON-object-per-line answers on standard output. Returning true only means node started;
    // the first ask waits for the page itself.
    bool start(const QString& url, const QString& script = QStringLiteral("tv.mjs"))
    {
        node.setProcessChannelMode(QProcess::SeparateChannels);
        node.setWorkingDirectory(kBrowserDir);
        node.start(QStringLiteral("node"), {script, url});
        return node.waitForStarted(5000);
    }
    // An empty command sends nothing and just waits for the next answer line, which is how the
    // script's ready line is read. On timeout, or when node ends without a line, the answer is an
    // empty object.
    QJsonObject ask(const QByteArray& command, int limitMs = 20000)
    {
        if (!command.isEmpty())
            node.write(command + '\n');
        QJsonObject answer;
        spinUntil(
            [&] {
                out += node.readAllStandardOutput();
                // Only a whole line is taken; the rest of the buffer stays in out for the next
                // ask, so two answers arriving together are read one per call.
                const qsizetype nl = out.indexOf('\n');
                if (nl < 0)
                    return node.state() == QProcess::NotRunning;
                answer = QJsonDocument::fromJson(out.left(nl)).object();
                out.remove(0, nl + 1);
                return true;
            },
            limitMs);
        return answer;
    }
    ~Browser()
    {
        // The script is asked to quit first so it can close its browser; after 5 s it is killed.
        node.write("quit\n");
        if (!node.waitForFinished(5000))
            node.kill();
        node.waitForFinished(2000);
    }
};

// The program and what its log says: the port it listens on and the seq of every call it made.
struct Host
{
    std::unique_ptr<HallHost::Program> program;
    // Log bytes not yet forming a whole line. Cleared on each start so a partial line from the
    // previous run is not joined to the new one's output.
    QByteArray log;
    QByteArray all; // everything the program said, for a failure's message
    // Seqs from every number-called line, across all restarts; a set, so the test compares
    // distinct calls with what the page showed.
    std::set<qint64> calls;
    // Zero until the listening line is read; reset on each start so waiting loops wait for the
    // restarted program's port, not the old one.
    quint16 port = 0;

    // The same directory is used on every start, so a restarted program finds the data and state
    // the previous run left.
    void start(const QTemporaryDir& dir, const QString& device)
    {
        log.clear();
        port = 0;
        // Tickets go to the parallel port (a file here), so the line carries polls and calls only.
        program = std::make_unique<HallHost::Program>(
            kBin, dir, device,
            QStringList{QStringLiteral("--headless"), QStringLiteral("--http"), QStringLiteral("127.0.0.1:0"),
                        QStringLiteral("--lpt-device"), dir.filePath(QStringLiteral("lpt.out"))});
    }
    void read()
    {
        if (!program)
            return;
        const QByteArray more = program->log();
        log += more;
        all += more;
        // Once the kept text passes 200000 bytes only its last 100000 are kept, enough for the
        // tail a failure message prints.
        if (all.size() > 200000)
            all = all.right(100000);
        static const QRegularExpression listening(
            QStringLiteral("web server on http://127\\.0\\.0\\.1:(\\d+)"));
        static const QRegularExpression called(QStringLiteral("#(\\d+) .* number called:"));
        qsizetype nl;
        while ((nl = log.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(log.left(nl));
            log.remove(0, nl + 1);
            if (const auto m = listening.match(line); m.hasMatch())
                port = quint16(m.captured(1).toUInt());
            if (const auto m = called.match(line); m.hasMatch())
                calls.insert(m.captured(1).toLongLong());
        }
    }
    bool stop()
    {
        // The log is read while the program shuts down, so calls it reports on the way out still
        // reach calls. Returns whether it ended within 15 s.
        program->process.terminate();
        const bool ended = spinUntil(
            [&] {
                read();
                return program->process.state() == QProcess::NotRunning;
            },
            15000);
        read();
        return ended;
    }
};

// Customers: a ticket at a key, and a moment later the next counter of that key asks for it (unless its
// keypad still has a key on its way: a counter asked again while it serves calls nobody).
class Customers : public QObject
{
public:
    HallSimulator& sim;
    QTimer timer;
    // Counts the customers so far; it selects the key and the counter for each one.
    int n = 0;
    explicit Customers(HallSimulator& s, int periodMs) : sim(s)
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            // Keys alternate, and each key's two counters take turns: n = 0 gives key 1 at counter
            // 1, n = 1 key 2 at counter 3, n = 2 key 1 at counter 2, n = 3 key 2 at counter 4,
            // then it repeats.
            const int key = 1 + n % 2;
            const int counter = key == 1 ? 1 + (n / 2) % 2 : 3 + (n / 2) % 2;
            sim.pressDispenserKey(key == 1 ? 255 : 170, key);
            // The press comes 900 ms after the ticket so the program has seen the customer. The
            // pending check keeps a counter from being pressed again while an earlier press is
            // still on its way, which would call nobody.
            QTimer::singleShot(900, this, [this, counter] {
                if (sim.pending(counter) == 0)
                    sim.pressNext(counter);
            });
            ++n;
        });
        // Customers are made only as long as this object lives: when the test's block ends, the
        // timer stops and singleShots tied to this object are dropped.
        timer.start(periodMs);
    }
};

} // namespace

TEST(WebBrowser, WhatIsMissingIsNamedWithHowToGetIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString browserDir = dir.filePath(QStringLiteral("browser"));
    const QString chromium = dir.filePath(QStringLiteral("bin/chromium"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // Each stub tool is a one-line shell script with the owner's execute bit; only its presence
    // and that bit matter to missingForBrowser. True only if the file was written and made
    // executable.
    const auto tool = [&](const char* name) {
        QFile f(QDir(bin).filePath(QLatin1String(name)));
        return f.open(QIODevice::WriteOnly) && f.write("#!/bin/sh\n") > 0 &&
               f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    };
    const auto module = [&](const char* name) {
        return QDir().mkpath(browserDir + QStringLiteral("/node_modules/") + QLatin1String(name));
    };
    ASSERT_TRUE(tool("node") && tool("npm") && tool("chromium") && module("puppeteer-core") &&
                module("axe-core"));
    // With every stub and both package directories present, nothing is reported missing.
    EXPECT_EQ(missingForBrowser(browserDir, {bin}, chromium), QStringList());

    const auto joined = [&](const QStringList& path, const QString& browser) {
        return missingForBrowser(browserDir, path, browser).join(QStringLiteral("; "));
    };
    // (An empty list would be the machine's own PATH.)
    const QStringList nowhere{dir.filePath(QStringLiteral("nowhere"))};
    // The directory searched here does not exist, so node cannot be found there.
    EXPECT_TRUE(joined(nowhere, chromium).contains(QStringLiteral("node (the nodejs package)")));
    // A browser path to a file that does not exist is named in its entry.
    EXPECT_TRUE(joined({bin}, bin + QStringLiteral("/none")).contains(QStringLiteral("/none (the chromium")));
    ASSERT_TRUE(QDir(browserDir + QStringLiteral("/node_modules/axe-core")).removeRecursively());
    // With only axe-core gone and npm on the path, the list is that one entry, word for word, with
    // no npm note.
    EXPECT_EQ(joined({bin}, chromium),
              QStringLiteral("axe-core in %1/node_modules (npm ci there)").arg(browserDir));
    ASSERT_TRUE(QFile::remove(QDir(bin).filePath(QStringLiteral("npm"))));
    // With npm gone too, the same entry gains the note that npm is missing as well.
    EXPECT_TRUE(joined({bin}, chromium).endsWith(QStringLiteral("(npm ci there; npm is missing too)")));
}

TEST(WebBrowser, TheTvPageShowsEveryCallInTimeOnceAndInTurn)
{
    // Where the browser test must run (CI), a machine without what it needs fails rather than skips.
    if (const QStringList missing = missingForBrowser(
            kBrowserDir, qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts),
            chromiumPath());
        !missing.isEmpty()) {
        const std::string what = "the browser test needs " + missing.join(QStringLiteral("; ")).toStdString();
        // Setting QC_REQUIRE_BROWSER to 1 turns the skip into a failure, so a machine meant to run
        // this test cannot quietly pass over it.
        if (qEnvironmentVariable("QC_REQUIRE_BROWSER") == QLatin1String("1"))
            FAIL() << what << " (QC_REQUIRE_BROWSER=1)";
        GTEST_SKIP() << what;
    }
    const int targetCalls = envInt("QC_WEB_CALLS", 200);
    // In CTest: QC_WEB_CALLS and QC_WEB_DISCONNECTS from tests/web/CMakeLists.txt.
    const int disconnects = envInt("QC_WEB_DISCONNECTS", 20);
    const int restarts = 2;

    HallSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    TitleSettings title;
    // Tickets are printed to the parallel port, whose device is the empty lpt.out created below
    // and passed by Host::start; the title file is written before prepareData sets up the rest of
    // the data directory.
    title.chkLPT = 1;
    QFile titleFile(QDir(data).filePath(QLatin1String(Configuration::kTitleFile)));
    ASSERT_TRUE(titleFile.open(QIODevice::WriteOnly));
    titleFile.write(title.toBytes());
    titleFile.close();
    HallHost::prepareData(data);
    QFile lpt(dir.filePath(QStringLiteral("lpt.out")));
    ASSERT_TRUE(lpt.open(QIODevice::WriteOnly));
    lpt.close();
    Host host;
    host.start(dir, sim.devicePath());
    ASSERT_TRUE(spinUntil(
        [&] {
            host.read();
            return host.port != 0;
        },
        15000))
        << host.log.constData();
    Proxy proxy;
    // Set before the browser starts, so the page's first connection through the proxy reaches the
    // program.
    proxy.upstream = host.port;
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port());

    Browser browser;
    ASSERT_TRUE(browser.start(url));
    const QJsonObject ready = browser.ask({}, 30000);
    ASSERT_TRUE(ready.value("ready").toBool())
        << QJsonDocument(ready).toJson().constData() << browser.node.readAllStandardError().constData();
    // The hall's seq once the page is ready, read straight from the program rather than through
    // the proxy; only calls after it are expected on the page.
    const qint64 readySeq = get(host.port, "/api/v1/hall").json().value("seq").toInteger();

    // 1. Four counters at once, before anyone is served: four calls, each in the large spot for its turn,
    // highlighted.
    for (int i = 0; i < 2; ++i) {
        sim.pressDispenserKey(255, 1);
        sim.pressDispenserKey(170, 2);
    }
    // Waits until the program reports at least two customers waiting at each of the two keys, so
    // none of the four presses below finds the queue empty.
    ASSERT_TRUE(spinUntil(
        [&] {
            host.read();
            const QJsonArray waiting = get(host.port, "/api/v1/hall").json().value("waiting").toArray();
            return waiting.size() == 2 && waiting[0].toObject().value("waiting").toInt() >= 2 &&
                   waiting[1].toObject().value("waiting").toInt() >= 2;
        },
        20000));
    const qint64 fourSeq = get(host.port, "/api/v1/hall").json().value("seq").toInteger();
    const size_t callsBefore = host.calls.size();
    for (int counter = 1; counter <= 4; ++counter)
        sim.pressNext(counter);
    ASSERT_TRUE(spinUntil(
        [&] {
            host.read();
            return host.calls.size() >= callsBefore + 4;
        },
        15000))
        << host.calls.size() - callsBefore << " calls\n"
        << host.all.right(4000).constData();
    // Returning false keeps the loop running for the whole 11 s while it reads the log: the four
    // calls take their turns on the page in that time, at least 2.8 s apart each.
    spinUntil(
        [&] {
            host.read();
            return false;
        },
        11000);
    // The page's turns since fourSeq: exactly the four calls, each highlighted as new, each start
    // at least 2800 ms after the one before it.
    const QJsonArray turns = browser.ask("turns " + QByteArray::number(fourSeq)).value("turns").toArray();
    ASSERT_EQ(turns.size(), 4) << QJsonDocument(turns).toJson().constData();
    for (qsizetype i = 0; i < turns.size(); ++i) {
        EXPECT_TRUE(turns[i].toObject().value("fresh").toBool()) << i;
        if (i + 1 < turns.size()) {
            EXPECT_GE(turns[i + 1].toObject().value("t").toInteger() -
                          turns[i].toObject().value("t").toInteger(),
                      2800)
                << i;
        }
    }

    // 2. Calls one after another: each shows on the page within 200 ms (p95) of the program raising it,
    // which is the moment the counter's frame reached it.
    {
        // A customer every 150 ms until targetCalls more calls have been logged; leaving the block
        // stops them.
        Customers customers(sim, 150);
        const size_t before = host.calls.size();
        ASSERT_TRUE(spinUntil(
            [&] {
                host.read();
                return host.calls.size() >= before + size_t(targetCalls);
            },
            envInt("QC_WEB_CALL_LIMIT_MS", 240000)))
            << host.calls.size() - before << " calls\n"
            << host.all.right(3000).constData();
    }
    // 1.5 s more for the last calls to reach the page before it is asked for its figures.
    spinUntil(
        [&] {
            host.read();
            return false;
        },
        1500);
    // Latency of every call since readySeq, from the program raising it to the page showing it;
    // "missing" lists calls the page never showed.
    const QJsonObject latency = browser.ask("latency " + QByteArray::number(readySeq));
    std::printf("calls shown on /tv: %d, after the program raised them: p50 %d ms, p95 %d ms, max %d ms\n",
                latency.value("count").toInt(), latency.value("p50").toInt(), latency.value("p95").toInt(),
                latency.value("max").toInt());
    RecordProperty("latency_p50_ms", latency.value("p50").toInt());
    RecordProperty("latency_p95_ms", latency.value("p95").toInt());
    RecordProperty("latency_max_ms", latency.value("max").toInt());
    EXPECT_GE(latency.value("calls").toInt(), targetCalls);
    EXPECT_TRUE(latency.value("missing").toArray().isEmpty()) << QJsonDocument(latency).toJson().constData();
    EXPECT_LE(latency.value("p95").toInt(), 200);

    // 3. Axe and screenshots, with calls on the page.
    const QString shots = QStringLiteral(QC_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    // Axe runs on both pages and screenshots go to the directory; an empty violation list for each
    // page passes.
    const QJsonObject checked = browser.ask("check " + shots.toUtf8(), 60000);
    ASSERT_TRUE(checked.contains("tv") && checked.contains("dashboard"))
        << QJsonDocument(checked).toJson().constData();
    EXPECT_TRUE(checked.value("tv").toArray().isEmpty()) << QJsonDocument(checked).toJson().constData();
    EXPECT_TRUE(checked.value("dashboard").toArray().isEmpty())
        << QJsonDocument(checked).toJson().constData();
    std::printf("the TV page shows: %s\n",
                QJsonDocument(checked.value("page").toObject()).toJson(QJsonDocument::Compact).constData());

    // 4. A busy hall while the network drops the page and the program restarts: back within 3 s each
    // time, every call shown once.
    {
        Customers customers(sim, 250);
        std::vector<qint64> backMs;
        for (int i = 0; i < disconnects; ++i) {
            // A pause of 150 to 449 ms before each drop, so drops land at varied moments of the
            // stream rather than in step with the customers.
            spinUntil(
                [&] {
                    host.read();
                    return false;
                },
                150 + QRandomGenerator::global()->bounded(300));
            const qint64 dropped = QDateTime::currentMSecsSinceEpoch();
            // Zeroed before the drop so that only a handshake made after it ends the wait below.
            proxy.lastUpgradeMs = 0;
            proxy.dropAll();
            EXPECT_TRUE(spinUntil(
                [&] {
                    host.read();
                    return proxy.lastUpgradeMs != 0;
                },
                3000))
                << "disconnect " << i;
            // The time from the drop to the first handshake the proxy passed back, that is until
            // the page was on the stream again.
            backMs.push_back(proxy.lastUpgradeMs - dropped);
        }
        for (int r = 0; r < restarts; ++r) {
            // Between stop and the new port being known, the page's attempts go to the old port
            // and are refused; the proxy aborts them, so the page keeps trying until the program
            // is back.
            ASSERT_TRUE(host.stop());
            host.start(dir, sim.devicePath());
            ASSERT_TRUE(spinUntil(
                [&] {
                    host.read();
                    return host.port != 0;
                },
                15000));
            proxy.upstream = host.port;
            // Timed from the moment the proxy is pointed at the new port, not from the stop.
            const qint64 up = QDateTime::currentMSecsSinceEpoch();
            proxy.lastUpgradeMs = 0;
            EXPECT_TRUE(spinUntil(
                [&] {
                    host.read();
                    return proxy.lastUpgradeMs != 0;
                },
                3000))
                << "restart " << r;
            backMs.push_back(proxy.lastUpgradeMs - up);
            // Calls again after the start delay, then on.
            spinUntil(
                [&] {
                    host.read();
                    return false;
                },
                8000);
        }
        // Sorted for the maximum and the median: with 20 drops and 2 restarts there are 22 times,
        // and the median is the twelfth, at index 11.
        std::sort(backMs.begin(), backMs.end());
        std::printf("%d forced disconnects and %d restarts: back on the stream after at most %lld ms (median "
                    "%lld ms)\n",
                    disconnects, restarts, backMs.back(), backMs[backMs.size() / 2]);
        RecordProperty("reconnect_max_ms", int(backMs.back()));
    }
    spinUntil(
        [&] {
            host.read();
            return false;
        },
        3000);
    // How many times the page showed each call since readySeq, keyed by the call's seq as text.
    const QJsonObject shown = browser.ask("shown " + QByteArray::number(readySeq));
    const QJsonObject counts = shown.value("counts").toObject();
    int missed = 0;
    int twice = 0;
    for (qint64 seq : host.calls) {
        const int n = counts.value(QString::number(seq)).toInt();
        // Only calls after readySeq count as missed; the comparisons add 0 or 1 each.
        missed += n == 0 && seq > readySeq;
        twice += n > 1;
    }
    std::printf("calls in all: %zu, missed on the page: %d, shown twice: %d\n", host.calls.size(), missed,
                twice);
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(twice, 0);
    // With none missed, the number of distinct seqs the page showed equalling the host's calls
    // after readySeq means the page showed no call the program did not make.
    EXPECT_EQ(qsizetype(counts.size()), qsizetype(std::count_if(host.calls.begin(), host.calls.end(),
                                                                [&](qint64 s) { return s > readySeq; })));
    EXPECT_TRUE(shown.value("problems").toArray().isEmpty()) << QJsonDocument(shown).toJson().constData();
    host.stop();
}

// The dashboard in a real Chromium against the program on the simulated hall: its tables fit their cards
// at the screens a branch has, in Vietnamese and English (the browser's language first, then the
// switch); its events read as sentences; a printer shows what it printed, never "silent"; and a number
// served across a restart is not timed from its call.
TEST(WebBrowser, TheDashboardFitsSpeaksBothLanguagesAndSaysWhatHappened)
{
    // This test only skips when its tools are missing, and looks for the browser at the fixed
    // system path rather than through chromiumPath.
    if (!QFile::exists(kBrowserDir + QStringLiteral("/node_modules/puppeteer-core")) ||
        !QFile::exists(QStringLiteral("/usr/bin/chromium")))
        GTEST_SKIP() << "no puppeteer-core (npm ci in tests/web/browser) or no chromium";
    HallSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(HallHost::prepareData(data)); // tickets printed by the dispensers' printers
    Host host;
    host.start(dir, sim.devicePath());
    // Reused after the restart further down, when the port is read again from the new program's
    // log.
    auto started = [&] {
        return spinUntil(
            [&] {
                host.read();
                return host.port != 0;
            },
            15000);
    };
    ASSERT_TRUE(started()) << host.all.constData();
    // Built on each use because host.port changes when the program restarts.
    auto url = [&] { return QStringLiteral("http://127.0.0.1:%1/").arg(host.port).toUtf8(); };
    auto hall = [&] { return get(host.port, "/api/v1/hall").json(); };
    // Counters are numbered from 1, the array from 0.
    auto counter = [&](int c) { return hall().value("counters").toArray().at(c - 1).toObject(); };

    Browser browser;
    ASSERT_TRUE(browser.start(QString(), QStringLiteral("dashboard.mjs")));
    // An entry may be an object with its text under "text" or a plain string; both read as text.
    auto texts = [](const QJsonObject& page, const char* name) {
        QStringList out;
        for (const QJsonValue& v : page.value(QLatin1String(name)).toArray())
            out << (v.isObject() ? v.toObject().value("text").toString() : v.toString());
        return out;
    };
    auto has = [](const QStringList& list, const QString& part) {
        return std::any_of(list.begin(), list.end(), [&](const QString& s) { return s.contains(part); });
    };

    // A browser that prefers Vietnamese gets the page in Vietnamese.
    QJsonObject page = browser.ask("open " + url() + " vi-VN,vi,en-US");
    ASSERT_EQ(page.value("lang").toString(), "vi") << QJsonDocument(page).toJson().constData();
    EXPECT_EQ(page.value("heading").toString(), QStringLiteral("Sảnh giao dịch"));
    EXPECT_EQ(texts(page, "headers").value(0), QStringLiteral("Quầy"));
    EXPECT_EQ(texts(page, "pressed"), QStringList{"vi"});

    // A customer at each dispenser; counter 1 calls the first, counter 3 the second and finishes it.
    sim.pressDispenserKey(255, 1);
    sim.pressDispenserKey(170, 2);
    ASSERT_TRUE(spinUntil(
        [&] {
            host.read();
            const QJsonArray waiting = hall().value("waiting").toArray();
            return waiting.at(0).toObject().value("waiting").toInt() == 1 &&
                   waiting.at(1).toObject().value("waiting").toInt() == 1;
        },
        20000));
    // Counter 1 takes the key 1 customer and counter 3 the key 2 one, so first and second below
    // are the tickets from dispensers 255 and 170.
    sim.pressNext(1);
    sim.pressNext(3);
    ASSERT_TRUE(spinUntil(
        [&] {
            host.read();
            return !counter(1).value("serving").isNull() && !counter(3).value("serving").isNull();
        },
        20000));
    const QString first = counter(1).value("serving").toString();
    const QString second = counter(3).value("serving").toString();
    // A second press at counter 3 finishes second, which gives the finishing event the wait below
    // looks for.
    sim.pressNext(3);
    ASSERT_TRUE(spinUntil(
        [&] {
            host.read();
            // The page is read again on each try, since the events and the printers' last tickets
            // arrive from the program a moment after the press.
            page = browser.ask("show");
            return has(texts(page, "events"), QStringLiteral("quầy 3 phục vụ xong số ")) &&
                   has(texts(page, "units"), QStringLiteral("máy in 253: vé cuối ") + second);
        },
        20000))
        << QJsonDocument(page).toJson().constData();
    QStringList events = texts(page, "events");
    for (const QString& want :
         {QStringLiteral("khách bấm phím 1 tại máy phát số 255: số ") + first,
          QStringLiteral("máy in 254 đã in vé ") + first, QStringLiteral("quầy 1 được giao gọi số ") + first})
        EXPECT_TRUE(has(events, want)) << want.toStdString() << "\n" << events.join('\n').toStdString();

    // The switch: the same events said again in English, and the choice kept for the next visit.
    page = browser.ask("switch en");
    EXPECT_EQ(page.value("lang").toString(), "en");
    EXPECT_EQ(texts(page, "pressed"), QStringList{"en"});
    EXPECT_EQ(texts(page, "headers").value(0), QStringLiteral("Counter"));
    events = texts(page, "events");
    // The English list is as long as a fresh reading of the same page, so switching said the same
    // events again without adding or losing any.
    ASSERT_EQ(events.size(), texts(browser.ask("show"), "events").size());
    for (const QString& want : {QStringLiteral("a customer presses key 1 at dispenser 255: ticket ") + first,
                                QStringLiteral("a customer presses key 2 at dispenser 170: ticket ") + second,
                                QStringLiteral("printer 254 printed ticket ") + first,
                                QStringLiteral("counter 1 is told to call ") + first,
                                QStringLiteral("counter 3 finishes ") + second + QStringLiteral(" after ")})
        EXPECT_TRUE(has(events, want)) << want.toStdString() << "\n" << events.join('\n').toStdString();
    // Each event reads as a sentence: seq, time, then a lower-case word; braces or underscores
    // would be raw data or field names showing through.
    for (const QString& e : events) {
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^#\\d+ \\d\\d:\\d\\d:\\d\\d [a-z]")).match(e).hasMatch())
            << e.toStdString();
        EXPECT_FALSE(e.contains(QLatin1Char('{')) || e.contains(QLatin1Char('_'))) << e.toStdString();
    }
    // The printers are never polled: each shows its last ticket, and neither is red without a fault.
    for (const QJsonValue& v : page.value("units").toArray()) {
        const QString text = v.toObject().value("text").toString();
        if (!text.startsWith(QLatin1String("printer ")))
            continue;
        EXPECT_FALSE(v.toObject().value("red").toBool()) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("silent"))) << text.toStdString();
    }
    EXPECT_TRUE(has(texts(page, "units"), QStringLiteral("printer 254: last ticket ") + first + " at "));
    EXPECT_TRUE(has(texts(page, "units"), QStringLiteral("printer 253: last ticket ") + second + " at "));

    // Nothing is cut at the screens a branch has, in either language, and the screen's width is used.
    const QString shots = QStringLiteral(QC_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    struct Screen
    {
        int width, height, columns;
    };
    // Each language at three screen sizes, expecting 2, 3 and 4 card columns as the width grows.
    for (const char* lang : {"vi", "en"}) {
        browser.ask("switch " + QByteArray(lang));
        for (const Screen& s : {Screen{1366, 768, 2}, Screen{1920, 1080, 3}, Screen{2560, 1440, 4}}) {
            const QString file = QStringLiteral("%1/dashboard-%2-%3x%4.png")
                                     .arg(shots, QLatin1String(lang))
                                     .arg(s.width)
                                     .arg(s.height);
            // The service levels' table comes with the journal's next reading, a moment after the page.
            QJsonObject fit;
            // Asked again until three tables are there, since the service levels' table arrives
            // with a later reading.
            spinUntil(
                [&] {
                    host.read();
                    fit = browser.ask(
                        QStringLiteral("fit %1 %2 %3").arg(s.width).arg(s.height).arg(file).toUtf8());
                    return fit.value("tables").toArray().size() == 3;
                },
                20000);
            const std::string at = lang + std::string(" ") + std::to_string(s.width) + "\n" +
                                   QJsonDocument(fit).toJson().toStdString();
            const QJsonArray tables = fit.value("tables").toArray();
            EXPECT_EQ(tables.size(), 3) << at; // counters, waiting, service levels
            for (const QJsonValue& t : tables) {
                // A table whose scrolling width exceeds its box is cut; a card whose right edge
                // passes the screen width runs off the screen.
                EXPECT_LE(t.toObject().value("scrollWidth").toInt(), t.toObject().value("boxWidth").toInt())
                    << at;
                EXPECT_LE(t.toObject().value("cardRight").toInt(), s.width) << at;
            }
            EXPECT_LE(fit.value("pageWidth").toInt(), fit.value("viewWidth").toInt()) << at;
            EXPECT_EQ(fit.value("columns").toInt(), s.columns) << at;
        }
    }
    browser.ask("fit 1366 768 " + (shots + QStringLiteral("/dashboard-en-1366x768.png")).toUtf8());
    browser.ask("events " + (shots + QStringLiteral("/dashboard-events-en.png")).toUtf8());
    browser.ask("switch vi");
    browser.ask("events " + (shots + QStringLiteral("/dashboard-events-vi.png")).toUtf8());
    // The choice outlives the page, over the browser's own preference.
    browser.ask("switch en");
    // After choosing English, a reload stays English even though this browser prefers Vietnamese.
    EXPECT_EQ(browser.ask("reload").value("lang").toString(), "en");
    const QJsonObject axe = browser.ask("axe", 60000);
    EXPECT_TRUE(axe.value("violations").toArray().isEmpty()) << QJsonDocument(axe).toJson().constData();

    // A browser that prefers neither language gets English; one that prefers English, too.
    EXPECT_EQ(browser.ask("open " + url() + " fr-FR,de").value("lang").toString(), "en");

    // The program stops while counter 1 serves and starts again: the counter's number is served across
    // the restart, not timed from its call.
    ASSERT_TRUE(host.stop());
    // Two seconds with the program down, and nothing to wait for, before it starts again.
    spinUntil([] { return false; }, 2000);
    host.start(dir, sim.devicePath());
    ASSERT_TRUE(started()) << host.all.constData();
    // Counter 1 still serves first from before the stop, and the program marks that number as
    // served across the restart.
    EXPECT_TRUE(counter(1).value("before_restart").toBool())
        << QJsonDocument(counter(1)).toJson().constData();
    page = browser.ask("open " + url() + " en-GB,en");
    // In the first counter row, index 3 holds the number served and index 4 its time, given as
    // words instead of a duration measured from the call.
    const QJsonArray row = page.value("counters").toArray().at(0).toArray();
    EXPECT_EQ(row.at(3).toString(), first);
    EXPECT_EQ(row.at(4).toString(), QStringLiteral("before the restart"));
    page = browser.ask("switch vi");
    EXPECT_EQ(page.value("counters").toArray().at(0).toArray().at(4).toString(),
              QStringLiteral("từ trước khi khởi động lại"));

    // The controller goes away while printer 254 prints a ticket: the printer turns red with the ticket
    // it cut short, and printer 253 stays as it was.
    browser.ask("switch en");
    // On the first frame to printer 1 the simulator hangs up; singleShot with 0 lets the handler
    // return before the line goes away. The connection stays for the rest of the test.
    QObject::connect(&sim, &HallSimulator::frameReceived, &sim, [&sim](const HallSimulator::Record& r) {
        if (r.frame.address == Units::kPrinter1)
            QTimer::singleShot(0, &sim, [&sim] { sim.hangUp(); });
    });
    sim.pressDispenserKey(Units::kDispenser1, 1);
    // The unit whose text starts with "printer N:", or an empty object, whose "red" then reads
    // false.
    auto printerText = [&](const QJsonObject& shown, int address) {
        for (const QJsonValue& v : shown.value("units").toArray())
            if (v.toObject().value("text").toString().startsWith(QStringLiteral("printer %1:").arg(address)))
                return v.toObject();
        return QJsonObject();
    };
    EXPECT_TRUE(spinUntil(
        [&] {
            host.read();
            page = browser.ask("show");
            return printerText(page, Units::kPrinter1).value("red").toBool();
        },
        20000))
        << QJsonDocument(page).toJson().constData() << host.all.right(3000).constData();
    EXPECT_TRUE(printerText(page, Units::kPrinter1)
                    .value("text")
                    .toString()
                    .contains(QLatin1String(" not printed whole")))
        << QJsonDocument(page).toJson().constData();
    EXPECT_FALSE(printerText(page, Units::kPrinter2).value("red").toBool());
    browser.ask("fit 1366 768 " + (shots + QStringLiteral("/dashboard-printer-fault.png")).toUtf8());
    EXPECT_TRUE(page.value("problems").toArray().isEmpty()) << QJsonDocument(page).toJson().constData();
    host.stop();
}

// The head office's page in both languages, over an answer of the shape the head office's reader gives
// (its figures from a real central database are the central tests' own): the browser's language first,
// then the switch, the dates in the page's language.
TEST(WebBrowser, TheHeadOfficePageSpeaksBothLanguages)
{
    if (!QFile::exists(kBrowserDir + QStringLiteral("/node_modules/puppeteer-core")) ||
        !QFile::exists(QStringLiteral("/usr/bin/chromium")))
        GTEST_SKIP() << "no puppeteer-core (npm ci in tests/web/browser) or no chromium";
    QTemporaryDir dir;
    FakeClock clock;
    HallEvents events(clock, QString());
    LiveHall live(events.nextSeq(), {});
    WebOptions options;
    options.port = 0;
    options.dataDir = dir.path();
    // Every head office request gets this fixed answer with status 200, whatever its query; B02
    // has no last batch and a clock 300 s off, which the cases below look for.
    options.headOffice = [](const QUrlQuery&, int* status) {
        *status = 200;
        return QByteArray(R"({"from":"2026-12-01","to":"2026-12-13","silent_minutes":30,
            "branches":[{"branch":"B01","branch_name":"Hoàn Kiếm","tickets":812,"within_target_pct":91.5,
                         "wait_p90_s":420,"last_event":"2026-12-13T09:40:00+07:00",
                         "last_batch":"2026-12-13T09:40:05+07:00","shipping":true},
                        {"branch":"B02","branch_name":"Cầu Giấy","tickets":95,"within_target_pct":64.2,
                         "wait_p90_s":1310,"last_event":"2026-12-13T07:02:00+07:00",
                         "last_batch":null,"shipping":false}],
            "worst_hours":[{"hour":11,"tickets":140,"within_target_pct":71.0}],
            "clocks_off":[{"branch":"B02","clock_offset_s":300}]})");
    };
    WebServer server(live, options);
    QString error;
    ASSERT_TRUE(server.listen(&error)) << error.toStdString();
    // The token comes from the same directory the server was given as its data directory.
    const QByteArray target =
        QStringLiteral("http://127.0.0.1:%1/head-office?token=").arg(server.port()).toUtf8() +
        WebToken::ensure(dir.path());

    Browser browser;
    ASSERT_TRUE(browser.start(QString(), QStringLiteral("dashboard.mjs")));
    auto joined = [](const QJsonObject& page, const char* name) {
        QStringList out;
        for (const QJsonValue& v : page.value(QLatin1String(name)).toArray())
            out << v.toString();
        return out.join(QLatin1Char('\n'));
    };
    struct Case
    {
        QByteArray command;
        const char* lang;
        QString heading, range, firstHeader, silent, clocks;
    };
    // The first case opens in Vietnamese, the second switches that same page to English, the third
    // opens afresh with an English browser; only the last checks the clocks list, the others the
    // never-sent batch.
    const std::vector<Case> cases{
        {"office " + target + " vi-VN,vi", "vi", QStringLiteral("Hội sở"),
         QStringLiteral("2026-12-01 đến 2026-12-13"), QStringLiteral("Chi nhánh"),
         QStringLiteral("B02 Cầu Giấy: sự kiện cuối "), QStringLiteral("lần gửi cuối chưa bao giờ")},
        {"switch en", "en", QStringLiteral("The head office"), QStringLiteral("2026-12-01 to 2026-12-13"),
         QStringLiteral("Branch"), QStringLiteral("B02 Cầu Giấy: last event "),
         QStringLiteral("last batch never")},
        {"office " + target + " en-US,en", "en", QStringLiteral("The head office"),
         QStringLiteral("2026-12-01 to 2026-12-13"), QStringLiteral("Branch"),
         QStringLiteral("B02 Cầu Giấy: last event "), QStringLiteral("B02 +300 s")},
    };
    for (const Case& c : cases) {
        const QJsonObject page = browser.ask(c.command);
        const std::string at = c.command.toStdString() + "\n" + QJsonDocument(page).toJson().toStdString();
        EXPECT_EQ(page.value("lang").toString(), QLatin1String(c.lang)) << at;
        EXPECT_EQ(page.value("heading").toString(), c.heading) << at;
        EXPECT_EQ(joined(page, "range"), c.range) << at;
        EXPECT_EQ(page.value("headers").toArray().at(0).toString(), c.firstHeader) << at;
        EXPECT_TRUE(joined(page, "office").contains(c.silent)) << at;
        EXPECT_TRUE(joined(page, "office").contains(c.clocks)) << at;
        EXPECT_TRUE(page.value("problems").toArray().isEmpty()) << at;
    }
}
