/*
 * Works out the title, tone, detail line and caveats that tell the user whether dictation can
 * start. The build step collects the caveats first, because the title, tone and detail can all
 * depend on them. A missing model outranks everything else, then a running recording, and only
 * then does the phase decide. All of it is computed from the input, with no state kept between
 * calls.
 */
#include "onboarding/ReadinessPresentation.h"

#include "cloud/CloudSTTProvider.h"

#include <QStringList>

namespace rezuror {

namespace {

// Treats an absent, empty or blank message alike, so no caveat appears without text.
std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

// The order of the checks is the order of the result, and the detail line names only the first
// two. Moving a check can therefore change which caveats the user reads there.
std::vector<ReadinessCaveat>
ReadinessPresentationBuilder::caveats(const ReadinessPresentationInput& input)
{
    using Kind = ReadinessCaveat::Kind;
    std::vector<ReadinessCaveat> result;

    if (const auto provider = input.dictationModelSelection.provider();
        input.dictationModelSelection.isCloud() && provider) {
        const QString name = displayName(*provider);
        result.push_back(
            {Kind::cloud, QStringLiteral("Cloud: ") + name,
             QStringLiteral("Captured audio may be sent to ") + name + QLatin1Char('.')});
    }

    if (input.liveTranslationMode.isEnabled) {
        const QString target = displayName(input.liveTranslationMode.targetLanguage);
        result.push_back(
            {Kind::translation,
             displayName(input.liveTranslationMode.sourceLanguage) + QStringLiteral(" → ") + target,
             QStringLiteral("Output will be translated to ") + target + QLatin1Char('.')});
    }

    // Yields at most one caveat. Auto-paste wins when both features are wanted, and with neither
    // wanted the missing permission is not mentioned.
    if (input.accessibilityPermissionStatus == AccessibilityPermissionStatus::notTrusted) {
        std::optional<QString> title;
        if (input.intendedAccessibilitySettings.isAutoPasteEnabled)
            title = QStringLiteral("Auto-paste needs Accessibility");
        else if (input.intendedAccessibilitySettings.isContextEnabled)
            title = QStringLiteral("App context needs Accessibility");
        if (title)
            result.push_back(
                {Kind::accessibility, *title,
                 QStringLiteral(
                     "Dictation still works, but this feature is blocked until permission is "
                     "granted.")});
    }

    if (const auto warning = trimmedNonEmpty(input.microphoneInputWarningMessage))
        result.push_back({Kind::microphone, QStringLiteral("Using a backup mic"), *warning});
    // The message itself becomes the title here, with no detail, unlike the microphone caveat,
    // which has a fixed title and carries the message as detail.
    if (const auto warning = trimmedNonEmpty(input.inferenceWarningMessage))
        result.push_back({Kind::warning, *warning, std::nullopt});
    if (const auto warning = trimmedNonEmpty(input.localStateRecoveryWarningMessage))
        result.push_back({Kind::warning, *warning, std::nullopt});
    return result;
}

QString ReadinessPresentationBuilder::detail(const ReadinessPresentationInput& input,
                                             const std::vector<ReadinessCaveat>& caveats)
{
    if (input.modelRequiresDownload)
        return QStringLiteral("Download a model before dictation can start.");
    // Caveats replace the state's own message only in the ready phase. With three titled A, B and
    // C, the line reads "You can dictate now. A · B"; the third remains in the caveat list.
    if (input.uxState.phase == DictationUXPhase::ready && !caveats.empty()) {
        QStringList titles;
        for (std::size_t index = 0; index < caveats.size() && index < 2; ++index)
            titles << caveats[index].title;
        return QStringLiteral("You can dictate now. ") + titles.join(QStringLiteral(" · "));
    }
    return input.uxState.message;
}

ReadinessPresentation ReadinessPresentationBuilder::build(const ReadinessPresentationInput& input)
{
    ReadinessPresentation presentation;
    presentation.caveats = caveats(input);
    const bool hasCaveats = !presentation.caveats.empty();
    const auto phase = input.uxState.phase;

    // Tested before the phase, so even a ready phase shows "Needs model" while a download is
    // required.
    if (input.modelRequiresDownload) {
        presentation.title = QStringLiteral("Needs model");
        presentation.tone = ReadinessTone::needsAttention;
    } else if (input.actionAvailabilityShowsStopAction) {
        presentation.title = QStringLiteral("Recording");
        // A failure while the stop action is still offered keeps the "Recording" title, and only
        // the tone shows the trouble.
        presentation.tone = phase == DictationUXPhase::failed ? ReadinessTone::needsAttention
                                                              : ReadinessTone::inProgress;
    } else {
        switch (phase) {
        case DictationUXPhase::ready:
            presentation.title =
                hasCaveats ? QStringLiteral("Ready with caveats") : QStringLiteral("Ready");
            presentation.tone = hasCaveats ? ReadinessTone::readyWithCaveats : ReadinessTone::ready;
            break;
        case DictationUXPhase::recording:
            presentation.title = QStringLiteral("Recording");
            presentation.tone = ReadinessTone::inProgress;
            break;
        case DictationUXPhase::transcribing:
            presentation.title = QStringLiteral("Transcribing");
            presentation.tone = ReadinessTone::inProgress;
            break;
        case DictationUXPhase::done:
            presentation.title = QStringLiteral("Done");
            // Caveats change the tone but not the title in this phase, and the detail stays the
            // state's message.
            presentation.tone = hasCaveats ? ReadinessTone::readyWithCaveats : ReadinessTone::ready;
            break;
        case DictationUXPhase::failed:
            presentation.title = QStringLiteral("Needs attention");
            presentation.tone = ReadinessTone::needsAttention;
            break;
        }
    }
    // Uses the list gathered above, so the titles in the detail line match the caveats returned
    // with it.
    presentation.detail = detail(input, presentation.caveats);
    return presentation;
}

} // namespace rezuror
