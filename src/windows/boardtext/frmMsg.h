#pragma once

#include "boardtext/MessageFiles.h"
#include "platform/Prompter.h"

#include <QDialog>
#include <QString>

#include <array>

class BoardPreview;
class MessageEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class VniTable;

// The running-message editor ("Message"): five messages for the guide board, each character in red,
// green or yellow. Closing saves all five when anything changed; nothing is sent to a board.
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

    void icbColor_Click();
    void Command1_Click();
    // The program is ending: saves as a close does, but closes even when a save fails. False when a
    // message could not be written.
    bool unload();

    // The board character stream of message i (ConvertRichText).
    QByteArray boardStream(int i) const;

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
