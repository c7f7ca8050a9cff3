#pragma once

#include "delivery/AtSpiFieldCapture.h"
#include "dictation/DictationV2StartSnapshot.h"
#include "dictation/RequestContext.h"
#include "storage/ObservabilitySignalEnumerations.h"
#include "storage/ObservabilitySignalLogging.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace rezuror {

// The 16 kHz copy of an utterance's audio for the realtime gateway; only a gateway-enabled
// utterance has one.
class ShadowAudioCapture;

// The utterance being recorded or finalised. Copies share the shadow capture; the mutable
// flags are changed only on the controller's own record, so the copies kept by pending
// finalisations are snapshots taken at the stop.
struct ActiveDictationUtterance {
    QUuid id; // the key of every pending table; carried by every late result
    RequestContext requestContext;
    std::optional<QString> autoPasteTargetAppIdentifier;
    // The window that had focus at the press: a paste goes into that window only.
    std::optional<quint64> autoPasteTargetWindowIdentifier;
    // On a Wayland session, the field that had focus at the press: the text is inserted into
    // that object and nowhere else. Its application is asked about it off the GUI thread, so
    // it may still be open when the text is ready.
    std::shared_ptr<AtSpiFieldCapture> fieldCapture;
    ContinuousInstant monotonicStart; // start of every observability stage
    DictationV2StartSnapshot shadowSnapshot;
    std::shared_ptr<ShadowAudioCapture> shadowAudioCapture;
    bool smartInsertionOptedIn = false;
    QStringList smartAllowedApplicationIdentifiers;
    QStringList smartAllowedProviderIdentifiers;

    // Set when the utterance's one job is scheduled; a second scheduling is refused.
    bool hasScheduledTerminalRequest = false;
    // Set when a live cloud stream was made, so that a batch job counts as a fallback.
    bool hasAttemptedRealtime = false;
    // Set with the first captured buffer, when its stage is recorded.
    bool hasRecordedFirstAudio = false;
    DictationTelemetrySource telemetrySource = DictationTelemetrySource::realtime;
    DictationTelemetryFallback telemetryFallback = DictationTelemetryFallback::none;
};

} // namespace rezuror
