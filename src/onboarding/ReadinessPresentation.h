/*
 * Declares the value types that carry app readiness from an input snapshot to a display result,
 * and the static builder between them. A caller fills the input and hands it to build. The private
 * detail helper takes the caveat list as well as the input, so the caveats have to be worked out
 * before the detail text. Both structs compare by value.
 */
#pragma once

#include "delivery/AccessibilityDependentSettings.h"
#include "delivery/AccessibilityPermissionStatus.h"
#include "models/TranscriptionModelSelection.h"
#include "onboarding/DictationUXState.h"
#include "onboarding/ReadinessCaveat.h"
#include "transcription/LiveTranslationMode.h"

#include <QString>
#include <optional>
#include <vector>

namespace rezuror {

enum class ReadinessTone { ready, readyWithCaveats, inProgress, needsAttention };

// What the sidebar, the footer and the Home panel are built from.
struct ReadinessPresentationInput {
    DictationUXState uxState;
    TranscriptionModelSelection dictationModelSelection = TranscriptionModelSelection::offline({});
    LiveTranslationMode liveTranslationMode;
    // Starts as notTrusted, so an input whose permission was not filled in reads as lacking it.
    AccessibilityPermissionStatus accessibilityPermissionStatus =
        AccessibilityPermissionStatus::notTrusted;
    AccessibilityDependentSettings intendedAccessibilitySettings;
    std::optional<QString> microphoneInputWarningMessage;
    bool actionAvailabilityShowsStopAction = false;
    bool modelRequiresDownload = false;
    std::optional<QString> inferenceWarningMessage;
    std::optional<QString> localStateRecoveryWarningMessage;

    // Being defaulted, the comparison takes in new fields by itself, but each field's type then
    // needs its own equality operator.
    friend bool operator==(const ReadinessPresentationInput&,
                           const ReadinessPresentationInput&) = default;
};

struct ReadinessPresentation {
    QString title;
    QString detail;
    ReadinessTone tone = ReadinessTone::ready;
    std::vector<ReadinessCaveat> caveats;

    friend bool operator==(const ReadinessPresentation&, const ReadinessPresentation&) = default;
};

// A pure function of its input; views call it on every render.
class ReadinessPresentationBuilder {
public:
    static ReadinessPresentation build(const ReadinessPresentationInput& input);

private:
    static std::vector<ReadinessCaveat> caveats(const ReadinessPresentationInput& input);
    static QString detail(const ReadinessPresentationInput& input,
                          const std::vector<ReadinessCaveat>& caveats);
};

} // namespace rezuror
