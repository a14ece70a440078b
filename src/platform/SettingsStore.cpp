#include "platform/SettingsStore.h"

#include "platform/Logging.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

struct QtSettingsStore::Impl
{
    QString path;
    // Null when the file could not be read: the values then live in memory only.
    std::unique_ptr<QSettings> settings;
    QString problem;
    MemorySettingsStore memory;
    bool told = false;
};

QtSettingsStore::QtSettingsStore() : d(std::make_unique<Impl>())
{
    // Where QSettings keeps organisation VARNETT's QuvelCall for this user. The file is looked at before
    // QSettings opens it: QSettings reads in its constructor with a plain open(), which a FIFO in the
    // file's place would hold for good, and it writes a file back whole even when it could not parse it.
    d->path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
              QStringLiteral("/VARNETT/QuvelCall.conf");
    QByteArray bytes;
    QString why;
    const RegularFile::Result read = RegularFile::read(d->path, &bytes, kMaxBytes, &why);
    if (read == RegularFile::Result::Read && bytes.isEmpty()) {
        // What a crash leaves of a file whose data never reached the disk; the store this program writes
        // always holds the port settings.
        why = QStringLiteral("it is empty, as a store cut off by a crash is");
    } else if (read != RegularFile::Result::Unreadable) {
        d->settings = std::make_unique<QSettings>(d->path, QSettings::IniFormat);
        // QSettings parses a section at its first use; every one is parsed now, so a damaged line is
        // found before anything is read from the store or written to it.
        d->settings->allKeys();
        if (d->settings->status() == QSettings::NoError)
            return;
        why = QStringLiteral("its lines are not those of a settings file");
        d->settings.reset();
    }
    d->problem = why;
    qCWarning(lcCore).noquote()
        << QStringLiteral("the settings store %1 cannot be read (%2): the port settings are the defaults, no "
                          "password can be checked, and the file is kept as it is, never written over; mend "
                          "or remove it to use the store again")
               .arg(d->path, why);
}

QtSettingsStore::~QtSettingsStore() = default;

QString QtSettingsStore::value(const QString& section, const QString& key, const QString& defaultText) const
{
    if (!d->settings)
        return d->memory.value(section, key, defaultText);
    return d->settings->value(section + QLatin1Char('/') + key, defaultText).toString();
}

void QtSettingsStore::setValue(const QString& section, const QString& key, const QString& text)
{
    if (!d->settings) {
        d->memory.setValue(section, key, text);
        return;
    }
    d->settings->setValue(section + QLatin1Char('/') + key, text);
}

bool QtSettingsStore::sync()
{
    if (!d->settings) {
        if (!d->told)
            qCWarning(lcCore).noquote()
                << QStringLiteral("the settings store %1 is not written: it could not be read at start (%2)")
                       .arg(d->path, d->problem);
        d->told = true;
        return false;
    }
    d->settings->sync();
    // The store holds the password's hash: for its owner's eyes only.
    if (QFile::exists(d->path))
        QFile::setPermissions(d->path, QFile::ReadOwner | QFile::WriteOwner);
    return d->settings->status() == QSettings::NoError;
}

QString QtSettingsStore::readProblem() const
{
    return d->problem;
}

QString QtSettingsStore::fileName() const
{
    return d->path;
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
