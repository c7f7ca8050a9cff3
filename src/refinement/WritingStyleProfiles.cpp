/*
 * Supplies the built-in writing style of each category. A switch gives the tone and length, the
 * profile function wraps that pair in a full profile, and the map collects one such profile for
 * each category in allWritingStyleCategorys.
 */
#include "refinement/WritingStyleProfiles.h"

namespace rezuror {

WritingStyleCategoryDefaults writingStyleCategoryDefaults(WritingStyleCategory category)
{
    switch (category) {
    case WritingStyleCategory::email:
        return {WritingTone::formal, WritingLength::natural};
    case WritingStyleCategory::workMessages:
        return {WritingTone::balanced, WritingLength::direct};
    case WritingStyleCategory::casualMessages:
        return {WritingTone::casual, WritingLength::direct};
    case WritingStyleCategory::notesAndDocs:
        return {WritingTone::balanced, WritingLength::thorough};
    case WritingStyleCategory::developerApps:
        return {WritingTone::balanced, WritingLength::direct};
    case WritingStyleCategory::otherApps:
        return {WritingTone::balanced, WritingLength::natural};
    }
    // Same pair as otherApps, so a value outside the enumeration gets the neutral style.
    return {WritingTone::balanced, WritingLength::natural};
}

WritingStyleProfile writingStyleDefaultProfile(WritingStyleCategory category)
{
    const WritingStyleCategoryDefaults defaults = writingStyleCategoryDefaults(category);
    return WritingStyleProfile::make(defaults.tone, std::nullopt, defaults.length, QString());
}

const WritingStyleProfiles& writingStyleDefaultProfiles()
{
    // The lambda runs on the first call only, and threads arriving meanwhile wait for it; later
    // callers share the same const map by reference.
    static const WritingStyleProfiles profiles = [] {
        WritingStyleProfiles result;
        for (const WritingStyleCategory category : allWritingStyleCategorys) {
            result.emplace(category, writingStyleDefaultProfile(category));
        }
        return result;
    }();
    return profiles;
}

} // namespace rezuror
