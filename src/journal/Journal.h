#pragma once

#include "core/HallEvent.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

// The day's journal: every hall event into journal.sqlite in the data directory, for years. The hall's
// thread only queues (bounded, never waiting for the disk); a writer thread of its own commits what came,
// at least every second. When the file cannot be written (a full disk, a read-only file) the events wait
// in memory, up to a bound beyond which they are counted and dropped, and are written when it works
// again; a damaged file is set aside and a new one started. Either way the operator is told once.
class Journal : public QObject, public HallEventSink
{
    Q_OBJECT
public:
    struct Options
    {
        QString path;
        // Events held in memory while the file cannot be written; beyond this they are dropped, counted.
        qint64 maxWaiting = 200'000;
        // Room the journal leaves on its file system, so the day file (the record of numbers) never
        // finds the disk filled by the journal. 0: no reserve.
        qint64 reserveBytes = 8 * 1024 * 1024;
        // Days older than this many years are deleted at the start and at each new day; 0 keeps all.
        int keepYears = 0;
        // How long the writer gathers events before a commit, and how often it retries a failed write.
        std::chrono::milliseconds gather{250};
        std::chrono::milliseconds retryEvery{1000};
    };

    explicit Journal(Options options, QObject* parent = nullptr);
    // Writes what is queued (one try) and stops the writer.
    ~Journal() override;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // On the hall's thread: queues the event and returns.
    void onHallEvent(const HallEvent& event) override;

    // Waits until everything queued before the call is written, or a write failed after it, or the time
    // is up; true when nothing waits any more. For the unload and for tests.
    bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Events waiting to be written, and dropped because too many waited.
    qint64 waiting() const;
    qint64 dropped() const;
    // Whether the last write worked (or nothing was tried yet).
    bool writing() const;
    QString path() const;

signals:
    // From the writer thread, once per episode: the file cannot be written, or was set aside.
    void problem(const QString& text);
    // Writing works again; what it says of the events held meanwhile.
    void recovered(const QString& text);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
