#pragma once

#include "refinement/WritingStyleContext.h"

#include <map>

namespace rezuror {

struct WritingStyleCategoryDefaults {
    WritingTone tone;
    WritingLength length;
};

// The default tone and length of a category.
WritingStyleCategoryDefaults writingStyleCategoryDefaults(WritingStyleCategory category);

using WritingStyleProfiles = std::map<WritingStyleCategory, WritingStyleProfile>;

// The default profile of a category: its default tone and length, no custom tone
// description and no habits.
WritingStyleProfile writingStyleDefaultProfile(WritingStyleCategory category);
// Every category with its default profile; built once.
const WritingStyleProfiles& writingStyleDefaultProfiles();

} // namespace rezuror
