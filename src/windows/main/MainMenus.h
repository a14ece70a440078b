#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class frmMain;

// The main window's menu bar: every item opens its window through the window registry, modal or not,
// behind the password prompt where the item is guarded. An item whose window no subsystem provides is
// disabled and says so in its tool tip.
class MainMenus : public QObject
{
    Q_OBJECT
public:
    struct Item
    {
        const char* menu;     // caption of the top-level menu
        const char* menuName; // its objectName
        const char* caption;
        const char* objectName; // the menu item's name, nXxx
        const char* window;     // registry name; nullptr for the maker lines of Help
        bool modal;
        bool password;
    };
    static const QList<Item>& items();

    MainMenus(frmMain& window, QMenuBar* bar);

    QAction* action(const QString& objectName) const;
    QMenu* menu(const QString& objectName) const;
    // Enables each item whose window is registered; runs whenever a menu is about to show.
    void refresh();
    void trigger(const Item& item);

private:
    frmMain& m_window;
    QList<QMenu*> m_menus;
    QList<std::pair<QAction*, const Item*>> m_actions;
};
