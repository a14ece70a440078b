/*
 * Decides from command-line values and the settings' Central section whether this branch ships its
 * journal to the head office, and which connection the dashboard's head-office page uses.
 * chooseCentral fills delivery settings only once both the connection and the branch id check out,
 * and otherwise may set a problem text. chooseCentralReport returns a conninfo or nothing, setting
 * a problem only when a connection was named but failed.
 */
#include "central/CentralSetup.h"

#include "central/CentralConnection.h"
#include "central/CentralIngest.h"
#include "platform/SettingsStore.h"

#include <QDir>

CentralChoice chooseCentral(const SettingsStore& store, const CentralCommandLine& given,
                            const QString& dataDir)
{
    const QString section = QString::fromLatin1(kCentralSection);
    // A non-empty command-line value wins outright; only the stored setting is trimmed.
    auto pick = [&](const QString& fromCommandLine, const char* key) {
        return !fromCommandLine.isEmpty()
                   ? fromCommandLine
                   : store.value(section, QString::fromLatin1(key), QString()).trimmed();
    };
    CentralChoice choice;
    const QString connection = pick(given.connection, "Connection");
    // With no connection anywhere, the default-constructed choice is returned, so shipping stays
    // off without a problem text.
    if (connection.isEmpty())
        return choice;
    QString why;
    const std::optional<QString> conninfo = CentralConnection::conninfo(connection, &why);
    if (!conninfo) {
        choice.problem = QStringLiteral("the journal is not shipped to the head office: ") + why;
        return choice;
    }
    const QString id = pick(given.branchId, "BranchId");
    if (!CentralIngest::validBranchId(id)) {
        choice.problem =
            id.isEmpty()
                ? QStringLiteral("the journal is not shipped to the head office: this branch has no "
                                 "id (--branch-id ID, or BranchId in the settings' section Central)")
                : QStringLiteral("the journal is not shipped to the head office: the branch id '%1' is "
                                 "not 1 to 64 letters, digits, '_', '.' or '-'")
                      .arg(id);
        return choice;
    }
    CentralDelivery::Settings s;
    s.conninfo = *conninfo;
    s.branchId = id;
    s.branchName = pick(given.branchName, "BranchName");
    // The journal is always the file journal.sqlite inside dataDir, e.g. /data gives
    // /data/journal.sqlite.
    s.journalPath = QDir(dataDir).filePath(QStringLiteral("journal.sqlite"));
    choice.settings = s;
    return choice;
}

std::optional<QString> chooseCentralReport(const SettingsStore& store, const CentralCommandLine& given,
                                           QString* problem)
{
    const QString section = QString::fromLatin1(kCentralSection);
    // A stored ReportConnection beats even a command-line connection.
    QString connection = store.value(section, QStringLiteral("ReportConnection"), QString()).trimmed();
    if (connection.isEmpty())
        connection = !given.connection.isEmpty()
                         ? given.connection
                         : store.value(section, QStringLiteral("Connection"), QString()).trimmed();
    // Returns nothing without touching *problem, so callers tell "not configured" from
    // "misconfigured" by whether problem was set.
    if (connection.isEmpty())
        return std::nullopt;
    QString why;
    std::optional<QString> conninfo = CentralConnection::conninfo(connection, &why);
    if (!conninfo)
        *problem = QStringLiteral("the dashboard has no head-office page: ") + why;
    return conninfo;
}
