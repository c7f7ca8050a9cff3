/*
 * Turns a preset value of whatever type into the text for a preview row. The variant is visited
 * with one handler per alternative; simple settings are worded in place or through their own
 * displayName, while model selections and live translation go to the helpers here. The helpers are
 * also callable directly, and nothing is stored between calls.
 */
#include "onboarding/OnboardingPresetValue.h"

namespace rezuror {

namespace {

QString onOff(bool value)
{
    return value ? QStringLiteral("On") : QStringLiteral("Off");
}

// Joins several lambdas into one object whose call operators overload each other, so std::visit
// can pick the handler by type.
template <typename... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Lets the base types be deduced from the lambdas passed in, whose types cannot be written out.
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

// A cloud selection must carry both a provider and a model, as both are dereferenced without a
// check once isCloud() holds.
QString onboardingDisplayDescription(const TranscriptionModelSelection& selection)
{
    if (selection.isCloud())
        return displayName(*selection.provider()) + QLatin1Char(' ') +
               displayName(*selection.model());
    if (selection.modelID().isEmpty())
        return QStringLiteral("Local model unavailable");
    return QStringLiteral("Local model (") + selection.modelID() + QLatin1Char(')');
}

bool isEmptyOfflineSelection(const TranscriptionModelSelection& selection)
{
    // The offline test comes first, so the model id of a cloud selection is not looked at.
    return selection.isOffline() && selection.modelID().trimmed().isEmpty();
}

// The languages are left out when translation is off, even if the mode still holds them.
QString onboardingDisplayDescription(const LiveTranslationMode& mode)
{
    if (!mode.isEnabled)
        return QStringLiteral("Off");
    return displayName(mode.sourceLanguage) + QStringLiteral(" \u2192 ") +
           displayName(mode.targetLanguage);
}

QString displayDescription(const OnboardingPresetValue& value)
{
    // The visitor must accept each alternative and return the same type for all, so a new enum
    // class in the variant fails to compile until it has a handler here.
    return std::visit(
        Overloaded{
            [](DictationRecordingMode mode) {
                switch (mode) {
                case DictationRecordingMode::pushToHold:
                    return QStringLiteral("Push to Hold");
                case DictationRecordingMode::toggle:
                    return QStringLiteral("Toggle");
                case DictationRecordingMode::session:
                    return QStringLiteral("Session");
                }
                // Written as QString() because the lambda's return type is deduced and must match
                // the literals above.
                return QString();
            },
            [](DictationProcessingMode mode) {
                switch (mode) {
                case DictationProcessingMode::offline:
                    return QStringLiteral("Offline");
                case DictationProcessingMode::cloud:
                    return QStringLiteral("Cloud");
                case DictationProcessingMode::notes:
                    return QStringLiteral("Notes");
                }
                return QString();
            },
            [](const TranscriptionModelSelection& selection) {
                return onboardingDisplayDescription(selection);
            },
            [](bool flag) { return onOff(flag); },
            [](CloudSTTProvider provider) { return displayName(provider); },
            [](CloudSTTModel model) { return displayName(model); },
            [](const LiveTranslationMode& mode) { return onboardingDisplayDescription(mode); },
            [](NotesTranscriptionBackend backend) {
                return backend == NotesTranscriptionBackend::cloud ? QStringLiteral("Cloud")
                                                                   : QStringLiteral("Offline");
            },
            [](MeetingDetectionBehavior behavior) { return displayName(behavior); },
            [](MeetingCaptureScope scope) { return displayName(scope); },
            // `disabled` means no age limit, not that the history is off.
            [](ClipboardHistoryRetentionPolicy policy) { return displayName(policy); },
            [](DictationLanguage language) { return displayName(language); },
            [](const CLIAgentSettings& settings) {
                // "none" is the id that stands for no agent. Other ids are shown as they are
                // stored, an empty one as empty text.
                return settings.selectedAgentID == QLatin1String("none") ? QStringLiteral("None")
                                                                         : settings.selectedAgentID;
            },
            [](const OnboardingPresetGuidance& guidance) { return guidance.text; },
        },
        value);
}

} // namespace rezuror
