// The sound settings window and the Stop Sound button.
#include "app/mMain.h"
#include "branch/GuideRunner.h"
#include "voice/VoiceSystem.h"
#include "windows/boardtext/frmMsg.h"
#include "windows/main/frmMain.h"
#include "windows/voice/frmSound.h"

#include <QPushButton>

void mMain::wireVoiceWindows()
{
    VoiceSystem& v = m_branch->voice();
    m_frmMain->windows().add(QStringLiteral("frmSound"),
                             [this, &v](QWidget* parent) { return new frmSound(v, m_prompter, parent); });
    if (QPushButton* stop = m_frmMain->button(QStringLiteral("cmdStopSnd")))
        connect(stop, &QPushButton::clicked, m_branch.get(), &Branch::stopSound);
    connect(m_branch.get(), &Branch::aboutToUnload, m_frmMain.get(),
            [w = m_frmMain.get()] { w->windows().close(QStringLiteral("frmSound")); });
}

void mMain::wirePrintWindows()
{
    // The running-message editor: edits the five message files with the boards' table.
    m_frmMain->windows().add(QStringLiteral("frmMsg"), [this](QWidget* parent) {
        auto* editor = new frmMsg(m_branch->vni(), m_branch->context().dataDir.path(), m_prompter, parent);
        // Saved messages and settings take effect on the guide board at once.
        connect(editor, &frmMsg::saved, m_branch.get(), [this] {
            if (!m_branch->unloading())
                m_branch->guide().load();
        });
        connect(editor, &frmMsg::showNowRequested, m_branch.get(),
                [this](int index) { m_branch->showMessage(index); });
        editor->enableShowNow();
        return editor;
    });
    connect(m_branch.get(), &Branch::aboutToUnload, m_frmMain.get(), [this, w = m_frmMain.get()] {
        if (auto* editor = qobject_cast<frmMsg*>(w->windows().existing(QStringLiteral("frmMsg"))))
            if (!editor->unload())
                m_branch->settingsNotSaved();
    });
}
