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
    // Empty when the store could be read; else why not. An unreadable store gives the defaults, is never
    // written over, and lets no password be checked.
    virtual QString readProblem() const { return {}; }
};

// QSettings under organisation "VARNETT", application "QuvelCall" (XDG_CONFIG_HOME moves it). A store
// file that is not a regular file, is larger than any store of ours, cannot be opened or does not parse is
// not used: the values live in memory for the run and the file stays as it was.
class QtSettingsStore : public SettingsStore
{
public:
    QtSettingsStore();
    ~QtSettingsStore() override;
    QString value(const QString& section, const QString& key, const QString& defaultText) const override;
    void setValue(const QString& section, const QString& key, const QString& text) override;
    bool sync() override;
    QString readProblem() const override;
    QString fileName() const;

    // A store holds a handful of keys; a file far larger is not one.
    static constexpr qint64 kMaxBytes = 1024 * 1024;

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
    QString readProblem() const override { return unreadable; }
    std::map<QString, QString> values;
    // A store whose file cannot be written: values are kept, sync says it failed.
    bool syncFails = false;
    // A store whose file could not be read: why.
    QString unreadable;
};
