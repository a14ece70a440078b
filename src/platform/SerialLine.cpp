#include "platform/SerialLine.h"

#include "platform/Logging.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSocketNotifier>

#include <cerrno>
#include <utility>

#include <unistd.h>

struct QtSerialLine::Impl
{
    QSerialPort port;
    QString device; // as given: portName() keeps only the last part of a path
    QString error;
    SerialOpenFailure failure;
    // Our own reader of the port's descriptor, once the port's is switched off; null while the port
    // reads as usual.
    QSocketNotifier* reader = nullptr;
    // What one wake-up reads, reused from answer to answer.
    QByteArray readBuffer;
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
    d->readBuffer.reserve(kReadChunk);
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
        loseLine(e == QSerialPort::WriteError ? SerialLoss::WriteFailed : SerialLoss::Gone,
                 d->port.errorString());
    });
}

QtSerialLine::~QtSerialLine()
{
    stopReading();
}

void QtSerialLine::loseLine(SerialLoss loss, const QString& systemError)
{
    const QString& device = d->device;
    const QString reason = describeSerialLoss(device, loss, QFileInfo::exists(device), systemError);
    d->error = reason;
    stopReading();
    d->port.close();
    emit lost(reason);
}

void QtSerialLine::takeOverReading()
{
    // The port reads every answer into a ring buffer of its own, announces it, and is read again from
    // there: several layers and allocations for each few bytes, a dozen times a second all day. The
    // descriptor is read here instead, straight into one reused buffer. Should the port not have the
    // reader this looks for, it keeps reading as before.
    const int fd = int(d->port.handle());
    QSocketNotifier* portReader = nullptr;
    for (QSocketNotifier* n : d->port.findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly))
        if (n->type() == QSocketNotifier::Read && n->socket() == fd && n->isEnabled())
            portReader = n;
    if (!portReader)
        return;
    portReader->setEnabled(false);
    d->reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(d->reader, &QSocketNotifier::activated, this, &QtSerialLine::readLine);
}

void QtSerialLine::stopReading()
{
    // Before the descriptor closes: a notifier left on a closed descriptor would wake the loop for ever.
    // Not deleted at once: this may run from inside its own signal (a handler that closes the port).
    if (QSocketNotifier* reader = std::exchange(d->reader, nullptr)) {
        reader->setEnabled(false);
        reader->deleteLater();
    }
}

void QtSerialLine::readLine()
{
    const int fd = int(d->port.handle());
    for (;;) {
        d->readBuffer.resize(kReadChunk);
        const ssize_t n = ::read(fd, d->readBuffer.data(), size_t(kReadChunk));
        if (n > 0) {
            d->readBuffer.truncate(qsizetype(n));
            emit received(d->readBuffer);
            // A handler may have closed or reopened the port; a short read took all there was.
            if (n < kReadChunk || !d->reader || int(d->port.handle()) != fd)
                return;
            continue;
        }
        d->readBuffer.truncate(0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // The end of the file, or a read that fails, on a descriptor that said it was readable: the
        // device hung up or went away.
        loseLine(SerialLoss::Gone, n == 0 ? QStringLiteral("end of file") : qt_error_string(errno));
        return;
    }
}

bool QtSerialLine::open(const QString& device, qint32 baud)
{
    stopReading();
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
    takeOverReading();
    return true;
}

void QtSerialLine::close()
{
    stopReading();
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
