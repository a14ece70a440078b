#pragma once

#include <map>

class SettingsStore;

// The wait a branch aims to call each key's customers within, a setting per key in whole minutes:
// section "JOURNAL" (the journal's, beside KeepYears), key "TargetWaitKey<N>". Missing, unreadable or
// out-of-range values are the default.
namespace TargetWait {
constexpr int kDefaultMinutes = 10;
constexpr int kMaxMinutes = 24 * 60;
int minutes(const SettingsStore& settings, int key);
void setMinutes(SettingsStore& settings, int key, int minutes);
// Every key's target in seconds, as the service levels take it.
std::map<int, int> seconds(const SettingsStore& settings);
} // namespace TargetWait
