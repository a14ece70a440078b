// The journal's windows: the service levels over the data directory's journal.
#include "app/mMain.h"
#include "branch/Branch.h"
#include "config/Configuration.h"
#include "core/TextCodec.h"
#include "journal/ServiceLevels.h"
#include "windows/journal/frmServiceLevels.h"
#include "windows/main/frmMain.h"

void mMain::wireJournalWindows()
{
    Branch& b = *m_branch;
    const QString path = b.context().dataDir.filePath(QStringLiteral("journal.sqlite"));
    ServiceLevelsServices services;
    services.prompter = &m_prompter;
    services.clock = &b.context().clock;
    services.settings = &b.context().settings;
    services.read = [path](const LevelQuery& query, QString* error,
                           const std::function<void(int)>& progress) {
        return ServiceLevelReader(path).compute(query, error, progress);
    };
    // The ticket's first title line is the branch's name as its customers read it.
    services.branchName = [&b] { return TextCodec::toDisplay(b.configuration().title().txtTitle[0]); };
    m_frmMain->windows().add(QStringLiteral("frmServiceLevels"), [services](QWidget* parent) -> QWidget* {
        auto* w = new frmServiceLevels(services, parent);
        w->setWindowFlag(Qt::Window, true);
        return w;
    });
}
