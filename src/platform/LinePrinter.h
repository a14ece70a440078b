#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// The receipt printer at the parallel port. A print either hands the whole job to the device within a
// short limit or fails with the reason; it never waits on a printer that is off.
class LinePrinter
{
public:
    enum class Result
    {
        Ok,
        Missing,
        Off,
        PaperOut,
        Busy,
        NoAccess,
        Failed
    };
    virtual ~LinePrinter() = default;

    virtual Result print(const QByteArray& job) = 0;
    virtual QString device() const = 0;

    // A long job (the daily report) is written until it is whole or the printer fails, however slowly
    // the printer takes it; a printer that takes nothing for a long while counts as failed. Bytes that
    // went out stay printed: the end says how many. Returns Ok when the job is under way; progress and
    // ended then run on context's thread, ended exactly once (ended is dropped with context). Any other
    // result means nothing was sent and neither runs. This form hands the job over as one print.
    using Progress = std::function<void(qsizetype written)>;
    using Ended = std::function<void(Result result, qsizetype written)>;
    virtual Result printLong(const QByteArray& job, QObject* context, Progress progress, Ended ended)
    {
        (void)context;
        (void)progress;
        const Result r = print(job);
        if (r == Result::Ok && ended)
            ended(r, job.size());
        return r;
    }
    // A long job is still being written: tickets are refused meanwhile rather than mixed into it.
    virtual bool longJobUnderway() const { return false; }

    // What the printer was given: the message says what did not come out.
    enum class Job
    {
        Ticket,
        Report,
        // The rest of a report whose start went out.
        ReportRest
    };
    // What the operator is told about a result, naming the device.
    static QString describe(Result result, const QString& device, Job job = Job::Ticket);
};

// The device (or a file or pipe standing in for it), opened without blocking for each job.
class DeviceLinePrinter : public LinePrinter
{
public:
    static constexpr std::chrono::milliseconds kWriteLimit{300};

    // A long job's printer that takes no byte for this long is given up.
    static constexpr std::chrono::milliseconds kStallLimit{60'000};

    explicit DeviceLinePrinter(QString path, std::chrono::milliseconds writeLimit = kWriteLimit,
                               std::chrono::milliseconds stallLimit = kStallLimit)
        : m_path(std::move(path)), m_writeLimit(writeLimit), m_stallLimit(stallLimit)
    {
    }
    // Stops a long job under way (what went out stays out) and waits for its thread.
    ~DeviceLinePrinter() override;
    Result print(const QByteArray& job) override;
    QString device() const override { return m_path; }
    // Written on a thread of its own: a slow printer never holds up the hall.
    Result printLong(const QByteArray& job, QObject* context, Progress progress, Ended ended) override;
    bool longJobUnderway() const override { return m_longUnderway && *m_longUnderway; }

private:
    Result open(int* fd) const;
    void joinLongJob();

    QString m_path;
    std::chrono::milliseconds m_writeLimit;
    std::chrono::milliseconds m_stallLimit;
    std::thread m_long;
    std::unique_ptr<QObject> m_relay;
    std::shared_ptr<std::atomic<bool>> m_longUnderway;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

// A printer for tests: ready, or failing the way a real one does.
class FakeLinePrinter : public LinePrinter
{
public:
    Result print(const QByteArray& job) override
    {
        ++attempts;
        if (state == Result::Ok)
            jobs.push_back(job);
        return state;
    }
    QString device() const override { return QStringLiteral("/dev/lp-fake"); }

    Result state = Result::Ok;
    int attempts = 0;
    std::vector<QByteArray> jobs;
};
