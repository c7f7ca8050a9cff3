/*
 * Defines the signal record and the single walk over its optional fields. The JSON functions and
 * the CSV exporter pass a visitor to that walk and receive each field with its JSON key and its
 * CSV column name. The id, the timestamp and the kind are outside the walk, and each user handles
 * them itself. A new optional field therefore needs a member and a visit line; without the line it
 * still compiles, but is neither stored nor exported.
 */
#pragma once

#include "storage/ObservabilitySignalEnumerations.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace rezuror {

// One small typed record of something that happened inside the program, kept for diagnosis:
// identifiers, outcomes, timings and short tags, never transcript text. One flat record
// serves every kind; a kind fills its own group of fields and leaves the others absent.
struct ObservabilitySignalEvent {
    // The id, the timestamp and the kind are plain members because decoding requires them; the
    // fields below may be absent.
    QUuid id;
    QDateTime timestamp; // stored with whole seconds
    // Nothing in this struct checks that the filled fields belong to the kind, so whoever builds
    // an event must keep the two in step.
    ObservabilitySignalKind kind = ObservabilitySignalKind::rewrite;

    // The enumerations in these groups are written as their raw strings, and an unknown string
    // makes the decoder refuse the whole record.
    std::optional<RewriteObservabilityOperation> rewriteOperation;
    std::optional<RewriteObservabilityBackend> rewriteBackend;
    std::optional<RewriteObservabilityStatus> rewriteStatus;
    std::optional<qint64> rewriteLatencyMilliseconds;
    std::optional<QString> rewriteErrorCase;
    // In seconds, while the latency above is in milliseconds: 30 seconds is 30 here and 30000
    // there.
    std::optional<qint64> rewriteTimeoutSeconds;

    std::optional<SessionLifecycleObservabilityAction> sessionAction;
    // A free string, unlike the action beside it, so decoding accepts any text.
    std::optional<QString> sessionSource;

    std::optional<LocalTranscriptionObservabilityBackend> localTranscriptionBackend;
    std::optional<LocalTranscriptionObservabilityStatus> localTranscriptionStatus;
    // Absent means that no figure was recorded, which differs from a recorded 0. The same holds
    // for the four part latencies below.
    std::optional<qint64> localTranscriptionLatencyMilliseconds;
    std::optional<qint64> localTranscriptionConversionLatencyMilliseconds;
    std::optional<qint64> localTranscriptionServerStartupLatencyMilliseconds;
    std::optional<qint64> localTranscriptionModelLoadLatencyMilliseconds;
    std::optional<qint64> localTranscriptionInferenceLatencyMilliseconds;
    // Three states are possible: true, false and not recorded. Test has_value() first, since the
    // optional itself converts to true even when it holds false.
    std::optional<bool> localTranscriptionDidStartServer;
    std::optional<bool> localTranscriptionDidLoadModel;
    std::optional<QString> localTranscriptionErrorCase;

    std::optional<MicrophoneObservabilityAction> microphoneAction;
    std::optional<MicrophoneObservabilityStatus> microphoneStatus;
    std::optional<QString> microphoneReason;
    // The three input ids are separate optionals, so a record can hold one of them without the
    // others.
    std::optional<QString> microphonePreferredInputID;
    std::optional<QString> microphoneActiveInputID;
    std::optional<QString> microphoneTargetInputID;
    std::optional<bool> microphoneIsBluetooth;
    std::optional<bool> microphoneDidSwitchDefaultInputDevice;
    std::optional<QString> microphoneWarningMessage;

    // One event holds one stage, so the stages of an utterance are spread over several events and
    // this id is what joins them.
    std::optional<QUuid> dictationUtteranceID;
    std::optional<DictationStage> dictationStage;
    // Measured on the monotonic clock, so it can be compared within an utterance even if the
    // system time is changed meanwhile.
    std::optional<qint64> dictationMonotonicElapsedMilliseconds;
    std::optional<DictationTelemetrySource> dictationSource;
    std::optional<DictationTelemetryFallback> dictationFallback;
    // As with the other counts, 0 is a real value and is exported as "0", while an absent count
    // gives an empty cell.
    std::optional<qint64> dictationQueueCount;
    std::optional<qint64> dictationDropCount;
    std::optional<DictationStageStatus> dictationStatus;
    std::optional<DictationStageReason> dictationReason;

    // This group has no status or reason field; the stage value itself says how the step ended.
    std::optional<ShadowValidationStage> shadowValidationStage;
    std::optional<qint64> shadowValidationCount;

    // Compares every member, the id included, and an absent field is not equal to one holding 0 or
    // false. An event with a fraction of a second in its timestamp differs from its stored copy,
    // which has whole seconds.
    bool operator==(const ObservabilitySignalEvent&) const = default;
};

// Calls `visit(jsonKey, csvColumn, field)` for every optional field, in record order, which
// is also the order of the CSV columns after the timestamp and the kind. One list serves
// the JSON coding and the CSV export, so they cannot drift apart.
template <typename Event, typename Visitor>
void visitObservabilitySignalFields(Event& event, Visitor&& visit)
{
    // Event is deduced as const when writing and as non-const when decoding, so the same lines let
    // a visitor either read the fields or assign them. The 38 calls, with the timestamp and the
    // kind, make 40 CSV columns.
    visit("rewriteOperation", "rewrite_operation", event.rewriteOperation);
    visit("rewriteBackend", "rewrite_backend", event.rewriteBackend);
    visit("rewriteStatus", "rewrite_status", event.rewriteStatus);
    // The two names are independent literals: the JSON key spells out "Milliseconds", while the
    // CSV column ends in "_ms". Changing the key loses this value in records already stored;
    // changing the column affects only new exports.
    visit("rewriteLatencyMilliseconds", "rewrite_latency_ms", event.rewriteLatencyMilliseconds);
    // The error case comes before the timeout here, the reverse of the parameter order in
    // logRewriteEvent.
    visit("rewriteErrorCase", "rewrite_error_case", event.rewriteErrorCase);
    visit("rewriteTimeoutSeconds", "rewrite_timeout_seconds", event.rewriteTimeoutSeconds);
    visit("sessionAction", "session_action", event.sessionAction);
    visit("sessionSource", "session_source", event.sessionSource);
    visit("localTranscriptionBackend", "local_transcription_backend",
          event.localTranscriptionBackend);
    visit("localTranscriptionStatus", "local_transcription_status", event.localTranscriptionStatus);
    visit("localTranscriptionLatencyMilliseconds", "local_transcription_latency_ms",
          event.localTranscriptionLatencyMilliseconds);
    visit("localTranscriptionConversionLatencyMilliseconds",
          "local_transcription_conversion_latency_ms",
          event.localTranscriptionConversionLatencyMilliseconds);
    visit("localTranscriptionServerStartupLatencyMilliseconds",
          "local_transcription_server_startup_latency_ms",
          event.localTranscriptionServerStartupLatencyMilliseconds);
    visit("localTranscriptionModelLoadLatencyMilliseconds",
          "local_transcription_model_load_latency_ms",
          event.localTranscriptionModelLoadLatencyMilliseconds);
    visit("localTranscriptionInferenceLatencyMilliseconds",
          "local_transcription_inference_latency_ms",
          event.localTranscriptionInferenceLatencyMilliseconds);
    visit("localTranscriptionDidStartServer", "local_transcription_did_start_server",
          event.localTranscriptionDidStartServer);
    visit("localTranscriptionDidLoadModel", "local_transcription_did_load_model",
          event.localTranscriptionDidLoadModel);
    visit("localTranscriptionErrorCase", "local_transcription_error_case",
          event.localTranscriptionErrorCase);
    visit("microphoneAction", "microphone_action", event.microphoneAction);
    visit("microphoneStatus", "microphone_status", event.microphoneStatus);
    visit("microphoneReason", "microphone_reason", event.microphoneReason);
    visit("microphonePreferredInputID", "microphone_preferred_input_id",
          event.microphonePreferredInputID);
    visit("microphoneActiveInputID", "microphone_active_input_id", event.microphoneActiveInputID);
    visit("microphoneTargetInputID", "microphone_target_input_id", event.microphoneTargetInputID);
    visit("microphoneIsBluetooth", "microphone_is_bluetooth", event.microphoneIsBluetooth);
    visit("microphoneDidSwitchDefaultInputDevice", "microphone_did_switch_default_input_device",
          event.microphoneDidSwitchDefaultInputDevice);
    visit("microphoneWarningMessage", "microphone_warning_message", event.microphoneWarningMessage);
    // Moving a line changes the column order of the export but not the JSON, because QJsonObject
    // sorts its keys itself.
    visit("dictationUtteranceID", "dictation_utterance_id", event.dictationUtteranceID);
    visit("dictationStage", "dictation_stage", event.dictationStage);
    visit("dictationMonotonicElapsedMilliseconds", "dictation_monotonic_elapsed_ms",
          event.dictationMonotonicElapsedMilliseconds);
    visit("dictationSource", "dictation_source", event.dictationSource);
    visit("dictationFallback", "dictation_fallback", event.dictationFallback);
    visit("dictationQueueCount", "dictation_queue_count", event.dictationQueueCount);
    visit("dictationDropCount", "dictation_drop_count", event.dictationDropCount);
    visit("dictationStatus", "dictation_status", event.dictationStatus);
    visit("dictationReason", "dictation_reason", event.dictationReason);
    visit("shadowValidationStage", "shadow_validation_stage", event.shadowValidationStage);
    visit("shadowValidationCount", "shadow_validation_count", event.shadowValidationCount);
}

// Absent fields are left out of the object, and decoding reads a missing optional key as an absent
// field again.
QJsonObject toJson(const ObservabilitySignalEvent& event);
// No value when a required key is missing or a value has the wrong type or raw string.
std::optional<ObservabilitySignalEvent> observabilitySignalEventFromJson(const QJsonObject& object);

} // namespace rezuror
