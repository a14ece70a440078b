#pragma once

#include "central/CentralDelivery.h"

#include <QString>

#include <optional>

class SettingsStore;

// Whether and where this branch ships its journal: the settings store's section "Central" (keys
// "Connection", "BranchId", "BranchName"), where the command line's --central, --branch-id and
// --branch-name win.
struct CentralChoice
{
    std::optional<CentralDelivery::Settings> settings; // empty: no shipping
    QString problem; // why a configured shipping does not run (safe to log); empty when it runs or is off
};

struct CentralCommandLine
{
    QString connection;
    QString branchId;
    QString branchName;
};

inline constexpr const char* kCentralSection = "Central";

CentralChoice chooseCentral(const SettingsStore& store, const CentralCommandLine& given,
                            const QString& dataDir);

// The connection the dashboard's head-office page reads with: the section's "ReportConnection" (a role
// that may read the reports), else the shipping connection (--central or "Connection"). Empty when
// neither is set, or with *problem set (safe to log) when it cannot be used.
std::optional<QString> chooseCentralReport(const SettingsStore& store, const CentralCommandLine& given,
                                           QString* problem);
