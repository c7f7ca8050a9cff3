#pragma once

#include "app/DictationLanguage.h"
#include "cloud/CloudSTTModel.h"
#include "cloud/CloudSTTProvider.h"
#include "delivery/ClipboardHistoryRetentionPolicy.h"
#include "meetings/MeetingCaptureScope.h"
#include "meetings/MeetingDetectionBehavior.h"
#include "models/NotesTranscriptionBackend.h"
#include "models/TranscriptionModelSelection.h"
#include "refinement/CLIAgentSettings.h"
#include "transcription/DictationProcessingMode.h"
#include "transcription/DictationRecordingMode.h"
#include "transcription/LiveTranslationMode.h"

#include <QString>
#include <variant>

namespace rezuror {

// A sentence for the user in place of a setting; never written anywhere.
struct OnboardingPresetGuidance {
    QString text;
    friend bool operator==(const OnboardingPresetGuidance&,
                           const OnboardingPresetGuidance&) = default;
};

// A value a preset proposes, or the current value of a setting it touches.
using OnboardingPresetValue =
    std::variant<DictationRecordingMode, DictationProcessingMode, TranscriptionModelSelection, bool,
                 CloudSTTProvider, CloudSTTModel, LiveTranslationMode, NotesTranscriptionBackend,
                 MeetingDetectionBehavior, MeetingCaptureScope, ClipboardHistoryRetentionPolicy,
                 DictationLanguage, CLIAgentSettings, OnboardingPresetGuidance>;

// The current and proposed texts of a preview row.
QString displayDescription(const OnboardingPresetValue& value);

// "Deepgram Nova 3", "Local model (id)", or "Local model unavailable" for an empty id.
QString onboardingDisplayDescription(const TranscriptionModelSelection& selection);
// An offline selection whose id is blank after trimming; never a cloud selection.
bool isEmptyOfflineSelection(const TranscriptionModelSelection& selection);
// "Off", or the source and target languages joined by an arrow.
QString onboardingDisplayDescription(const LiveTranslationMode& mode);

} // namespace rezuror
