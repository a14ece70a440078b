/*
 * Runs a port-settings dialog that edits a shared PortSettings in place and keeps a saved copy of
 * the port index, speed index and device map as they stood at load or at the last Apply that
 * opened the port. The port, speed and device lists write straight into m_port and enable Apply.
 * Apply, Connect and Check ask mComm to open or close the port, then call the caller's callback so
 * the main window title can follow. Every way out of the dialog (destructor, close event, done)
 * writes the saved copy back, so a choice that was never applied is dropped. The device list is
 * rebuilt for the chosen COM number with its signals blocked.
 */
#include "windows/link/frmOptions.h"

#include "core/PortSettings.h"
#include "link/mComm.h"
#include "platform/Prompter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Example: portNumber() 3 with the port open gives the title "QuvelCall- Connected to COM3"; the
// number comes from the settings, not from the comm object.
void SetCommStatu(QWidget& mainWindow, const mComm& comm, const PortSettings& port)
{
    const QString n = QString::number(port.portNumber());
    mainWindow.setWindowTitle(comm.isOpen() ? QStringLiteral("QuvelCall- Connected to COM") + n
                                            : QStringLiteral("QuvelCall - Disconnected COM") + n);
}

// Every widget built here is parented to the dialog or its frame, so Qt deletes them with the
// dialog; comm, port and prompter are held by reference and must outlive it.
frmOptions::frmOptions(mComm& comm, PortSettings& port, Prompter& prompter,
                       std::function<void()> setCommStatu, QWidget* parent)
    : QDialog(parent), m_comm(comm), m_port(port), m_prompter(prompter),
      m_setCommStatu(std::move(setCommStatu))
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    // ApplicationModal blocks input to every other window while the dialog is shown.
    setWindowModality(Qt::ApplicationModal);

    auto* outer = new QVBoxLayout(this);
    auto* frame = new QGroupBox(QStringLiteral("Communication setting"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    m_cboPort = new QComboBox(frame);
    m_cboPort->setObjectName(QStringLiteral("cboPort"));
    m_cboSpeed = new QComboBox(frame);
    m_cboSpeed->setObjectName(QStringLiteral("cboSpeed"));
    grid->addWidget(new QLabel(QStringLiteral("Com port:"), frame), 0, 0);
    grid->addWidget(m_cboPort, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Baud rate:"), frame), 1, 0);
    grid->addWidget(m_cboSpeed, 1, 1);
    m_cboDevice = new QComboBox(frame);
    m_cboDevice->setObjectName(QStringLiteral("cboDevice"));
    m_cboDevice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(new QLabel(QStringLiteral("Device:"), frame), 2, 0);
    grid->addWidget(m_cboDevice, 2, 1);
    m_cmdConnect = new QPushButton(QStringLiteral("Connect"), frame);
    m_cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    m_cmdApply = new QPushButton(QStringLiteral("Apply"), frame);
    m_cmdApply->setObjectName(QStringLiteral("cmdApply"));
    auto* cmdCheck = new QPushButton(QStringLiteral("Check Communication"), frame);
    cmdCheck->setObjectName(QStringLiteral("cmdCheck"));
    // Hidden, but its click is still connected; cmdCheck_Click is also public and can be called
    // directly.
    cmdCheck->hide();
    grid->addWidget(m_cmdConnect, 3, 0);
    grid->addWidget(m_cmdApply, 3, 1);
    grid->addWidget(cmdCheck, 4, 0, 1, 2);
    outer->addWidget(frame);
    // The message boxes keep their short texts; why the port did not open, and the fix, shows here.
    m_lblPortError = new QLabel(this);
    m_lblPortError->setObjectName(QStringLiteral("lblPortError"));
    m_lblPortError->setWordWrap(true);
    // Selectable so the error text can be copied.
    m_lblPortError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lblPortError->hide();
    outer->addWidget(m_lblPortError);

    auto* buttons = new QHBoxLayout;
    auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    auto* cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    outer->addLayout(buttons);

    // An index of -1 comes from clear() or from selectSaved choosing nothing; returning early
    // keeps the stored value in m_port.
    connect(m_cboPort, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0)
            return;
        m_port.ComPortIndex = i;
        // The device list depends on the COM number, so it is rebuilt for the new port.
        selectDevice();
        m_cmdApply->setEnabled(true);
    });
    connect(m_cboDevice, &QComboBox::currentIndexChanged, this, &frmOptions::onDeviceChosen);
    connect(m_cboSpeed, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0)
            return;
        m_port.PortSpeedIndex = i;
        m_cmdApply->setEnabled(true);
    });
    connect(m_cmdApply, &QPushButton::clicked, this, &frmOptions::cmdApply_Click);
    connect(m_cmdConnect, &QPushButton::clicked, this, &frmOptions::cmdConnect_Click);
    connect(cmdCheck, &QPushButton::clicked, this, &frmOptions::cmdCheck_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);

    // Runs after the connections so that selecting the saved values goes through the same handlers
    // as a user choice.
    Form_Load();
}

void frmOptions::Form_Load()
{
    // The snapshot is taken before any list is filled, because filling and selecting fire the
    // handlers that overwrite m_port.
    m_savedPort = m_port.ComPortIndex;
    m_savedSpeed = m_port.PortSpeedIndex;
    m_savedDevices = m_port.Devices;
    // The system's serial ports are read once here; showDevices replaces the list later.
    m_ports = availableSerialPorts();
    m_cmdConnect->setText(m_comm.PortOpened ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    // Item index i shows "COM i+1": index 0 is COM 1.
    for (int i = 1; i <= mComm::kPorts; ++i)
        m_cboPort->addItem(QStringLiteral("COM %1").arg(i));
    for (int i = 0; i < mComm::kSpeeds; ++i)
        m_cboSpeed->addItem(QString::number(mComm::speedOf(i)));
    selectSaved();
    // Disabled last, because selectSaved and the index handlers have just enabled it.
    m_cmdApply->setEnabled(false);
}

// The saved values are written back first, since setCurrentIndex fires the handlers that write
// into m_port. A saved port index of -2 fails the range check, the list is set to -1, the handler
// returns early and m_port keeps -2.
void frmOptions::selectSaved()
{
    // A stored index outside the lists (an edited settings store) selects nothing and keeps its value.
    m_port.ComPortIndex = m_savedPort;
    m_port.PortSpeedIndex = m_savedSpeed;
    m_port.Devices = m_savedDevices;
    m_cboPort->setCurrentIndex(m_savedPort >= 0 && m_savedPort < mComm::kPorts ? m_savedPort : -1);
    m_cboSpeed->setCurrentIndex(m_savedSpeed >= 0 && m_savedSpeed < mComm::kSpeeds ? m_savedSpeed : -1);
    // Called directly because setCurrentIndex with the current index emits nothing, so the port
    // handler may not have rebuilt the list.
    selectDevice();
    // Left enabled, so after a failed Apply the restored values can be applied again.
    m_cmdApply->setEnabled(true);
}

void frmOptions::showDevices(const std::vector<SerialPortEntry>& ports)
{
    m_ports = ports;
    selectDevice();
}

// QSignalBlocker keeps clear, addItem and setCurrentIndex from reaching onDeviceChosen, which
// would write into m_port.Devices while the list is only being rebuilt.
void frmOptions::selectDevice()
{
    const QSignalBlocker quiet(m_cboDevice);
    m_cboDevice->clear();
    // With an override device set, it is the only entry and the list is disabled, so no per-port
    // choice can be made.
    if (!m_comm.overrideDevice().isEmpty()) {
        m_cboDevice->addItem(m_comm.overrideDevice() + QStringLiteral(" (from --serial-device)"));
        m_cboDevice->setEnabled(false);
        return;
    }
    const int n = m_port.portNumber();
    const QString current = m_comm.devicePath(n);
    const QString standard = mComm::standardDevice(n);
    // A COM number outside 1..kPorts gets its current path as a single disabled entry.
    if (n < 1 || n > mComm::kPorts) {
        m_cboDevice->addItem(current);
        m_cboDevice->setEnabled(false);
        return;
    }
    m_cboDevice->setEnabled(true);
    bool standardFound = false;
    for (const SerialPortEntry& p : m_ports)
        standardFound = standardFound || p.path == standard;
    // The first entry carries empty item data; empty in the Devices map means the standard device.
    m_cboDevice->addItem(QStringLiteral("%1 (standard for COM %2%3)")
                             .arg(standard)
                             .arg(n)
                             .arg(standardFound ? QString() : QStringLiteral(", not found")),
                         QString());
    // The standard path wins index 0 even when the same path also appears among the listed ports
    // later.
    int selected = current == standard ? 0 : -1;
    for (const SerialPortEntry& p : m_ports) {
        m_cboDevice->addItem(p.description.isEmpty() ? p.path : p.path + QStringLiteral(": ") + p.description,
                             p.path);
        // Only the first port whose path matches the current device is selected.
        if (selected < 0 && p.path == current)
            selected = m_cboDevice->count() - 1;
    }
    if (selected < 0) {
        // A device chosen earlier that is not plugged in now stays chosen, and says so.
        m_cboDevice->addItem(current + QStringLiteral(" (not found)"), current);
        selected = m_cboDevice->count() - 1;
    }
    m_cboDevice->setCurrentIndex(selected);
}

// Ignores an empty selection, a COM number out of range and an override device, the same cases in
// which selectDevice builds no real choice.
void frmOptions::onDeviceChosen(int index)
{
    const int n = m_port.portNumber();
    if (index < 0 || n < 1 || n > mComm::kPorts || !m_comm.overrideDevice().isEmpty())
        return;
    // Like the two lists, the choice takes effect on the port through Apply or Connect.
    const QString path = m_cboDevice->itemData(index).toString();
    // Keyed by COM number, not list index. Choosing the standard path, or the first entry with its
    // empty data, stores an empty string.
    m_port.Devices[n] = path == mComm::standardDevice(n) ? QString() : path;
    m_cmdApply->setEnabled(true);
}

void frmOptions::showOpenResult(bool opened)
{
    // On success the label is cleared and hidden; on failure it shows the comm object's last open
    // error, and stays hidden if that text is empty.
    const QString why = opened ? QString() : m_comm.lastOpenError();
    m_lblPortError->setText(why);
    m_lblPortError->setVisible(!why.isEmpty());
}

QString frmOptions::cannotOpenText() const
{
    // Example: port number 4 gives "Can't open COM: 4".
    return QStringLiteral("Can't open COM: ") + QString::number(m_port.portNumber());
}

// Success moves the saved copy forward, so closing keeps these values. Failure shows a message and
// selectSaved puts m_port and the lists back to the last values that opened.
void frmOptions::cmdApply_Click()
{
    const bool opened = m_comm.OpenPort();
    showOpenResult(opened);
    if (opened) {
        m_savedPort = m_port.ComPortIndex;
        m_savedSpeed = m_port.PortSpeedIndex;
        m_savedDevices = m_port.Devices;
        m_cmdApply->setEnabled(false);
    } else {
        m_prompter.message(this, Prompter::Kind::Plain, QStringLiteral("QuvelCall"), cannotOpenText());
        selectSaved();
    }
    // The callback runs after either outcome, so the title shows the state as it is now.
    if (m_setCommStatu)
        m_setCommStatu();
}

// Toggles on PortOpened. A close that fails leaves the button text as it was. A successful Connect
// does not move the saved copy forward, so closing the dialog still writes back the values from
// load or the last successful Apply.
void frmOptions::cmdConnect_Click()
{
    if (m_comm.PortOpened) {
        if (m_comm.ClosePort())
            m_cmdConnect->setText(QStringLiteral("Connect"));
    } else if (!m_comm.OpenPort()) {
        showOpenResult(false);
        m_prompter.message(this, Prompter::Kind::Critical, QStringLiteral("Didi vivi ze"), cannotOpenText());
    } else {
        showOpenResult(true);
        m_cmdConnect->setText(QStringLiteral("Disconnect"));
    }
    if (m_setCommStatu)
        m_setCommStatu();
}

void frmOptions::cmdCheck_Click()
{
    // Opens the port only if it is not open yet. It does not run the status callback.
    if (!m_comm.PortOpened && !m_comm.OpenPort()) {
        showOpenResult(false);
        m_prompter.message(this, Prompter::Kind::Plain, QStringLiteral("QuvelCall"), cannotOpenText());
        return;
    }
    m_cmdConnect->setText(QStringLiteral("Disconnect"));
}

void frmOptions::cmdOK_Click()
{
    // After a successful Apply the saved copy equals m_port, so the restore that runs on close
    // changes nothing; after a failed one, selectSaved has already restored it.
    cmdApply_Click();
    close();
}

void frmOptions::cmdCancel_Click()
{
    // close() leads to closeEvent, which restores the saved settings.
    close();
}

frmOptions::~frmOptions()
{
    // Runs even if the dialog was deleted without being closed.
    restoreSaved();
}

void frmOptions::restoreSaved()
{
    // Whatever closes the dialog, the settings go back to the last pair that opened the port, so a
    // choice never applied is not stored at exit.
    m_port.ComPortIndex = m_savedPort;
    m_port.PortSpeedIndex = m_savedSpeed;
    m_port.Devices = m_savedDevices;
}

void frmOptions::closeEvent(QCloseEvent* event)
{
    restoreSaved();
    // Accepted always: the dialog closes whether or not anything was applied.
    event->accept();
}

void frmOptions::done(int result)
{
    // Escape (and any accept or reject) hides the dialog without a close event.
    restoreSaved();
    // QDialog::done hides the dialog and sets its result only after the settings are back.
    QDialog::done(result);
}
