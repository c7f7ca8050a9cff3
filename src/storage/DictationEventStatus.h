/*
 * Pairs a two-value outcome, success or failure, with raw strings, the form enumeration fields
 * take in stored JSON.
 */
#pragma once

#include "storage/RawValues.h"

namespace rezuror {

enum class DictationEventStatus { success, failure };

template <> struct RawValues<DictationEventStatus> {
    static constexpr RawValueTable<DictationEventStatus, 2> table{{
        {DictationEventStatus::success, "success"},
        {DictationEventStatus::failure, "failure"},
    }};
};

} // namespace rezuror
