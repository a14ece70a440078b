/*
 * Sets up ticket printing and the boards' VNI character table. PrintServices owns the line
 * printer, the ticket printer that writes through it, and the table; loadVniTable first installs
 * the default table file when the data directory lacks one. mMain::wirePrint makes the services
 * and puts the load on the context's hook. wirePrintWindow needs m_print already made: it sends
 * printer failures and recoveries to the status line, registers the message editor and chains the
 * editor's unload into the hooks.
 */
#include "app/WirePrint.h"

#include "app/mMain.h"
#include "boardtext/gui/frmMsg.h"
#include "core/AtomicFile.h"
#include "core/gui/frmMain.h"
#include "platform/Logging.h"
#include "platform/Prompter.h"

#include <QFileInfo>

bool InstallDefaultVniTable(const QString& path)
{
    // An existing file is kept as it is, whatever it holds.
    if (QFileInfo::exists(path))
        return true;
    QString error;
    if (!AtomicFile::write(path, VniTable::defaultFileBytes(), &error)) {
        qCWarning(lcBoardText) << "cannot install the default VNI table" << path << ":" << error;
        return false;
    }
    qCInfo(lcBoardText) << "installed the default VNI table" << path;
    return true;
}

PrintServices::PrintServices(AppContext& c, const QString& lptDevice)
    : ctx(c), lpt(std::make_unique<DeviceLinePrinter>(lptDevice)), tickets(c.clock, *lpt)
{
}

bool PrintServices::loadVniTable()
{
    const QString path = ctx.dataDir.filePath(VniTable::kFileName);
    // The result is not needed here: a failed install shows up as the load failure below.
    InstallDefaultVniTable(path);
    QString error;
    if (vni.LoadVniTable(path, &error))
        return true;
    qCCritical(lcBoardText) << "cannot load the VNI table" << path << ":" << error;
    ctx.prompter.message(nullptr, Prompter::Kind::Information, QStringLiteral("Didi vivi ze"),
                         QStringLiteral("Can't load VNI code table!"));
    return false;
}

void mMain::wirePrint()
{
    m_print = std::make_unique<PrintServices>(*m_ctx, m_options.lptDevice);
    m_ctx->hooks.loadVniTable = [this] { return m_print->loadVniTable(); };
}

void mMain::wirePrintWindow()
{
    connect(&m_print->tickets, &TicketPrinter::lptFailed, m_frmMain.get(), &frmMain::showStatus);
    connect(&m_print->tickets, &TicketPrinter::lptRecovered, m_frmMain.get(), &frmMain::showStatus);

    // The running-message editor: edits the five message files with the boards' table.
    WindowRegistry& windows = m_frmMain->windows();
    windows.add(QStringLiteral("frmMsg"), [this](QWidget* parent) {
        return new frmMsg(m_print->vni, m_ctx->dataDir.path(), m_ctx->prompter, parent);
    });
    auto previous = m_ctx->hooks.unloadDialogs;
    // The earlier unloadDialogs hook, if any, still runs, after the editor has unloaded.
    m_ctx->hooks.unloadDialogs = [this, previous] {
        if (auto* editor =
                m_frmMain ? qobject_cast<frmMsg*>(m_frmMain->windows().existing(QStringLiteral("frmMsg")))
                          : nullptr)
            editor->unload();
        if (previous)
            previous();
    };
}
