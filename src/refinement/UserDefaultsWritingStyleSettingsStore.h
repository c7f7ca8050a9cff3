#pragma once

#include "refinement/WritingStyleSettingsStoring.h"

namespace rezuror {

namespace platform {
class UserDefaults;
}

// The profiles under "dictation.writing.style.profiles" (a JSON object keyed by category) and
// the rules under "dictation.writing.style.app.rules" (a JSON array), each UTF-8 JSON data.
// Nothing in the program writes the rules; the user may store them there.
class UserDefaultsWritingStyleSettingsStore final : public WritingStyleSettingsStoring {
public:
    static constexpr const char* profilesKey = "dictation.writing.style.profiles";
    static constexpr const char* appRulesKey = "dictation.writing.style.app.rules";

    explicit UserDefaultsWritingStyleSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    WritingStyleProfiles loadWritingStyleProfiles() const override;
    void saveWritingStyleProfiles(const WritingStyleProfiles& profiles) override;
    std::vector<AppWritingStyleRule> loadAppWritingStyleRules() const override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
