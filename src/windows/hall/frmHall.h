#pragma once

#include "hall/HallWatch.h"

#include <QWidget>

#include <array>
#include <vector>

class LedStrip;
class TicketSlip;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QGroupBox;
class QGridLayout;
class QScrollArea;

// The hall as a picture: the counters with their displays, the dispensers and their printers, the LED
// boards and the last tickets, and the line to the controller. Not modal; it watches only while it is
// open. With a simulated hall (the demo) its devices can be worked by mouse.
class frmHall : public QWidget
{
    Q_OBJECT
public:
    explicit frmHall(HallViewSources sources, QWidget* parent = nullptr);
    ~frmHall() override;

    HallWatch& watch() { return m_watch; }
    // Everything shown is read again from the watch.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct CounterWidgets
    {
        QGroupBox* box = nullptr;
        LedStrip* display = nullptr;
        QLabel* serving = nullptr;
        QLabel* answer = nullptr;
        QLabel* key = nullptr;
        QCheckBox* silent = nullptr;
    };
    struct DispenserWidgets
    {
        std::array<QPushButton*, 3> keys{};
        QLabel* answer = nullptr;
        QLabel* printer = nullptr;
        QCheckBox* silent = nullptr;
    };
    struct BoardWidgets
    {
        LedStrip* strip = nullptr;
        QLabel* info = nullptr;
    };

    QWidget* buildCounter(int k);
    QWidget* buildDispenser(int i);
    QWidget* buildBoards();
    QWidget* buildSlips();
    QWidget* buildDemoBar();
    void layoutSlips();
    void scaleFont(QWidget* w, int pixels, bool bold);
    void refreshLink();
    void refreshCounters();
    void refreshTimes();
    void refreshKeys();
    QString answerText(const HallWatch::UnitWatch& u, bool counter) const;
    void setAnswerLabel(QLabel* label, const HallWatch::UnitWatch& u, bool counter);
    void setPlugged(bool plugged);

    HallWatch m_watch;
    QLabel* m_link = nullptr;
    QLabel* m_demoStatus = nullptr;
    QPushButton* m_plug = nullptr;
    QPushButton* m_pause = nullptr;
    std::array<CounterWidgets, HallWatch::kCounters> m_counters{};
    std::array<DispenserWidgets, 2> m_dispensers{};
    std::array<BoardWidgets, 3> m_boards{};
    std::array<TicketSlip*, HallWatch::kSlipsKept> m_slips{};
    QLabel* m_noSlips = nullptr;
    QScrollArea* m_slipScroll = nullptr;
    QGridLayout* m_slipGrid = nullptr;
    int m_slipColumns = 0;
    struct Scaled
    {
        QWidget* widget;
        int pixels;
        bool bold;
    };
    std::vector<Scaled> m_scaled;
    double m_scale = 1.0;
};
