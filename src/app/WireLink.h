#pragma once

#include <QtGlobal>

#include <array>
#include <memory>

struct AppContext;
struct CommandLine;
class ControllerLink;
class SerialLine;
class frmMain;

// Wires the controller link into the program: the hooks of the main window, its buttons, presence
// marks, logs and watch timer, and the port options dialog.
class LinkWiring
{
public:
    LinkWiring(AppContext& ctx, const CommandLine& options);
    ~LinkWiring();

    void wireWindow(frmMain& window);
    ControllerLink& link() { return *m_link; }

private:
    void startLink();
    void stopLink();
    void showPortState();

    AppContext& m_ctx;
    std::unique_ptr<SerialLine> m_line;
    std::unique_ptr<ControllerLink> m_link;
    frmMain* m_window = nullptr;
    // Presence marks by unit address, shown by the main window's check boxes.
    std::array<bool, 256> m_presence{};
};
