#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// Which clean-up runs on dictation text: the rule-based one.
// The raw value of each case is its name.
enum class SemanticCleanupProfile {
    conservativeDeterministic,
};

inline constexpr std::array<SemanticCleanupProfile, 1> allSemanticCleanupProfiles = {
    SemanticCleanupProfile::conservativeDeterministic,
};

inline QString toRawValue(SemanticCleanupProfile value)
{
    switch (value) {
    case SemanticCleanupProfile::conservativeDeterministic:
        return QStringLiteral("conservativeDeterministic");
    }
    return {};
}

inline std::optional<SemanticCleanupProfile> semanticCleanupProfileFromRawValue(const QString& raw)
{
    return enumFromRawValue(allSemanticCleanupProfiles, raw);
}

} // namespace rezuror
