#include "platform/SettingsStore.h"

#include <QFile>
#include <QSettings>

struct QtSettingsStore::Impl
{
    QSettings settings{QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VARNETT"),
                       QStringLiteral("QuvelCall")};
};

QtSettingsStore::QtSettingsStore() : d(std::make_unique<Impl>()) {}
QtSettingsStore::~QtSettingsStore() = default;

QString QtSettingsStore::value(const QString& section, const QString& key, const QString& defaultText) const
{
    return d->settings.value(section + QLatin1Char('/') + key, defaultText).toString();
}

void QtSettingsStore::setValue(const QString& section, const QString& key, const QString& text)
{
    d->settings.setValue(section + QLatin1Char('/') + key, text);
}

bool QtSettingsStore::sync()
{
    d->settings.sync();
    // The store holds the password's hash: for its owner's eyes only.
    const QString file = d->settings.fileName();
    if (QFile::exists(file))
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return d->settings.status() == QSettings::NoError;
}

QString QtSettingsStore::fileName() const
{
    return d->settings.fileName();
}

QString MemorySettingsStore::value(const QString& section, const QString& key,
                                   const QString& defaultText) const
{
    auto it = values.find(section + QLatin1Char('/') + key);
    return it == values.end() ? defaultText : it->second;
}

void MemorySettingsStore::setValue(const QString& section, const QString& key, const QString& text)
{
    values[section + QLatin1Char('/') + key] = text;
}

bool MemorySettingsStore::contains(const QString& section, const QString& key) const
{
    return values.count(section + QLatin1Char('/') + key) != 0;
}
