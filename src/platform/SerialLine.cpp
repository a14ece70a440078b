#include "platform/SerialLine.h"

#include "platform/Logging.h"

#include <QFileInfo>
#include <QSerialPort>

#include <unistd.h>

struct QtSerialLine::Impl
{
    QSerialPort port;
    QString device; // as given: portName() keeps only the last part of a path
    QString error;
    SerialOpenFailure failure;
};

namespace {
SerialOpenError classOf(QSerialPort::SerialPortError e)
{
    switch (e) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::ResourceError: // EIO: a port number with no hardware behind it
        return SerialOpenError::NotFound;
    case QSerialPort::PermissionError:
        return SerialOpenError::Permission;
    case QSerialPort::UnsupportedOperationError:
        return SerialOpenError::NotTerminal;
    default:
        return SerialOpenError::Other;
    }
}
} // namespace

QtSerialLine::QtSerialLine(QObject* parent) : SerialLine(parent), d(std::make_unique<Impl>())
{
    connect(&d->port, &QSerialPort::readyRead, this, [this] {
        const QByteArray bytes = d->port.readAll();
        if (!bytes.isEmpty())
            emit received(bytes);
    });
    connect(&d->port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A vanished device keeps its descriptor readable with nothing to read: close at once, or the
        // event loop would spin on it.
        if (e != QSerialPort::ResourceError && e != QSerialPort::ReadError && e != QSerialPort::WriteError)
            return;
        if (!d->port.isOpen())
            return;
        const QString& device = d->device;
        const SerialLoss loss = e == QSerialPort::WriteError ? SerialLoss::WriteFailed : SerialLoss::Gone;
        const QString reason =
            describeSerialLoss(device, loss, QFileInfo::exists(device), d->port.errorString());
        d->error = reason;
        d->port.close();
        emit lost(reason);
    });
}

QtSerialLine::~QtSerialLine() = default;

bool QtSerialLine::open(const QString& device, qint32 baud)
{
    if (d->port.isOpen())
        d->port.close();
    d->port.setPortName(device);
    d->device = device;
    if (!d->port.open(QIODevice::ReadWrite)) {
        d->error = d->port.errorString();
        d->failure = diagnoseSerialOpen(device, classOf(d->port.error()), d->error);
        return false;
    }
    const bool lineOk = d->port.setBaudRate(baud) && d->port.setDataBits(QSerialPort::Data8) &&
                        d->port.setParity(QSerialPort::NoParity) &&
                        d->port.setStopBits(QSerialPort::OneStop) &&
                        d->port.setFlowControl(QSerialPort::NoFlowControl);
    if (!lineOk) {
        d->error = d->port.errorString();
        d->failure = {};
        d->failure.cause = SerialOpenFailure::Cause::Refused;
        d->failure.device = device;
        d->failure.systemError = d->error;
        d->port.close();
        return false;
    }
    // A pseudo-terminal has no modem lines; the controller does not need them either way.
    if (!d->port.setDataTerminalReady(true) || !d->port.setRequestToSend(true))
        qCDebug(lcLink) << "DTR/RTS not available on" << device;
    d->port.clear(QSerialPort::AllDirections);
    d->port.clearError();
    d->error.clear();
    d->failure = {};
    return true;
}

void QtSerialLine::close()
{
    if (d->port.isOpen())
        d->port.close();
}

bool QtSerialLine::isOpen() const
{
    return d->port.isOpen();
}

bool QtSerialLine::write(const QByteArray& bytes)
{
    if (!d->port.isOpen())
        return false;
    // A frame is a few bytes that the driver takes at once: written straight to the descriptor when
    // nothing waits before it, they leave now instead of from a write the port schedules for the next
    // turn of the event loop (a wake-up and a poll for every frame). What the driver does not take, and
    // any error, goes the port's own way, which buffers and reports as before.
    qsizetype done = 0;
    if (d->port.bytesToWrite() == 0 && d->port.handle() >= 0) {
        const ssize_t n = ::write(d->port.handle(), bytes.constData(), size_t(bytes.size()));
        if (n > 0)
            done = qsizetype(n);
    }
    if (done == bytes.size())
        return true;
    return d->port.write(bytes.constData() + done, bytes.size() - done) == bytes.size() - done;
}

QString QtSerialLine::errorString() const
{
    return d->error;
}

SerialOpenFailure QtSerialLine::openFailure() const
{
    return d->failure;
}
