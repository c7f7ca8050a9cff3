#pragma once

#include "storage/RawValues.h"

namespace rezuror {

// Why a dictation failed or degraded; each raw value is the case name.
enum class DictationEventFailureReason {
    microphonePermissionDenied,     // blocked: microphone access denied
    missingCloudAPIKey,             // cloud mode chosen without a saved provider key
    emptyTranscription,             // nothing but silence or a blank marker came back
    transcriptionEngineUnavailable, // no usable model, or the local engine failed
    rewriteFailedFallback,          // the notes rewrite failed; the plain text was used
    clipboardCopyFailed,            // the text came back but the clipboard refused it
};

template <> struct RawValues<DictationEventFailureReason> {
    static constexpr RawValueTable<DictationEventFailureReason, 6> table{{
        {DictationEventFailureReason::microphonePermissionDenied, "microphonePermissionDenied"},
        {DictationEventFailureReason::missingCloudAPIKey, "missingCloudAPIKey"},
        {DictationEventFailureReason::emptyTranscription, "emptyTranscription"},
        {DictationEventFailureReason::transcriptionEngineUnavailable,
         "transcriptionEngineUnavailable"},
        {DictationEventFailureReason::rewriteFailedFallback, "rewriteFailedFallback"},
        {DictationEventFailureReason::clipboardCopyFailed, "clipboardCopyFailed"},
    }};
};

} // namespace rezuror
