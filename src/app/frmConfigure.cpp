/*
 * Runs the configuration windows on a data directory without running the hall. The constructor
 * loads the board characters and makes the configuration, the voice system and the password gate.
 * It keeps a factory per window name and a disabled button per name; unlock enables the buttons,
 * either at once when no password applies or after the prompt accepts one. open makes a window on
 * first use or brings the open one forward. closeEvent closes every open window, writes the sound
 * settings, then emits finished.
 */
#include "app/frmConfigure.h"

#include "config/Configuration.h"
#include "core/PasswordGate.h"
#include "platform/Logging.h"
#include "platform/media/SinkAudioDevice.h"
#include "voice/VoiceSystem.h"
#include "windows/boardtext/frmMsg.h"
#include "windows/groups/frmGroups.h"
#include "windows/groups/frmTable.h"
#include "windows/main/frmPassWord.h"
#include "windows/main/frmStair.h"
#include "windows/printing/frmTitle.h"
#include "windows/schedule/frmTime.h"
#include "windows/voice/frmSound.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

frmConfigure::frmConfigure(const QString& dataDir, Clock& clock, SettingsStore& settings, Prompter& prompter,
                           QWidget* parent)
    : QWidget(parent), m_dataDir(dataDir), m_clock(clock), m_prompter(prompter)
{
    setObjectName(QStringLiteral("frmConfigure"));
    setWindowTitle(tr("QuvelCall - configuration of %1").arg(QDir::toNativeSeparators(dataDir)));
    const DataDir dir(dataDir);
    // VoiceSystem below is given m_hall, so its queues are set to their defaults first.
    m_hall.queues.InitDefault();
    // The board's characters for the message editor: the branch's own table, else the shipped one.
    QFile table(dir.filePath(QStringLiteral("VNICode.mdx")));
    // At most 64 KiB of the branch's file is read; a file that cannot be opened falls back to the
    // shipped bytes.
    m_vni.parse(table.open(QIODevice::ReadOnly) ? table.read(64 * 1024) : VniTable::defaultFileBytes());
    m_config = std::make_unique<Configuration>(dir, m_clock);
    // Notices from the configuration appear as warnings over this window.
    m_config->setNotice([this](const QString& text) {
        m_prompter.message(this, Prompter::Kind::Warning, QStringLiteral("QuvelCall"), text);
    });
    m_voice = std::make_unique<VoiceSystem>(dir, m_hall, SinkAudioDevice::threadedFactory(m_clock));
    m_password = std::make_unique<PasswordGate>(settings);

    Configuration& config = *m_config;
    // The factories capture config and prompter by reference: config lives in m_config as long as
    // this window, and prompter must outlive it.
    m_makers = {
        {QStringLiteral("frmGroups"),
         [&config, &prompter](QWidget* p) { return new frmGroups(config, prompter, p); }},
        {QStringLiteral("frmTable"),
         [&config, &prompter](QWidget* p) { return new frmTable(config, prompter, p); }},
        {QStringLiteral("frmStair"),
         [&config, &prompter](QWidget* p) { return new frmStair(config, prompter, p); }},
        {QStringLiteral("frmTime"),
         [&config, &prompter](QWidget* p) { return new frmTime(config, prompter, p); }},
        {QStringLiteral("frmTitle"),
         [&config, &prompter](QWidget* p) { return new frmTitle(config, prompter, p); }},
        {QStringLiteral("frmSound"), [this](QWidget* p) { return new frmSound(*m_voice, m_prompter, p); }},
        {QStringLiteral("frmMsg"),
         [this](QWidget* p) { return new frmMsg(m_vni, m_dataDir, m_prompter, p); }},
        {QStringLiteral("frmCHPW"), [this](QWidget* p) { return new frmCHPW(*m_password, m_prompter, p); }},
    };
    const std::pair<const char*, QString> buttons[] = {
        {"frmGroups", tr("Service groups")}, {"frmTable", tr("Counter lists")},
        {"frmStair", tr("Counter floors")},  {"frmTime", tr("Working hours and timed sounds")},
        {"frmTitle", tr("Ticket title")},    {"frmSound", tr("Announcement sounds")},
        {"frmMsg", tr("Board messages")},    {"frmCHPW", tr("Change password")},
    };
    auto* grid = new QGridLayout(this);
    auto* note =
        new QLabel(tr("Each window saves its file when it closes with OK; a QuvelCall service running "
                      "on this directory takes the file by itself."),
                   this);
    note->setWordWrap(true);
    grid->addWidget(note, 0, 0, 1, 2);
    int at = 0;
    for (const auto& [name, caption] : buttons) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QStringLiteral("cmd_%1").arg(QLatin1String(name)));
        // Buttons start disabled; unlock enables them, and open refuses anyway while locked.
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, n = QString::fromLatin1(name)] { open(n); });
        // The buttons fill two columns in order, so the eight take rows 1 to 4; for example the
        // fifth (at 4) goes to row 3, column 0.
        grid->addWidget(button, 1 + at / 2, at % 2);
        m_buttons[QString::fromLatin1(name)] = button;
        ++at;
    }
    auto* done = new QPushButton(tr("Close"), this);
    done->setObjectName(QStringLiteral("cmdClose"));
    connect(done, &QPushButton::clicked, this, &QWidget::close);
    // With eight buttons, at is 8 here, so Close lands at row 1 + 9 / 2 = 5 in the right column.
    grid->addWidget(done, 1 + (at + 1) / 2, 1, Qt::AlignRight);

    // The same password as the program's own configuration windows.
    if (!m_password->isSet() && m_password->uncheckable().isEmpty()) {
        // With no password set and uncheckable() empty, the windows open without a prompt.
        unlock();
        return;
    }
    auto* prompt = new frmPassWord(*m_password, m_prompter, this);
    prompt->setWindowFlag(Qt::Window, true);
    // The prompt deletes itself once closed, and the QPointer m_prompt then reads null.
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    // A refused or cancelled prompt closes the whole configuration, unless it was already
    // unlocked.
    connect(prompt, &QDialog::finished, this, [this, prompt] {
        if (prompt->PassOK())
            unlock();
        else if (!m_unlocked)
            close();
    });
    m_prompt = prompt;
    // Queued, so the prompt shows once the event loop runs, after the constructor has returned.
    QMetaObject::invokeMethod(prompt, &QWidget::show, Qt::QueuedConnection);
}

frmConfigure::~frmConfigure() = default;

void frmConfigure::unlock()
{
    m_unlocked = true;
    for (auto& [name, button] : m_buttons)
        button->setEnabled(true);
}

QWidget* frmConfigure::open(const QString& name)
{
    if (!m_unlocked)
        return nullptr;
    const auto maker = m_makers.find(name);
    if (maker == m_makers.end())
        return nullptr;
    // This is a QPointer, cleared when its window deletes itself on close, so the next open makes
    // a fresh window.
    QPointer<QWidget>& w = m_open[name];
    if (!w) {
        w = maker->second(this);
        w->setWindowFlag(Qt::Window, true);
        w->setAttribute(Qt::WA_DeleteOnClose);
        qCInfo(lcCore) << "configure: opening" << name;
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void frmConfigure::closeEvent(QCloseEvent* event)
{
    // Every open window closes as its own close box does (each saves or drops its edits), then the
    // sound settings a sound window changed are written.
    for (auto& [name, w] : m_open) {
        // A window that refuses to close keeps the whole configuration open; windows before it in
        // name order stay closed.
        if (w && !w->close()) {
            event->ignore();
            return;
        }
    }
    // A failed write is only logged, and the close still goes on.
    if (!m_voice->unloadSettings())
        qCWarning(lcCore) << "configure: the sound settings could not be written";
    event->accept();
    emit finished();
}
