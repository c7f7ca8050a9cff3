#pragma once

#include "refinement/WritingLength.h"
#include "refinement/WritingStyleCategory.h"
#include "refinement/WritingTone.h"

#include <QString>

#include <optional>

namespace rezuror {

// How text for one category of applications is styled. Build it with `make`, which keeps the
// texts trimmed and drops a blank custom tone description.
struct WritingStyleProfile {
    WritingTone tone = WritingTone::balanced;
    std::optional<QString> customToneDescription;
    WritingLength length = WritingLength::natural;
    QString customHabits;

    static WritingStyleProfile make(WritingTone tone,
                                    const std::optional<QString>& customToneDescription,
                                    WritingLength length, const QString& customHabits)
    {
        WritingStyleProfile profile{tone, std::nullopt, length, customHabits.trimmed()};
        if (customToneDescription && !customToneDescription->trimmed().isEmpty()) {
            profile.customToneDescription = customToneDescription->trimmed();
        }
        return profile;
    }

    friend bool operator==(const WritingStyleProfile&, const WritingStyleProfile&) = default;
};

// The writing style resolved for the application a dictation is meant for; the job request
// carries it unchanged from the controller to the scheduler.
struct WritingStyleContext {
    std::optional<QString> foregroundAppIdentifier; // trimmed, lower case
    WritingStyleCategory category = WritingStyleCategory::otherApps;
    WritingStyleProfile profile;

    friend bool operator==(const WritingStyleContext&, const WritingStyleContext&) = default;
};

} // namespace rezuror
