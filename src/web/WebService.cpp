#include "web/WebService.h"

#include "core/HallEvents.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

WebService::WebService(HallEvents& events, HallSources sources, WebOptions options, QObject* parent)
    : QObject(parent), m_events(events),
      m_hall(std::make_unique<LiveHall>(events.nextSeq(), std::move(sources)))
{
    m_events.subscribe(*m_hall);
    m_server = new WebServer(*m_hall, std::move(options));
    m_server->moveToThread(&m_thread);
    connect(m_hall.get(), &LiveHall::published, m_server, &WebServer::push);
    m_thread.setObjectName(QStringLiteral("web"));
    m_thread.start();
    // The hall comes first: when the processor is short, the server's thread yields to the hall's
    // polling (a niceness of its own; it still takes all the time nobody else wants).
    QMetaObject::invokeMethod(
        m_server, [] { ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), kWebNiceness); },
        Qt::QueuedConnection);
    connect(&m_refresh, &QTimer::timeout, m_hall.get(), &LiveHall::refresh);
    // On the second the hall's other refreshes share, rather than a wake-up of its own.
    m_refresh.setTimerType(Qt::VeryCoarseTimer);
    m_refresh.start(1000);
}

WebService::~WebService()
{
    m_refresh.stop();
    m_events.unsubscribe(*m_hall);
    // The server and its sockets go on their own thread, then the thread ends.
    WebServer* server = m_server;
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void WebService::start(std::function<void(const QString&)> onStarted)
{
    if (onStarted)
        connect(m_server, &WebServer::started, this, [onStarted](const QString& url) { onStarted(url); });
    QMetaObject::invokeMethod(m_server, &WebServer::start, Qt::QueuedConnection);
}
