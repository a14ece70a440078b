#pragma once

#include "boardtext/VniText.h"
#include "platform/LinePrinter.h"
#include "printing/TicketPrinter.h"

#include <memory>

struct AppContext;
class Prompter;

// Ticket printing and board text as the installation holds them for the queue engine's handlers.
struct PrintServices
{
    PrintServices(AppContext& ctx, const QString& lptDevice);

    // Installs the shipped table into a data directory that has none, then loads it; false (after
    // telling the operator) when the program must end.
    bool loadVniTable();

    AppContext& ctx;
    VniTable vni;
    std::unique_ptr<LinePrinter> lpt;
    TicketPrinter tickets;
};

// Writes the shipped "VNICode.mdx" into dir unless one is there already; false when it could not.
bool InstallDefaultVniTable(const QString& path);
