/*
 * Builds the "Set Sounds" dialog and binds it to the voice system's settings. LoadSound copies the
 * settings into the widgets while m_loading is set, so the change signals raised by filling them
 * do not write back halfway through. After that, every edit writes through at once: list edits
 * through storeLists, which rewrites all five lists from the widgets; check boxes through
 * storeSwitches; and the volume through the slider handler. The test buttons drive the sound desk
 * and then redraw the two player labels through showPlayers, which also runs on the devices' done
 * signals and on the desk's fullTestChanged. Closing can first ask whether to replace an
 * unreadable sound file, then writes the settings through unloadSettings.
 */
#include "windows/voice/frmSound.h"

#include "platform/Logging.h"
#include "platform/Prompter.h"
#include "voice/VoiceSystem.h"
#include "windows/common/Named.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// The object name matters: connectControls finds each button with findChild by this exact name.
QPushButton* button(const char* caption, const char* name, QWidget* parent)
{
    return named(new QPushButton(QString::fromLatin1(caption), parent), QString::fromLatin1(name));
}

// Stored values map 0 to Unchecked, 1 to Checked and 2 to PartiallyChecked; any other value shows
// Unchecked. Tristate is enabled only for a stored 2, so the user can reach the partial state only
// on a box that was loaded with it.
void setCheck(QCheckBox* box, quint8 v)
{
    box->setTristate(v == 2);
    box->setCheckState(v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

// The inverse of setCheck: it turns the box state back into 0, 1 or 2 for the settings.
quint8 checkValue(const QCheckBox* box)
{
    return box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
}

// Names are stored as file-system bytes and decoded here for display; the previous contents are
// cleared first.
void fill(QListWidget* list, const QList<QByteArray>& items)
{
    list->clear();
    for (const QByteArray& item : items)
        list->addItem(QFile::decodeName(item));
}

// Rows are written in display order, so the item at row i stays entry i of the sound table.
QList<QByteArray> items(const QListWidget* list)
{
    QList<QByteArray> out;
    for (int i = 0; i < list->count(); ++i)
        out.append(QFile::encodeName(list->item(i)->text()));
    return out;
}

// Only the file-name part of the device's path is shown; any mode other than the three listed
// shows as "closed".
QString modeText(const AudioDevice& d)
{
    switch (d.mode()) {
    case AudioDevice::Mode::Playing:
        return QStringLiteral("playing %1").arg(QFileInfo(d.fileName()).fileName());
    case AudioDevice::Mode::Paused:
        return QStringLiteral("paused %1").arg(QFileInfo(d.fileName()).fileName());
    case AudioDevice::Mode::Stopped:
        return QStringLiteral("stopped");
    default:
        return QStringLiteral("closed");
    }
}
} // namespace

// buildUi must run before connectControls, which looks buttons up by object name, and LoadSound
// runs last so that its guarded signals find every connection already in place.
frmSound::frmSound(VoiceSystem& voice, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_voice(voice), m_prompter(prompter)
{
    setObjectName(QStringLiteral("frmSound"));
    setWindowTitle(QStringLiteral("Set Sounds"));
    buildUi();
    connectControls();
    // Form load: the music list lies over the pool, the pool in front.
    m_chkMusic->setChecked(false);
    // setChecked does not emit clicked, so chkMusic_Click does not run here and the pool page is
    // chosen directly.
    m_pool->setCurrentWidget(m_lstFilename);
    LoadSound();
}

// The main grid has three columns in row 0 (pool, speaker lists, side controls); the players group
// and the button row each span all three columns below them.
void frmSound::buildUi()
{
    auto* grid = new QGridLayout(this);

    // The pool and the music list, one over the other.
    auto* poolBox = new QVBoxLayout;
    poolBox->addWidget(named(new QLabel(QStringLiteral("Files of Sound"), this), QStringLiteral("lblFiles")));
    m_pool = new QStackedWidget(this);
    // Both lists live in one stack, so only the one poolList picks is visible at a time.
    m_lstFilename = named(new QListWidget(m_pool), QStringLiteral("lstFilename"));
    m_lstMusic = named(new QListWidget(m_pool), QStringLiteral("lstMusic"));
    m_pool->addWidget(m_lstFilename);
    m_pool->addWidget(m_lstMusic);
    m_pool->setMinimumSize(300, 260);
    poolBox->addWidget(m_pool, 1);
    m_chkMusic = named(new QCheckBox(QStringLiteral("Set Music"), this), QStringLiteral("chkMusic"));
    poolBox->addWidget(m_chkMusic);
    auto* poolButtons = new QHBoxLayout;
    // These object names, including "cmdCear", must match the ones connectControls looks up.
    for (auto [caption, name] : {std::pair{"Browse", "CmdBrowse"}, std::pair{"Add", "cmdAddNum"},
                                 std::pair{"Delete", "cmdDeleteNum"}, std::pair{"Clear", "cmdCear"}})
        poolButtons->addWidget(button(caption, name, this));
    poolBox->addLayout(poolButtons);
    grid->addLayout(poolBox, 0, 0);

    // The speaker list shown by the language option.
    auto* speakerBox = new QVBoxLayout;
    speakerBox->addWidget(named(new QLabel(QStringLiteral("Cau"), this), QStringLiteral("lblCau")));
    m_speakers = new QStackedWidget(this);
    // Speaker list i, language option i and m_current share the same index 0 to 2.
    for (int i = 0; i < 3; ++i) {
        m_lstSpeaKer[i] = named(new QListWidget(m_speakers), QStringLiteral("lstSpeaKer_%1").arg(i));
        m_speakers->addWidget(m_lstSpeaKer[i]);
    }
    m_speakers->setMinimumSize(300, 260);
    speakerBox->addWidget(m_speakers, 1);
    auto* speakerButtons = new QHBoxLayout;
    speakerButtons->addWidget(button("Delete", "cmdDeleteS", this));
    speakerButtons->addWidget(button("Clear", "cmdClearS", this));
    speakerButtons->addStretch();
    speakerBox->addLayout(speakerButtons);
    grid->addLayout(speakerBox, 0, 1);

    auto* side = new QVBoxLayout;
    auto* language = named(new QGroupBox(QStringLiteral("Language"), this), QStringLiteral("fraLanguage"));
    auto* languageBox = new QVBoxLayout(language);
    // Option i shows speaker list i: list 1 holds the English sounds and list 2 the Chinese ones.
    const char* optCaptions[3] = {"Viet", "English", "Hoa"};
    for (int i = 0; i < 3; ++i) {
        m_optViet[i] = named(new QRadioButton(QString::fromLatin1(optCaptions[i]), language),
                             QStringLiteral("optViet_%1").arg(i));
        languageBox->addWidget(m_optViet[i]);
    }
    // Set without a clicked signal; LoadSound calls optViet_Click(0) itself to bring m_current and
    // the shown list into line.
    m_optViet[0]->setChecked(true);
    side->addWidget(language);

    auto* announce = named(new QGroupBox(QStringLiteral("Announce in"), this), QStringLiteral("fraAnnounce"));
    auto* announceBox = new QVBoxLayout(announce);
    const char* languageCaptions[3] = {"Vietnamese", "English", "Chinese"};
    for (int i = 0; i < 3; ++i) {
        m_chkLanguage[i] = named(new QCheckBox(QString::fromLatin1(languageCaptions[i]), announce),
                                 QStringLiteral("chkLanguage_%1").arg(i));
        announceBox->addWidget(m_chkLanguage[i]);
    }
    side->addWidget(announce);

    m_chkJoinNumber =
        named(new QCheckBox(QStringLiteral("Join Number"), this), QStringLiteral("chkJoinNumber"));
    m_chkPlayMusic = named(new QCheckBox(QStringLiteral("Play Music"), this), QStringLiteral("chkPlayMusic"));
    m_chkVersion = named(new QCheckBox(QStringLiteral("Version 2.0"), this), QStringLiteral("chkVersion"));
    side->addWidget(m_chkJoinNumber);
    side->addWidget(m_chkPlayMusic);
    side->addWidget(m_chkVersion);

    side->addWidget(named(new QLabel(QStringLiteral("Volume Music"), this), QStringLiteral("lblVolume")));
    auto* volumeRow = new QHBoxLayout;
    m_HSVolume = named(new QSlider(Qt::Horizontal, this), QStringLiteral("HSVolume"));
    // The slider's range also clamps any stored volume once LoadSound calls setValue.
    m_HSVolume->setRange(0, SoundSettings::kVolumeMax);
    m_HSVolume->setMinimumWidth(120);
    m_lblValue = named(new QLabel(this), QStringLiteral("lblValue"));
    // The label is wide enough for four digits, so the layout does not shift as the value changes.
    m_lblValue->setMinimumWidth(m_lblValue->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    volumeRow->addWidget(m_HSVolume, 1);
    volumeRow->addWidget(m_lblValue);
    side->addLayout(volumeRow);
    side->addStretch();
    grid->addLayout(side, 0, 2);

    // The two players and the test buttons.
    auto* players = named(new QGroupBox(QStringLiteral("Players"), this), QStringLiteral("fraPlayers"));
    auto* playerGrid = new QGridLayout(players);
    playerGrid->addWidget(new QLabel(QStringLiteral("Player 1:"), players), 0, 0);
    playerGrid->addWidget(new QLabel(QStringLiteral("Player 2 (music):"), players), 1, 0);
    m_Mpl1 = named(new QLabel(players), QStringLiteral("Mpl1"));
    m_Mpl2 = named(new QLabel(players), QStringLiteral("Mpl2"));
    for (QLabel* l : {m_Mpl1, m_Mpl2}) {
        l->setMinimumWidth(300);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    playerGrid->addWidget(m_Mpl1, 0, 1);
    playerGrid->addWidget(m_Mpl2, 1, 1);
    playerGrid->setColumnStretch(1, 1);
    grid->addWidget(players, 1, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button("PlaySound", "PlaySound", this));
    m_cmdTestFull = button("TestFull", "cmdTestFull", this);
    buttons->addWidget(m_cmdTestFull);
    buttons->addWidget(button("Stack", "cmdStack", this));
    buttons->addWidget(button("&Stop Sound", "cmdStop", this));
    buttons->addStretch();
    auto* exit = button("Exit", "cmdExit", this);
    // Only Exit drops auto-default, so Enter cannot close the dialog by pressing it.
    exit->setAutoDefault(false);
    buttons->addWidget(exit);
    grid->addLayout(buttons, 2, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
}

void frmSound::connectControls()
{
    // A name that does not match any button from buildUi makes findChild return null, and that
    // button stays unconnected.
    auto on = [this](const char* name, void (frmSound::*slot)()) {
        connect(findChild<QPushButton*>(QString::fromLatin1(name)), &QPushButton::clicked, this, slot);
    };
    on("CmdBrowse", &frmSound::CmdBrowse_Click);
    on("cmdAddNum", &frmSound::cmdAddNum_Click);
    on("cmdDeleteNum", &frmSound::cmdDeleteNum_Click);
    on("cmdCear", &frmSound::cmdCear_Click);
    on("cmdDeleteS", &frmSound::cmdDeleteS_Click);
    on("cmdClearS", &frmSound::cmdClearS_Click);
    on("PlaySound", &frmSound::PlaySound_Click);
    on("cmdTestFull", &frmSound::cmdTestFull_Click);
    on("cmdStack", &frmSound::cmdStack_Click);
    on("cmdStop", &frmSound::cmdStop_Click);
    on("cmdExit", &frmSound::cmdExit_Click);
    connect(m_chkMusic, &QCheckBox::clicked, this, &frmSound::chkMusic_Click);
    // A double-click works only on the wave pool, since cmdAddNum_Click reads m_lstFilename
    // whichever pool page is shown.
    connect(m_lstFilename, &QListWidget::itemDoubleClicked, this, &frmSound::cmdAddNum_Click);
    for (int i = 0; i < 3; ++i) {
        connect(m_optViet[i], &QRadioButton::clicked, this, [this, i] { optViet_Click(i); });
        // The tip shows the selected row number, which is that item's sound-table entry; -1,
        // meaning no selection, leaves the tip as it was.
        connect(m_lstSpeaKer[i], &QListWidget::currentRowChanged, this, [this, i](int row) {
            if (row >= 0)
                m_lstSpeaKer[i]->setToolTip(QStringLiteral("ITEM : %1").arg(row));
        });
        // stateChanged also fires on setCheckState during LoadSound, which is why storeSwitches
        // checks m_loading.
        connect(m_chkLanguage[i], &QCheckBox::stateChanged, this, &frmSound::storeSwitches);
    }
    for (QCheckBox* box : {m_chkJoinNumber, m_chkPlayMusic, m_chkVersion})
        connect(box, &QCheckBox::stateChanged, this, &frmSound::storeSwitches);
    // The label follows the slider even during load; the settings and the desk volume change only
    // after load has finished.
    connect(m_HSVolume, &QSlider::valueChanged, this, [this](int v) {
        m_lblValue->setText(QString::number(v));
        if (m_loading)
            return;
        m_voice.settings().HSVolume = v;
        m_voice.desk().setMusicVolume(v);
    });
    // A button emits stateChanged before clicked, so storeSwitches has already stored the new
    // switch by the time this reads the settings.
    connect(m_chkPlayMusic, &QCheckBox::clicked, this, [this] {
        // The switch acts at once: the hall expects the music to start or stop with it.
        if (m_voice.settings().playMusic())
            m_voice.desk().PlayMusic();
        else
            m_voice.desk().stopMusic();
        showPlayers();
    });
    auto& desk = m_voice.desk();
    // TestFull stays disabled while the desk reports a full test running.
    connect(&desk, &SoundDesk::fullTestChanged, this, [this](bool running) {
        m_cmdTestFull->setEnabled(!running);
        showPlayers();
    });
    // Queued, so showPlayers runs from the event loop after the device has finished emitting done,
    // not inside its call.
    for (const char* name : {"Mpl1", "Mpl2"})
        connect(&m_voice.device(QString::fromLatin1(name)), &AudioDevice::done, this, &frmSound::showPlayers,
                Qt::QueuedConnection);
}

void frmSound::LoadSound()
{
    // Raised until every widget has its value, so the slider and check-box signals caused by
    // filling them write nothing back.
    m_loading = true;
    const SoundSettings& s = m_voice.settings();
    fill(m_lstFilename, s.lstFilename);
    fill(m_lstMusic, s.lstMusic);
    for (int i = 0; i < 3; ++i) {
        fill(m_lstSpeaKer[i], s.lstSpeaKer[i]);
        setCheck(m_chkLanguage[i], s.chkLanguage[i]);
    }
    m_HSVolume->setValue(s.HSVolume);
    // setValue emits nothing when the value is unchanged, and it clamps to the range, so the label
    // is set from value(): a stored volume above kVolumeMax shows as kVolumeMax.
    m_lblValue->setText(QString::number(m_HSVolume->value()));
    setCheck(m_chkPlayMusic, s.chkPlayMusic);
    setCheck(m_chkVersion, s.chkVersion);
    setCheck(m_chkJoinNumber, s.chkJoinNumber);
    m_loading = false;
    m_optViet[0]->setChecked(true);
    optViet_Click(0);
    // A full test may already be running when the dialog opens, so the button's state comes from
    // the desk.
    m_cmdTestFull->setEnabled(!m_voice.desk().fullTestRunning());
    showPlayers();
}

// The Set Music box picks which pool list Browse, Delete, Clear and PlaySound act on.
QListWidget* frmSound::poolList() const
{
    return m_chkMusic->isChecked() ? m_lstMusic : m_lstFilename;
}

// Every list is rewritten on each change, so the settings always match all five widgets.
void frmSound::storeLists()
{
    SoundSettings& s = m_voice.settings();
    s.lstFilename = items(m_lstFilename);
    s.lstMusic = items(m_lstMusic);
    for (int i = 0; i < 3; ++i)
        s.lstSpeaKer[i] = items(m_lstSpeaKer[i]);
}

// Every switch is copied on each change, but nothing is written while LoadSound is filling the
// widgets.
void frmSound::storeSwitches()
{
    if (m_loading)
        return;
    SoundSettings& s = m_voice.settings();
    for (int i = 0; i < 3; ++i)
        s.chkLanguage[i] = checkValue(m_chkLanguage[i]);
    s.chkJoinNumber = checkValue(m_chkJoinNumber);
    s.chkPlayMusic = checkValue(m_chkPlayMusic);
    s.chkVersion = checkValue(m_chkVersion);
}

void frmSound::chkMusic_Click()
{
    m_pool->setCurrentWidget(poolList());
}

void frmSound::CmdBrowse_Click()
{
    const bool music = m_chkMusic->isChecked();
    // For music the filters list All files first, and otherwise Wave files first.
    const QString wave = QStringLiteral("Wave files (*.wav)");
    const QString all = QStringLiteral("All files (*)");
    // The list the file goes to is the one shown when Browse was clicked.
    QListWidget* pool = poolList();
    m_prompter.chooseFile(this, QStringLiteral("Browse"), m_voice.resolve("."),
                          music ? all + QStringLiteral(";;") + wave : wave + QStringLiteral(";;") + all,
                          [this, pool](const QString& file) {
                              // An empty name, as from a cancelled dialog, adds nothing.
                              if (file.isEmpty())
                                  return;
                              // The path is added as text; storeLists converts it to file-system
                              // bytes.
                              pool->addItem(file);
                              storeLists();
                          });
}

void frmSound::cmdAddNum_Click()
{
    // Adds the selected wave-pool item to the speaker list of the current language; the same file
    // can be added more than once.
    QListWidgetItem* item = m_lstFilename->currentItem();
    if (!item)
        return;
    m_lstSpeaKer[m_current]->addItem(item->text());
    storeLists();
}

void frmSound::removeSelected(QListWidget* list)
{
    // With no selection (row -1) nothing is removed or stored.
    const int row = list->currentRow();
    if (row < 0)
        return;
    // takeItem gives up the list's ownership, so the item is deleted here.
    delete list->takeItem(row);
    // As after a removal in a list box: no item is selected, so a second press removes nothing.
    list->setCurrentRow(-1);
    storeLists();
}

void frmSound::cmdDeleteNum_Click()
{
    removeSelected(poolList());
}

void frmSound::cmdCear_Click()
{
    // Clears only the pool list now shown; the other pool list is kept.
    poolList()->clear();
    storeLists();
}

void frmSound::cmdDeleteS_Click()
{
    removeSelected(m_lstSpeaKer[m_current]);
}

void frmSound::cmdClearS_Click()
{
    m_lstSpeaKer[m_current]->clear();
    storeLists();
}

void frmSound::optViet_Click(int index)
{
    // The guard keeps m_current a valid index into m_lstSpeaKer for the add, delete and test
    // handlers.
    if (index < 0 || index > 2)
        return;
    m_current = index;
    m_speakers->setCurrentWidget(m_lstSpeaKer[index]);
}

void frmSound::PlaySound_Click()
{
    // Plays the selected item of the pool list now shown; with nothing selected nothing plays.
    QListWidgetItem* item = poolList()->currentItem();
    if (!item)
        return;
    m_voice.desk().PlaySound_out(QFile::encodeName(item->text()));
    showPlayers();
}

void frmSound::cmdTestFull_Click()
{
    // The full test is run for the speaker list of the current language.
    m_voice.desk().cmdTestFull_Click(m_current);
    showPlayers();
}

void frmSound::cmdStack_Click()
{
    m_voice.desk().cmdStack_Click();
    showPlayers();
}

void frmSound::cmdStop_Click()
{
    m_voice.desk().cmdStop_Click();
    // Re-enabled here directly as well as through fullTestChanged.
    m_cmdTestFull->setEnabled(true);
    showPlayers();
}

void frmSound::cmdExit_Click()
{
    close();
}

void frmSound::showPlayers()
{
    // The label order and the device names "Mpl1" and "Mpl2" tie each label to its player.
    for (auto [label, name] : {std::pair{m_Mpl1, "Mpl1"}, std::pair{m_Mpl2, "Mpl2"}}) {
        const AudioDevice& d = m_voice.device(QLatin1String(name));
        label->setText(modeText(d));
        label->setToolTip(d.fileName());
    }
}

void frmSound::closeEvent(QCloseEvent* event)
{
    // When sound.txt could not be read whole, the first close only asks the question and is
    // ignored. Once the question is settled, a yes allows the file to be replaced, and reset
    // clears the answer for the next close.
    if (m_voice.settingsUnreadable()) {
        if (!m_replace.settled(
                this, m_prompter, Prompter::Kind::Question, windowTitle(),
                tr("sound.txt could not be read whole when this window opened (%1), so it "
                   "shows only what could be read of it.\nReplace the file with these settings?")
                    .arg(m_voice.settingsReadError()))) {
            event->ignore(); // closes again when answered
            return;
        }
        if (m_replace.yes())
            m_voice.allowReplace();
        m_replace.reset();
    }
    // The close is accepted whether or not the write succeeds; on failure the user only gets a
    // warning.
    QString error;
    if (!m_voice.unloadSettings(&error))
        m_prompter.message(
            this, Prompter::Kind::Warning, windowTitle(),
            tr("The sound settings could not be saved to sound.txt: %1\nThey stay in use until the "
               "program ends; close this window again to retry.")
                .arg(error));
    event->accept();
}
