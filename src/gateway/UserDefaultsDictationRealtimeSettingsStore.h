#pragma once

#include "gateway/DictationRealtimeSettingsStoring.h"

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

// The switches are set outside the program, in its settings document; this only reads them.
// A missing key or a value of another kind gives the field's default: false for every flag
// but the fast-path rollout, whose default is given (on for development builds), and the
// empty list for an allow-list that is not a list of strings only.
class UserDefaultsDictationRealtimeSettingsStore final : public DictationRealtimeSettingsStoring {
public:
    UserDefaultsDictationRealtimeSettingsStore(platform::UserDefaults& userDefaults,
                                               bool defaultRealtimeFastPathRolloutEnabled);
    DictationRealtimeSettings loadDictationRealtimeSettings() const override;

private:
    bool flag(const char* key, bool defaultValue) const;
    QStringList allowList(const char* key) const;

    platform::UserDefaults& userDefaults_;
    bool defaultRealtimeFastPathRolloutEnabled_;
};

} // namespace rezuror
