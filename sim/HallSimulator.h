#pragma once

#include "HallDevices.h"
#include "SimCodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <vector>

class QSocketNotifier;

// A controller with its units on a pseudo-terminal: dispensers 255 and 170, printers 254 and 253,
// counters 1 to 4 and boards 2 to 4. It answers each poll with the unit's pending event or a report,
// acknowledges every other host frame, records what it received, and fails on demand. What the printers,
// displays and boards make of the host's frames is in devices(); with random customers the counters'
// staff call, serve, finish and now and then transfer them.
class HallSimulator : public QObject
{
    Q_OBJECT
public:
    struct Record
    {
        qint64 atMs = 0; // since start
        SimCodec::HostFrame frame;
        qint64 firstByteNs = 0; // when the frame's STX was read, since start
    };
    // An answer of a unit to a poll, with the time its last byte was handed to the line.
    struct Answer
    {
        qint64 sentNs = 0; // since start
        int address = 0;
        QByteArray code;
        QByteArray data;
    };

    explicit HallSimulator(QObject* parent = nullptr);
    ~HallSimulator() override;

    // Opens the pseudo-terminal; the host opens devicePath().
    bool start();
    QString devicePath() const { return m_device; }
    // The controller goes away: the pseudo-terminal is closed under the host.
    void hangUp();
    bool running() const { return m_master >= 0; }
    // Without a pseudo-terminal: the host's bytes come in through receiveFromHost() and the answers go to
    // toHost (benchmarks on a fake line and a fake clock).
    void attach(std::function<void(const QByteArray&)> toHost);
    void receiveFromHost(const QByteArray& bytes);

    // Key presses wait at their unit until it is polled.
    void pressDispenserKey(int dispenser, int key);
    void pressCounterKey(int unit, const QByteArray& code, const QByteArray& data = QByteArray());
    // Next on a counter's keypad: the keypad finishes the number the counter serves, then asks (the host
    // calls nobody for a counter that still serves one).
    void pressNext(int counter);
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
    // A busy controller: a dispenser's key press goes out as the acknowledgement of whatever frame the
    // host sends while that dispenser is the unit it polled last, not only as the answer to its poll.
    void setKeysOnAcks(bool on) { m_keysOnAcks = on; }
    // A faulty unit: after every frame the simulator writes while this unit was polled last, n more
    // valid key frames of this unit with the key pressed (0 stops it).
    void setFlood(int unit, int framesPerAnswer, int key);
    // How busy the random hall is: a customer comes one look round in customerOneIn; the staff rest
    // between customers and serve each for serveMinMs plus up to serveSpreadMs.
    struct Pace
    {
        int customerOneIn;
        qint64 restMinMs;
        qint64 serveMinMs;
        qint64 serveSpreadMs;
    };
    // A rush hour: a customer every 2.1 s on average, for load tests that drive lookRound() themselves.
    static constexpr Pace kBusyPace{3, 1000, 3000, 7000};
    // The demo: a call takes 10 to 13 s to announce in Vietnamese and English with the demo's voices, so
    // a customer comes every 24.5 s on average (one look round in 35) and is served for 15 to 45 s. About
    // 1.2 calls per customer (transfers are called again) keep the announcements busy about 60% of the
    // time, and the sound queue never fills.
    static constexpr Pace kDemoPace{35, 2000, 15000, 30000};
    // Customers arrive and counters serve them at random (the demo), one look round every tickMs.
    void setRandomCustomers(bool on, int tickMs = 700, Pace pace = kDemoPace);
    void setPace(Pace pace) { m_pace = pace; }
    // Keeps only the last n records, answers and tickets (the demo runs for hours); 0 keeps all.
    void setRecordLimit(size_t n);
    // One look round of the random hall: perhaps a customer, then the staff at each counter.
    void lookRound();
    // The staff at each counter ask, finish or transfer as their state and the time say.
    void serveCounters();
    // Milliseconds for the staff and the records from another clock (a fake one); default: real time.
    void setTimeSource(std::function<qint64()> nowMs) { m_timeSource = std::move(nowMs); }

    const std::deque<Record>& received() const { return m_received; }
    const std::deque<Answer>& answers() const { return m_answers; }
    const HallDevices& devices() const { return m_devices; }
    // The host went away: what each printer holds of an unfinished ticket comes out as it is.
    void flushPrinters() { m_devices.flushPrinters(nowMs()); }
    // Board text frame as received, by board address ("0002").
    QByteArray boardText(const QByteArray& boardAddress) const;
    std::vector<QByteArray> printerFrames(int printer) const;
    int polls(int unit) const { return m_polls.count(unit) ? m_polls.at(unit) : 0; }
    // Events waiting at a unit for the host to ask.
    size_t pending(int unit) const { return m_units.count(unit) ? m_units.at(unit).pending.size() : 0; }
    qint64 elapsedNs() const { return m_since.nsecsElapsed(); }

signals:
    void frameReceived(const HallSimulator::Record& record);
    // What a person in the hall would notice: a key pressed, a ticket printed, a call, a finish.
    void hallEvent(const QString& text);
    void hungUp();

private:
    // The person at a counter's keypad.
    enum class Desk
    {
        Idle,
        Asking,  // pressed next number, waits for the host's answer
        Serving, // the host gave a number ("E5")
    };
    struct Unit
    {
        std::deque<std::pair<QByteArray, QByteArray>> pending; // code, data
        int silent = 0;
        int lateMs = 0;
        bool corrupt = false;
        bool tooLong = false;
        Desk desk = Desk::Idle;
        QByteArray number = "0000";
        qint64 deskSinceMs = 0;
        qint64 serveForMs = 0;
    };

    void onReadable();
    void onFrame(const QByteArray& raw, qint64 firstByteNs);
    void answerPoll(int address);
    void onAnswerSent(int address, const QByteArray& code, const QByteArray& data);
    void write(const QByteArray& bytes);
    void staffTick(int counter);
    qint64 nowMs() const;
    void keep(Record record);

    int m_master = -1;
    int m_slave = -1;
    QString m_device;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void(const QByteArray&)> m_toHost;
    std::function<qint64()> m_timeSource;
    QByteArray m_partial;
    bool m_inFrame = false;
    qint64 m_partialNs = 0;
    int m_lastPolled = 0;
    std::map<int, Unit> m_units;
    std::map<int, int> m_polls;
    std::map<QByteArray, QByteArray> m_boards;
    HallDevices m_devices;
    std::deque<Record> m_received;
    std::deque<Answer> m_answers;
    size_t m_recordLimit = 0;
    QElapsedTimer m_since;
    int m_faultOneIn = 0;
    bool m_keysOnAcks = false;
    int m_floodUnit = 0;
    int m_floodFrames = 0;
    QByteArray m_floodData;
    bool m_flooding = false;
    QRandomGenerator m_random;
    Pace m_pace = kBusyPace;
    QTimer m_customers;
};
