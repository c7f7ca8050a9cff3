#pragma once

#include "refinement/AppWritingStyleRule.h"
#include "refinement/WritingStyleProfiles.h"

#include <vector>

namespace rezuror {

// The per-category profiles and the per-application rules. Nothing fails: unreadable values
// load as the defaults (every category with its default profile, no rules).
class WritingStyleSettingsStoring {
public:
    virtual ~WritingStyleSettingsStoring() = default;
    // Always all six categories.
    virtual WritingStyleProfiles loadWritingStyleProfiles() const = 0;
    // Writes all six categories; the ones missing from the map with their defaults.
    virtual void saveWritingStyleProfiles(const WritingStyleProfiles& profiles) = 0;
    // Normalised; rules with a blank identifier dropped.
    virtual std::vector<AppWritingStyleRule> loadAppWritingStyleRules() const = 0;
};

} // namespace rezuror
