#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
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

    // What the printer was given: the message says what did not come out.
    enum class Job
    {
        Ticket,
        Report
    };
    // What the operator is told about a result, naming the device.
    static QString describe(Result result, const QString& device, Job job = Job::Ticket);
};

// The device (or a file or pipe standing in for it), opened without blocking for each job.
class DeviceLinePrinter : public LinePrinter
{
public:
    static constexpr std::chrono::milliseconds kWriteLimit{300};

    explicit DeviceLinePrinter(QString path, std::chrono::milliseconds writeLimit = kWriteLimit)
        : m_path(std::move(path)), m_writeLimit(writeLimit)
    {
    }
    Result print(const QByteArray& job) override;
    QString device() const override { return m_path; }

private:
    QString m_path;
    std::chrono::milliseconds m_writeLimit;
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
