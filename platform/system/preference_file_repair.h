#pragma once

#include "platform/system/preference_store.h"

#include <QString>

#include <functional>

namespace platform::system {

// The preference file the key-value preference store reads as one JSON object.
inline constexpr const char* kPreferenceFileName = PreferenceStore::kFileName;
// The preference store's prefix in front of every key it writes.
inline constexpr const char* kPreferenceKeyPrefix = PreferenceStore::kKeyPrefix;
// Keys of an earlier translation cache that no longer belong in the file.
inline constexpr const char* kLegacyLocaleKeys[] = {"locales_json", "locales_timestamp"};

// Resets an empty, corrupt or non-object preference file to "{}" and drops the legacy translation-cache
// keys; prints what it did. Never fails. `directory` names the application-support directory (the
// system's when empty; it may throw, which is reported like any other failure).
void recoverCorruptWindowsSharedPreferencesIfNeeded(std::function<QString()> directory = {});

}  // namespace platform::system
