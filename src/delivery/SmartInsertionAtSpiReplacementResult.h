#pragma once

namespace rezuror {

// How one accessibility write attempt ended. Only `writeFailure` proves that nothing was
// written; after `indeterminate` the text may or may not be in the target.
enum class SmartInsertionAtSpiReplacementResult {
    completed,
    targetMismatch,
    timeout,
    writeFailure,
    indeterminate
};

} // namespace rezuror
