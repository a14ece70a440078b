#pragma once

#include "web/LiveHall.h"
#include "web/WebServer.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

class HallEvents;

// The web server as the program runs it: the live hall fed on the hall's thread by its events (and
// sampled every second for what comes without one), the server on a thread of its own, so that no
// client, however many or however slow, holds up the polling of the hall.
class WebService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWebNiceness = 10;
    WebService(HallEvents& events, HallSources sources, WebOptions options, QObject* parent = nullptr);
    ~WebService() override;

    // Starts listening; onStarted gets the base URL (on the hall's thread) once the port is open.
    void start(std::function<void(const QString& baseUrl)> onStarted = {});
    LiveHall& hall() { return *m_hall; }

private:
    HallEvents& m_events;
    std::unique_ptr<LiveHall> m_hall;
    QThread m_thread;
    WebServer* m_server = nullptr;
    QTimer m_refresh;
};
