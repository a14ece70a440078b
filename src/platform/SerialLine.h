#pragma once

#include "platform/SerialDevices.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// One serial line to the controller: 8N1, no handshake, DTR and RTS on, buffers flushed at open.
class SerialLine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialLine() override = default;

    virtual bool open(const QString& device, qint32 baud) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Queues the bytes for the line; false when the port is closed or refuses them.
    virtual bool write(const QByteArray& bytes) = 0;
    virtual QString errorString() const = 0;
    // Why the last open failed, looked up from the device at that moment; cause None after a good open.
    virtual SerialOpenFailure openFailure() const
    {
        SerialOpenFailure f;
        if (!isOpen()) {
            f.cause = SerialOpenFailure::Cause::Other;
            f.systemError = errorString();
        }
        return f;
    }

signals:
    void received(const QByteArray& bytes);
    // The device went away under an open port (adapter pulled, pseudo-terminal closed); the port is
    // closed by the time this is emitted.
    void lost(const QString& reason);
};

// QSerialPort on the main thread's event loop.
class QtSerialLine : public SerialLine
{
    Q_OBJECT
public:
    explicit QtSerialLine(QObject* parent = nullptr);
    ~QtSerialLine() override;
    bool open(const QString& device, qint32 baud) override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray& bytes) override;
    QString errorString() const override;
    SerialOpenFailure openFailure() const override;

private:
    static constexpr qsizetype kReadChunk = 4096;
    void takeOverReading();
    void stopReading();
    void readLine();
    void loseLine(SerialLoss loss, const QString& systemError);

    struct Impl;
    std::unique_ptr<Impl> d;
};

// A line for tests: records what is written, delivers what the test says the controller sends.
class FakeSerialLine : public SerialLine
{
    Q_OBJECT
public:
    using SerialLine::SerialLine;
    bool open(const QString& device, qint32 baud) override
    {
        ++opens;
        lastDevice = device;
        lastBaud = baud;
        m_open = openSucceeds;
        return m_open;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray& bytes) override
    {
        if (!m_open)
            return false;
        writes.push_back(bytes);
        return true;
    }
    QString errorString() const override { return m_open ? QString() : QStringLiteral("no such device"); }
    SerialOpenFailure openFailure() const override
    {
        if (m_open || opens == 0)
            return {};
        SerialOpenFailure f = failure;
        if (f.cause == SerialOpenFailure::Cause::None)
            f.cause = SerialOpenFailure::Cause::Missing;
        f.device = lastDevice;
        f.systemError = errorString();
        return f;
    }

    void deliver(const QByteArray& bytes) { emit received(bytes); }
    void vanish()
    {
        m_open = false;
        emit lost(QStringLiteral("device removed"));
    }

    bool openSucceeds = true;
    // What a failed open reports (a missing device unless a test says otherwise).
    SerialOpenFailure failure;
    int opens = 0;
    QString lastDevice;
    qint32 lastBaud = 0;
    std::vector<QByteArray> writes;

private:
    bool m_open = false;
};
