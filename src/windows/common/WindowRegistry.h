#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

// The windows other than the main one, by their names (frmGroups, frmSound, ...). Each subsystem adds
// the factory of its windows; each window exists at most once, is created on first use and is gone
// once closed.
class WindowRegistry
{
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;

    void add(const QString& name, Factory factory) { m_factories[name] = std::move(factory); }
    bool has(const QString& name) const { return m_factories.count(name) != 0; }
    // The open instance, or a new one (nullptr when no subsystem provides the window).
    QWidget* open(const QString& name, QWidget* parent)
    {
        if (QWidget* w = existing(name))
            return w;
        auto it = m_factories.find(name);
        if (it == m_factories.end())
            return nullptr;
        QWidget* w = it->second(parent);
        if (w) {
            w->setAttribute(Qt::WA_DeleteOnClose);
            m_open[name] = w;
        }
        return w;
    }
    QWidget* existing(const QString& name) const
    {
        auto it = m_open.find(name);
        return it == m_open.end() ? nullptr : it->second.data();
    }
    void close(const QString& name)
    {
        if (QWidget* w = existing(name))
            w->close();
    }

private:
    std::map<QString, Factory> m_factories;
    std::map<QString, QPointer<QWidget>> m_open;
};
