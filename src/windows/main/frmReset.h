#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

struct HallState;
class Clock;
class ClockTimer;
class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;

// After a day reset: the number both keypads start counting from; applies itself after 15 seconds.
class frmReset : public QDialog
{
    Q_OBJECT
public:
    frmReset(HallState& hall, Clock& clock, Prompter& prompter, QWidget* parent = nullptr);

    void cmdOK_Click();
    void cmdExit_Click();
    int countdown() const { return m_countdown; }

    // A start number is a whole number from 1 to 999 (the keypad slots).
    static std::optional<int> parseStartNumber(const QString& text);

private:
    void onTick();
    // Applies the text; false when it is refused or waits for an answer. The countdown's own apply never
    // moves a keypad back over numbers it has issued; the operator's OK asks first, and the window closes
    // once the operator agrees.
    bool apply(bool byCountdown);
    // The numbers already issued that starting at n would give again, per keypad; empty when none.
    QStringList reissuedFrom(int n) const;
    // Starts at n once the operator agrees to give the issued numbers again (those agreed to so far).
    void confirmOver(int n, const QStringList& agreed);
    void startAt(int n);

    HallState& m_hall;
    Prompter& m_prompter;
    QLabel* m_lblInput;
    QLineEdit* m_txtInput;
    QPushButton* m_cmdOK;
    QPushButton* m_cmdExit;
    ClockTimer* m_tmrReset;
    int m_countdown = 15;
    bool m_asking = false;
};

// The about window; any click closes it.
class frmSplash : public QDialog
{
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
