#pragma once

#include "storage/RawValues.h"
#include "transcription/DictationProcessingMode.h"

namespace rezuror {

// Lets the strict JSON readers decode the processing mode like the other stored
// enumerations; the raw strings are those of the mode's own conversions.
template <> struct RawValues<DictationProcessingMode> {
    static constexpr RawValueTable<DictationProcessingMode, 3> table{{
        {DictationProcessingMode::offline, "offline"},
        {DictationProcessingMode::cloud, "cloud"},
        {DictationProcessingMode::notes, "notes"},
    }};
};

} // namespace rezuror
