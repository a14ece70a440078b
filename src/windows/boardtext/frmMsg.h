#pragma once

#include "boardtext/GuideBoard.h"
#include "boardtext/MessageFiles.h"
#include "platform/Prompter.h"

#include <QDialog>
#include <QString>

#include <array>

class BoardPreview;
class MessageEdit;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QLabel;
class QLineEdit;
class VniTable;

// The running-message editor ("Message"): five messages for the guide board, each character in red,
// green or yellow, and the guide board's settings beside them. Closing saves all five (and the settings)
// when anything changed; a running branch takes them at once (saved). A message is refused past what one
// board frame carries, with a note of the room left.
class frmMsg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kCount = MessageFiles::kCount;

    frmMsg(const VniTable& table, QString dataDir, Prompter& prompter, QWidget* parent = nullptr);

    MessageEdit* rtfText(int i) const { return m_rtfText[i]; }
    QComboBox* icbColor() const { return m_icbColor; }
    BoardPreview* preview() const { return m_preview; }
    bool modified() const { return m_modified; }
    int current() const { return m_current; }
    int previewIndex() const { return m_previewIndex; }
    QString note() const;
    // How much room the current message has left on the guide board, as the editor shows it.
    QString roomNote() const;
    // The settings as the boxes stand (an address that does not read keeps the stored one).
    GuideSettings guideSettings() const;
    // Beside a running hall: the buttons that show messages 2 and 4 now.
    void enableShowNow();

    void icbColor_Click();
    void Command1_Click();
    // The program is ending: saves as a close does, but closes even when a save fails. False when a
    // message could not be written.
    bool unload();

    // The board character stream of message i (ConvertRichText).
    QByteArray boardStream(int i) const;

signals:
    // Messages or settings were written: whoever runs the guide board reads them again.
    void saved();
    // The operator asks for message 2 or 4 on the guide board now (after it was saved).
    void showNowRequested(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void loadMessages();
    void makeCurrent(int i);
    void showSelectionColour();
    void applyColour(int item);
    void onF5(int i);
    void showPreview(int i);
    void showNote(const QString& text);
    void showRoom(int i);
    void loadGuide();
    bool saveGuide(QString* why);
    void showNow(int i);
    // Asks about each edited message whose file could not be read; false while a question is open.
    bool replacementsSettled();
    bool saveMessages();
    // Saving failed on a close: asks whether to discard the edits and close; the answer closes again.
    void askDiscard(const QString& failed);
    QString path(int i) const;

    const VniTable& m_table;
    QString m_dataDir;
    Prompter& m_prompter;
    std::array<MessageEdit*, kCount> m_rtfText{};
    std::array<QLabel*, kCount> m_lblEdit{};
    std::array<MessageFiles::Loaded, kCount> m_loaded{};
    std::array<QString, kCount> m_readError;
    std::array<bool, kCount> m_edited{};
    std::array<CloseQuestion, kCount> m_replace{};
    QComboBox* m_icbColor = nullptr;
    QLineEdit* m_txtRunDelay = nullptr;
    QLineEdit* m_txtTurnDelay = nullptr;
    BoardPreview* m_preview = nullptr;
    QLabel* m_lblPreview = nullptr;
    QLabel* m_lblNote = nullptr;
    QLabel* m_lblRoom = nullptr;
    QLineEdit* m_txtGuideAddress = nullptr;
    QCheckBox* m_chkGuideCalls = nullptr;
    QSpinBox* m_spnEmptySeconds = nullptr;
    std::array<QPushButton*, kCount> m_cmdShow{};
    GuideSettings m_guide;
    int m_current = 0;
    int m_previewIndex = 0;
    bool m_modified = false;
    bool m_unloading = false;
    bool m_unloadSaved = true;
    QString m_saveFailure;
    enum class Discard
    {
        None,
        Asking,
        Yes
    };
    Discard m_discard = Discard::None;
    bool m_askingDiscard = false;
};
