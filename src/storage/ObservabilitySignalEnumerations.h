/*
 * Fixes the closed sets of values that a signal record may hold and ties each value to the string
 * that stands for it outside the program. Each enumeration is followed by a RawValues
 * specialization whose table pairs enumerators with strings. The JSON and CSV code goes through
 * toRawValue and the reader's enum lookups, so it needs no switch per type. The strings are the
 * lasting form: an enumerator can be renamed freely, but after a change of its string the records
 * already stored no longer match.
 */
#pragma once

#include "storage/RawValues.h"

namespace rezuror {

// The enumerations of the observability signal records. Every one is stored and exported by
// its raw string; snake_case throughout, except the stage reason "killSwitch", which older
// records already carry in this form.

enum class ObservabilitySignalKind {
    // The kind tells a reader which group of optional fields to expect in the record. The first
    // value, rewrite, is also what a new event holds until its kind is set.
    rewrite,
    sessionLifecycle,
    localTranscription,
    microphone,
    dictationStage,
    shadowValidation
};

template <> struct RawValues<ObservabilitySignalKind> {
    // The second template argument is the number of rows, here 6 for six enumerators. A new
    // enumerator needs a row and a higher count.
    static constexpr RawValueTable<ObservabilitySignalKind, 6> table{{
        {ObservabilitySignalKind::rewrite, "rewrite"},
        {ObservabilitySignalKind::sessionLifecycle, "session_lifecycle"},
        {ObservabilitySignalKind::localTranscription, "local_transcription"},
        {ObservabilitySignalKind::microphone, "microphone"},
        {ObservabilitySignalKind::dictationStage, "dictation_stage"},
        {ObservabilitySignalKind::shadowValidation, "shadow_validation"},
    }};
};

// The string for sessionSummary is "session_summary", so searching an export for the enumerator's
// own name finds nothing.
enum class RewriteObservabilityOperation { notes, sessionSummary };

template <> struct RawValues<RewriteObservabilityOperation> {
    static constexpr RawValueTable<RewriteObservabilityOperation, 2> table{{
        {RewriteObservabilityOperation::notes, "notes"},
        {RewriteObservabilityOperation::sessionSummary, "session_summary"},
    }};
};

enum class RewriteObservabilityBackend { cli, cloud };

template <> struct RawValues<RewriteObservabilityBackend> {
    static constexpr RawValueTable<RewriteObservabilityBackend, 2> table{{
        {RewriteObservabilityBackend::cli, "cli"},
        {RewriteObservabilityBackend::cloud, "cloud"},
    }};
};

// The kinds have separate status types although their strings overlap. The compiler therefore
// rejects the status of one kind in the field of another.
enum class RewriteObservabilityStatus { success, failure };

template <> struct RawValues<RewriteObservabilityStatus> {
    static constexpr RawValueTable<RewriteObservabilityStatus, 2> table{{
        {RewriteObservabilityStatus::success, "success"},
        {RewriteObservabilityStatus::failure, "failure"},
    }};
};

enum class SessionLifecycleObservabilityAction { started, stopped, summarized, discarded };

template <> struct RawValues<SessionLifecycleObservabilityAction> {
    static constexpr RawValueTable<SessionLifecycleObservabilityAction, 4> table{{
        {SessionLifecycleObservabilityAction::started, "started"},
        {SessionLifecycleObservabilityAction::stopped, "stopped"},
        {SessionLifecycleObservabilityAction::summarized, "summarized"},
        {SessionLifecycleObservabilityAction::discarded, "discarded"},
    }};
};

// A single backend is still written out by its string, so stored records stay unambiguous if a
// second one is added.
enum class LocalTranscriptionObservabilityBackend { whisperCpp };

template <> struct RawValues<LocalTranscriptionObservabilityBackend> {
    static constexpr RawValueTable<LocalTranscriptionObservabilityBackend, 1> table{{
        {LocalTranscriptionObservabilityBackend::whisperCpp, "whisper_cpp"},
    }};
};

enum class LocalTranscriptionObservabilityStatus { success, failure };

template <> struct RawValues<LocalTranscriptionObservabilityStatus> {
    static constexpr RawValueTable<LocalTranscriptionObservabilityStatus, 2> table{{
        {LocalTranscriptionObservabilityStatus::success, "success"},
        {LocalTranscriptionObservabilityStatus::failure, "failure"},
    }};
};

enum class MicrophoneObservabilityAction { routeRefresh };

template <> struct RawValues<MicrophoneObservabilityAction> {
    static constexpr RawValueTable<MicrophoneObservabilityAction, 1> table{{
        {MicrophoneObservabilityAction::routeRefresh, "route_refresh"},
    }};
};

// The failing value is "failed" here, while the other status enumerations use "failure". A filter
// over exported records has to look for both.
enum class MicrophoneObservabilityStatus { success, failed, skipped };

template <> struct RawValues<MicrophoneObservabilityStatus> {
    static constexpr RawValueTable<MicrophoneObservabilityStatus, 3> table{{
        {MicrophoneObservabilityStatus::success, "success"},
        {MicrophoneObservabilityStatus::failed, "failed"},
        {MicrophoneObservabilityStatus::skipped, "skipped"},
    }};
};

// A stage is only a marker and carries no time. The event holds the elapsed milliseconds in a
// field next to it.
enum class DictationStage {
    hotkeyDown,
    contextReady,
    socketReady,
    firstAudio,
    release,
    flushSent,
    asrFinal,
    schedulerCommitted,
    clipboardWritten,
    insertionCompleted
};

template <> struct RawValues<DictationStage> {
    // The strings are typed by hand and not derived from the names. A misspelt one would compile
    // and then be written into stored records.
    static constexpr RawValueTable<DictationStage, 10> table{{
        {DictationStage::hotkeyDown, "hotkey_down"},
        {DictationStage::contextReady, "context_ready"},
        {DictationStage::socketReady, "socket_ready"},
        {DictationStage::firstAudio, "first_audio"},
        {DictationStage::release, "release"},
        {DictationStage::flushSent, "flush_sent"},
        {DictationStage::asrFinal, "asr_final"},
        {DictationStage::schedulerCommitted, "scheduler_committed"},
        {DictationStage::clipboardWritten, "clipboard_written"},
        {DictationStage::insertionCompleted, "insertion_completed"},
    }};
};

// The value skipped is an outcome of its own, so a stage that is not a success need not be a
// failure.
enum class DictationStageStatus { success, failure, skipped };

template <> struct RawValues<DictationStageStatus> {
    static constexpr RawValueTable<DictationStageStatus, 3> table{{
        {DictationStageStatus::success, "success"},
        {DictationStageStatus::failure, "failure"},
        {DictationStageStatus::skipped, "skipped"},
    }};
};

// A closed set, unlike rewriteErrorCase and microphoneReason, which are plain strings. A new cause
// needs an enumerator and a row before it can be recorded.
enum class DictationStageReason {
    killSwitch,
    realtimeUnavailable,
    socketFailure,
    asrFailure,
    audioConversionFailure,
    audioBackpressure,
    cancelled,
    schedulerFailure,
    insertionFailure
};

template <> struct RawValues<DictationStageReason> {
    // Writing "kill_switch" in the first row to match the others would make the decoder refuse the
    // records that hold the old form.
    static constexpr RawValueTable<DictationStageReason, 9> table{{
        {DictationStageReason::killSwitch, "killSwitch"},
        {DictationStageReason::realtimeUnavailable, "realtime_unavailable"},
        {DictationStageReason::socketFailure, "socket_failure"},
        {DictationStageReason::asrFailure, "asr_failure"},
        {DictationStageReason::audioConversionFailure, "audio_conversion_failure"},
        {DictationStageReason::audioBackpressure, "audio_backpressure"},
        {DictationStageReason::cancelled, "cancelled"},
        {DictationStageReason::schedulerFailure, "scheduler_failure"},
        {DictationStageReason::insertionFailure, "insertion_failure"},
    }};
};

// The strings "batch" and "local" also occur in DictationTelemetryFallback. Only the field,
// dictationSource or dictationFallback, tells which meaning applies.
enum class DictationTelemetrySource { realtime, batch, local };

template <> struct RawValues<DictationTelemetrySource> {
    static constexpr RawValueTable<DictationTelemetrySource, 3> table{{
        {DictationTelemetrySource::realtime, "realtime"},
        {DictationTelemetrySource::batch, "batch"},
        {DictationTelemetrySource::local, "local"},
    }};
};

// The value none is stored as the string "none", whereas an absent field leaves no JSON key and an
// empty CSV cell. Code that reads events can so tell "no fallback" from "not recorded".
enum class DictationTelemetryFallback { none, batch, local };

template <> struct RawValues<DictationTelemetryFallback> {
    static constexpr RawValueTable<DictationTelemetryFallback, 3> table{{
        {DictationTelemetryFallback::none, "none"},
        {DictationTelemetryFallback::batch, "batch"},
        {DictationTelemetryFallback::local, "local"},
    }};
};

// Step and outcome are one value here, as in flushSuccess, flushFailure and flushTimeout. That is
// why the event has no separate status field for this group.
enum class ShadowValidationStage {
    prepareSuccess,
    prepareFailure,
    appendRejected,
    appendOverflow,
    flushSuccess,
    flushFailure,
    flushTimeout,
    cancelled
};

template <> struct RawValues<ShadowValidationStage> {
    // The string "cancelled" is also in the table of DictationStageReason. The two do not clash,
    // because a lookup names the enumeration type it wants.
    static constexpr RawValueTable<ShadowValidationStage, 8> table{{
        {ShadowValidationStage::prepareSuccess, "prepare_success"},
        {ShadowValidationStage::prepareFailure, "prepare_failure"},
        {ShadowValidationStage::appendRejected, "append_rejected"},
        {ShadowValidationStage::appendOverflow, "append_overflow"},
        {ShadowValidationStage::flushSuccess, "flush_success"},
        {ShadowValidationStage::flushFailure, "flush_failure"},
        {ShadowValidationStage::flushTimeout, "flush_timeout"},
        {ShadowValidationStage::cancelled, "cancelled"},
    }};
};

} // namespace rezuror
