#pragma once

#include "SimCodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>

#include <deque>
#include <map>
#include <vector>

class QSocketNotifier;

// A controller with its units on a pseudo-terminal: dispensers 255 and 170, printers 254 and 253,
// counters 1 to 4 and boards 2 to 4. It answers each poll with the unit's pending event or a report,
// acknowledges every other host frame, records what it received, and fails on demand.
class HallSimulator : public QObject
{
    Q_OBJECT
public:
    struct Record
    {
        qint64 atMs = 0; // since start
        SimCodec::HostFrame frame;
    };

    explicit HallSimulator(QObject* parent = nullptr);
    ~HallSimulator() override;

    // Opens the pseudo-terminal; the host opens devicePath().
    bool start();
    QString devicePath() const { return m_device; }
    // The controller goes away: the pseudo-terminal is closed under the host.
    void hangUp();
    bool running() const { return m_master >= 0; }

    // Key presses wait at their unit until it is polled.
    void pressDispenserKey(int dispenser, int key);
    void pressCounterKey(int unit, const QByteArray& code, const QByteArray& data = QByteArray());
    // The unit does not answer its next n polls.
    void silence(int unit, int polls);
    // The unit's next answer comes after ms.
    void answerLate(int unit, int ms);
    // The unit's next answer carries a wrong checksum.
    void corruptNextAnswer(int unit);
    // The unit's next answer is one character too long.
    void tooLongNextAnswer(int unit);
    // Bytes written to the line at once, outside any frame.
    void sendRaw(const QByteArray& bytes);
    // Random faults on about one poll in every n (0: none), from a fixed seed.
    void setRandomFaults(int oneIn, quint32 seed);
    // Customers arrive and counters serve them at random (the demo).
    void setRandomCustomers(bool on);

    const std::vector<Record>& received() const { return m_received; }
    QByteArray displayText(int unit) const
    {
        return m_display.count(unit) ? m_display.at(unit) : QByteArray();
    }
    QByteArray boardText(const QByteArray& boardAddress) const;
    std::vector<QByteArray> printerFrames(int printer) const;
    int polls(int unit) const { return m_polls.count(unit) ? m_polls.at(unit) : 0; }

signals:
    void frameReceived(const HallSimulator::Record& record);
    void hungUp();

private:
    struct Unit
    {
        std::deque<std::pair<QByteArray, QByteArray>> pending; // code, data
        int silent = 0;
        int lateMs = 0;
        bool corrupt = false;
        bool tooLong = false;
        bool serving = false;
        QByteArray number = "0000";
        qint64 servingSince = 0;
    };

    void onReadable();
    void onFrame(const QByteArray& raw);
    void answerPoll(int address);
    void write(const QByteArray& bytes);
    void customerTick();

    int m_master = -1;
    int m_slave = -1;
    QString m_device;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_partial;
    bool m_inFrame = false;
    int m_lastPolled = 0;
    std::map<int, Unit> m_units;
    std::map<int, int> m_polls;
    std::map<int, QByteArray> m_display;
    std::map<QByteArray, QByteArray> m_boards;
    std::vector<Record> m_received;
    QElapsedTimer m_since;
    int m_faultOneIn = 0;
    QRandomGenerator m_random;
    QTimer m_customers;
};
