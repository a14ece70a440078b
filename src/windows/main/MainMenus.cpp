/*
 * Builds the main menu bar from a static table of items: consecutive rows with the same menuName
 * share one QMenu, so the table's order is the menus' order and their items' order. Each action is
 * stored with a pointer to its table row. refresh enables an action only when frmMain's window
 * registry knows its window, and runs again whenever a menu is about to show, so windows
 * registered later are picked up. A triggered action goes through trigger, which opens the window
 * at once or only after the password prompt.
 */
#include "windows/main/MainMenus.h"

#include "windows/main/frmMain.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

const QList<MainMenus::Item>& MainMenus::items()
{
    // A function-local static built once and never changed; the Item pointers kept in m_actions
    // and the references captured by the action lambdas point into it for the whole run.
    static const QList<Item> list = {
        {"Set&Group", "nSetGroup", "SetPrimaryGroup", "nSetPrimaryGroup", "frmGroups", true, true},
        {"Set&Group", "nSetGroup", "SetSecondGroup", "nSetSecondGroup", "frmTable", true, true},
        {"&Sound", "nSound", "Set Sound", "nSetSound", "frmSound", true, true},
        {"&View", "nView", "View Number", "nViewNumber", "frmViewNum", true, false},
        {"&View", "nView", "View Day", "nViewDay", "frmPrintP", true, false},
        {"&View", "nView", "View Month", "nViewMonth", "frmViewMonth", true, false},
        {"&View", "nView", "The Hall", "nViewHall", "frmHall", false, false},
        {"&View", "nView", "Service Levels", "nViewServiceLevels", "frmServiceLevels", false, false},
        {"&Message", "nMessage", "Set Message", "nSetMessage", "frmMsg", false, false},
        {"&Message", "nMessage", "SetTitle", "nSetTitle", "frmTitle", true, true},
        {"&Configs", "nConfigs", "Set Floor", "nSetFloor", "frmStair", true, true},
        {"&Configs", "nConfigs", "Set Times", "nSetTime", "frmTime", true, false},
        {"&Configs", "nConfigs", "Select Port", "nSelectPort", "frmOptions", true, true},
        {"&Configs", "nConfigs", "Web Page Token", "nWebToken", "frmWebToken", true, true},
        {"&Help", "nHelp", "QuvelCall queue system", "nMaker", nullptr, false, false},
        {"&Help", "nHelp", "Service line: ask your installer", "nPhone", nullptr, false, false},
        {"&Help", "nHelp", "www.quvelcall.invalid", "nWeb", nullptr, false, false},
        {"&Help", "nHelp", "About", "nAbout", "frmSplash", true, false},
    };
    return list;
}

// Parented to the main window, so this object is deleted with it.
MainMenus::MainMenus(frmMain& window, QMenuBar* bar) : QObject(&window), m_window(window)
{
    bar->setObjectName(QStringLiteral("menuBar"));
    QMenu* current = nullptr;
    for (const Item& item : items()) {
        // A menu is started only when the name differs from the previous row's, so two rows for
        // one menu must be adjacent; a repeat further down would make a second menu of that name,
        // and menu() would find only the first.
        if (!current || current->objectName() != QLatin1String(item.menuName)) {
            current = bar->addMenu(QString::fromLatin1(item.menu));
            current->setObjectName(QLatin1String(item.menuName));
            current->setToolTipsVisible(true);
            connect(current, &QMenu::aboutToShow, this, &MainMenus::refresh);
            m_menus.append(current);
        }
        QAction* a = current->addAction(QString::fromLatin1(item.caption));
        a->setObjectName(QLatin1String(item.objectName));
        m_actions.append({a, &item});
        // Rows without a window get no handler, and refresh skips them, so they stay enabled and
        // do nothing when chosen.
        if (item.window)
            connect(a, &QAction::triggered, this, [this, &item] { trigger(item); });
    }
    // Sets the enabled state before any menu is first opened.
    refresh();
}

QAction* MainMenus::action(const QString& objectName) const
{
    // Linear search; returns the first action with that name, or nullptr.
    for (const auto& [a, item] : m_actions)
        if (a->objectName() == objectName)
            return a;
    return nullptr;
}

QMenu* MainMenus::menu(const QString& objectName) const
{
    for (QMenu* m : m_menus)
        if (m->objectName() == objectName)
            return m;
    return nullptr;
}

void MainMenus::refresh()
{
    for (const auto& [a, item] : m_actions) {
        if (!item->window)
            continue;
        const bool available = m_window.windows().has(QLatin1String(item->window));
        a->setEnabled(available);
        a->setToolTip(available ? QString() : tr("Not available yet in this version"));
    }
}

void MainMenus::trigger(const Item& item)
{
    // The name is copied into the lambda, so the callback does not depend on the item after this
    // call returns.
    const QString name = QLatin1String(item.window);
    if (!item.password) {
        m_window.showWindow(name, item.modal);
        return;
    }
    // Asked every time: nothing is remembered between items.
    m_window.askPassword([this, name, modal = item.modal] { m_window.showWindow(name, modal); });
}
