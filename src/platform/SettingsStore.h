#pragma once

#include <QString>

#include <map>
#include <memory>

// The per-user settings store: sections of text values.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    virtual QString value(const QString& section, const QString& key, const QString& defaultText) const = 0;
    virtual void setValue(const QString& section, const QString& key, const QString& text) = 0;
    // Writes what was set to where it is kept; false when that failed (the values set stay in memory).
    virtual bool sync() { return true; }
};

// QSettings under organisation "VARNETT", application "QuvelCall" (XDG_CONFIG_HOME moves it).
class QtSettingsStore : public SettingsStore
{
public:
    QtSettingsStore();
    ~QtSettingsStore() override;
    QString value(const QString& section, const QString& key, const QString& defaultText) const override;
    void setValue(const QString& section, const QString& key, const QString& text) override;
    bool sync() override;
    QString fileName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// In-memory store for tests.
class MemorySettingsStore : public SettingsStore
{
public:
    QString value(const QString& section, const QString& key, const QString& defaultText) const override;
    void setValue(const QString& section, const QString& key, const QString& text) override;
    bool contains(const QString& section, const QString& key) const;
    bool sync() override { return !syncFails; }
    std::map<QString, QString> values;
    // A store whose file cannot be written: values are kept, sync says it failed.
    bool syncFails = false;
};
