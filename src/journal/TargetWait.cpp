/*
 * Keeps each key's target wait as a whole-minute setting in the journal's section, and gives every
 * key's target in seconds for the service levels.
 */
#include "journal/TargetWait.h"

#include "core/QueueState.h"
#include "platform/SettingsStore.h"

namespace {
// The journal's own section, beside its KeepYears.
const QString kSection = QStringLiteral("JOURNAL");
QString keyName(int key)
{
    return QStringLiteral("TargetWaitKey%1").arg(key);
}
} // namespace

int TargetWait::minutes(const SettingsStore& settings, int key)
{
    bool ok = false;
    const int m = settings.value(kSection, keyName(key), QString()).trimmed().toInt(&ok);
    // An empty, non-numeric, zero, negative or over-a-day value gives kDefaultMinutes; " 5 " trims
    // to 5.
    return ok && m >= 1 && m <= kMaxMinutes ? m : kDefaultMinutes;
}

void TargetWait::setMinutes(SettingsStore& settings, int key, int minutes)
{
    // The value is stored unchecked, so an out-of-range value reads back as the default.
    settings.setValue(kSection, keyName(key), QString::number(minutes));
}

std::map<int, int> TargetWait::seconds(const SettingsStore& settings)
{
    std::map<int, int> result;
    // Every key from 1 to QueueState::kKeys gets an entry; 10 minutes becomes 600.
    for (int key = 1; key <= QueueState::kKeys; ++key)
        result[key] = minutes(settings, key) * 60;
    return result;
}
