#include "app/WindowsModule.h"

#include "app/frmConfigure.h"
#include "app/mMain.h"
#include "platform/gui/QtPrompter.h"

#include <QApplication>
#include <QMessageBox>

namespace {
struct PrompterHolder
{
    QtPrompter prompter;
};

// The program with its windows owns the prompter its dialogs ask through; as the first base it is made
// before the branch and the windows and goes after them.
class WindowedProgram : private PrompterHolder, public mMain
{
public:
    WindowedProgram(const BranchOptions& options, Clock& clock, SettingsStore& settings)
        : mMain(options, clock, settings, PrompterHolder::prompter)
    {
    }
};
// The configuration windows with the prompter they ask through.
class ConfigureProgram : public QObject
{
    Q_OBJECT
public:
    ConfigureProgram(const QString& dataDir, Clock& clock, SettingsStore& settings)
        : m_window(dataDir, clock, settings, m_prompter)
    {
        connect(&m_window, &frmConfigure::finished, this, &ConfigureProgram::finished);
        m_window.show();
    }

signals:
    void finished();

private:
    QtPrompter m_prompter;
    frmConfigure m_window;
};
} // namespace

extern "C" {
Q_DECL_EXPORT QObject* qcCreateConfigure(const QString& dataDir, Clock& clock, SettingsStore& settings)
{
    return new ConfigureProgram(dataDir, clock, settings);
}

Q_DECL_EXPORT QCoreApplication* qcCreateApplication(int& argc, char** argv)
{
    auto* app = new QApplication(argc, argv);
    // Closing a dialog never ends the program; closing the main window does, by unloading the branch.
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
}

Q_DECL_EXPORT Program* qcCreateProgram(const BranchOptions& options, Clock& clock, SettingsStore& settings)
{
    return new WindowedProgram(options, clock, settings);
}

Q_DECL_EXPORT void qcShowError(const QString& text)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox::critical(nullptr, QStringLiteral("QuvelCall"), text);
}
}

#include "WindowsModule.moc"
