/*
 * Feeds hand-built inputs to ReadinessPresentationBuilder::build and compares the title, tone,
 * detail and caveats that come back. The tests start from trustedInput and then set the fields
 * they care about, so the caveats they see come from those fields. Caveat order is part of what is
 * checked, because the ready detail quotes titles from the front of the list. No state is shared
 * between tests.
 */
#include "onboarding/ReadinessPresentation.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Kind = ReadinessCaveat::Kind;

// The two trailing optionals stay empty, so tests vary just the phase and its message.
DictationUXState state(DictationUXPhase phase, const char* message)
{
    return {phase, QString::fromUtf8(message), std::nullopt, std::nullopt};
}

// Starts with accessibility trusted, because an untrusted status could add a caveat of its own and
// upset the exact counts the tests expect.
ReadinessPresentationInput trustedInput(DictationUXState uxState)
{
    ReadinessPresentationInput input;
    input.uxState = std::move(uxState);
    input.accessibilityPermissionStatus = AccessibilityPermissionStatus::trusted;
    return input;
}

TEST(ReadinessPresentationTest, TitleToneAndDetailByPhaseAndCaveats)
{
    struct Case {
        const char* name;
        DictationUXPhase phase;
        bool withCaveat;
        // Feeds the stop-action flag, not the phase: the "recording" row has the recording phase
        // with this flag false, and "stop shown" has the reverse.
        bool recording;
        bool needsModel;
        const char* title;
        ReadinessTone tone;
        const char* detail;
    };
    // The rows fix an order of precedence. A needed model beats everything, then a visible stop
    // action sets the title, then the phase does. Tone follows a slightly different path: with the
    // stop action shown in the failed phase the title is "Recording", yet the tone stays
    // needsAttention.
    const Case cases[] = {
        {"ready", DictationUXPhase::ready, false, false, false, "Ready", ReadinessTone::ready,
         "msg"},
        {"ready+caveat", DictationUXPhase::ready, true, false, false, "Ready with caveats",
         ReadinessTone::readyWithCaveats, "You can dictate now. Using a backup mic"},
        {"recording", DictationUXPhase::recording, false, false, false, "Recording",
         ReadinessTone::inProgress, "msg"},
        {"transcribing", DictationUXPhase::transcribing, true, false, false, "Transcribing",
         ReadinessTone::inProgress, "msg"},
        {"done", DictationUXPhase::done, false, false, false, "Done", ReadinessTone::ready, "msg"},
        {"done+caveat", DictationUXPhase::done, true, false, false, "Done",
         ReadinessTone::readyWithCaveats, "msg"},
        {"failed", DictationUXPhase::failed, true, false, false, "Needs attention",
         ReadinessTone::needsAttention, "msg"},
        {"stop shown", DictationUXPhase::ready, false, true, false, "Recording",
         ReadinessTone::inProgress, "msg"},
        {"stop shown, failed", DictationUXPhase::failed, false, true, false, "Recording",
         ReadinessTone::needsAttention, "msg"},
        {"model wins", DictationUXPhase::recording, true, true, true, "Needs model",
         ReadinessTone::needsAttention, "Download a model before dictation can start."},
    };
    for (const Case& c : cases) {
        // The message "msg" works as a marker: a row expecting it as detail shows that the phase
        // message passed through unchanged. Just the ready phase with a caveat and the missing
        // model replace it.
        auto input = trustedInput(state(c.phase, "msg"));
        // This raw warning is not what the ready detail quotes; the row expects the caveat's
        // title, "Using a backup mic".
        if (c.withCaveat)
            input.microphoneInputWarningMessage = QStringLiteral("Preferred mic missing.");
        input.actionAvailabilityShowsStopAction = c.recording;
        input.modelRequiresDownload = c.needsModel;
        const auto presentation = ReadinessPresentationBuilder::build(input);
        EXPECT_EQ(presentation.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(presentation.tone, c.tone) << c.name;
        EXPECT_EQ(presentation.detail, QString::fromUtf8(c.detail)) << c.name;
        // The caveat stays in the list even where title and detail ignore it, as in the "failed"
        // and "model wins" rows.
        EXPECT_EQ(presentation.caveats.size(), c.withCaveat ? 1u : 0u) << c.name;
    }
}

TEST(ReadinessPresentationTest, CloudAndTranslationCaveatsNameProviderAndLanguages)
{
    auto input = trustedInput(state(DictationUXPhase::ready, "Ready to dictate."));
    input.dictationModelSelection = TranscriptionModelSelection::cloud(
        CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3);
    input.liveTranslationMode = {true, LiveTranslationLanguage::korean,
                                 LiveTranslationLanguage::english};
    const auto presentation = ReadinessPresentationBuilder::build(input);
    ASSERT_EQ(presentation.caveats.size(), 2u);
    // Built from displayName so that the test checks the arrow and the language order without
    // fixing how a language is spelled.
    const QString translationTitle = displayName(LiveTranslationLanguage::korean) +
                                     QStringLiteral(" → ") +
                                     displayName(LiveTranslationLanguage::english);
    EXPECT_EQ(presentation.caveats[0],
              (ReadinessCaveat{Kind::cloud, QStringLiteral("Cloud: Deepgram"),
                               QStringLiteral("Captured audio may be sent to Deepgram.")}));
    // The id is the kind's name, a dot and the title, so it changes whenever the title does.
    EXPECT_EQ(presentation.caveats[0].id(), QStringLiteral("cloud.Cloud: Deepgram"));
    EXPECT_EQ(presentation.caveats[1].title, translationTitle);
    EXPECT_EQ(presentation.caveats[1].detail, QStringLiteral("Output will be translated to ") +
                                                  displayName(LiveTranslationLanguage::english) +
                                                  QLatin1Char('.'));
    EXPECT_EQ(presentation.title, QStringLiteral("Ready with caveats"));
    EXPECT_EQ(presentation.detail,
              QStringLiteral("You can dictate now. Cloud: Deepgram · ") + translationTitle);
}

TEST(ReadinessPresentationTest, AccessibilityCaveatOnlyWhenUntrustedAndSomethingNeedsIt)
{
    struct Case {
        AccessibilityPermissionStatus status;
        AccessibilityDependentSettings intended;
        // Empty means that no caveat is expected at all.
        std::optional<QString> title;
    };
    const auto untrusted = AccessibilityPermissionStatus::notTrusted;
    // With both settings intended there is still one caveat, and auto-paste gives it its title.
    const Case cases[] = {
        {AccessibilityPermissionStatus::trusted, {true, true}, std::nullopt},
        {untrusted, {false, false}, std::nullopt},
        {untrusted, {true, false}, QStringLiteral("App context needs Accessibility")},
        {untrusted, {false, true}, QStringLiteral("Auto-paste needs Accessibility")},
        {untrusted, {true, true}, QStringLiteral("Auto-paste needs Accessibility")},
    };
    for (const Case& c : cases) {
        auto input = trustedInput(state(DictationUXPhase::ready, "Ready to dictate."));
        input.accessibilityPermissionStatus = c.status;
        input.intendedAccessibilitySettings = c.intended;
        const auto caveats = ReadinessPresentationBuilder::build(input).caveats;
        if (!c.title) {
            EXPECT_TRUE(caveats.empty());
            continue;
        }
        // Stops the test on a wrong count, since the next lines index the first element.
        ASSERT_EQ(caveats.size(), 1u);
        EXPECT_EQ(caveats[0].kind, Kind::accessibility);
        EXPECT_EQ(caveats[0].title, *c.title);
    }
}

TEST(ReadinessPresentationTest, WarningsAreTrimmedAndBlankOnesDropped)
{
    auto input = trustedInput(state(DictationUXPhase::ready, "Ready to dictate."));
    // Trims to nothing and so adds no caveat, which leaves two of the three warnings.
    input.microphoneInputWarningMessage = QStringLiteral(" \n ");
    input.inferenceWarningMessage = QStringLiteral("  Same text.\n");
    input.localStateRecoveryWarningMessage = QStringLiteral("Same text.");
    const auto presentation = ReadinessPresentationBuilder::build(input);
    ASSERT_EQ(presentation.caveats.size(), 2u);
    EXPECT_EQ(presentation.caveats[0].title, QStringLiteral("Same text."));
    EXPECT_EQ(presentation.caveats[0].detail, std::nullopt);
    // Equal texts from different warnings are not merged, so two entries in one list can share an
    // id.
    EXPECT_EQ(presentation.caveats[0].id(), presentation.caveats[1].id());
}

TEST(ReadinessPresentationTest, ReadyDetailNamesOnlyTheFirstTwoCaveats)
{
    auto input = trustedInput(state(DictationUXPhase::ready, "Ready to dictate."));
    // The label follows the provider: with a Deepgram model beside it, the caveat still reads
    // "Cloud: Groq".
    input.dictationModelSelection =
        TranscriptionModelSelection::cloud(CloudSTTProvider::groq, CloudSTTModel::deepgramNova3);
    input.microphoneInputWarningMessage = QStringLiteral("Backup in use.");
    input.inferenceWarningMessage = QStringLiteral("CPU only.");
    input.localStateRecoveryWarningMessage = QStringLiteral("Reset.");
    const auto presentation = ReadinessPresentationBuilder::build(input);
    EXPECT_EQ(presentation.caveats.size(), 4u);
    // The cloud caveat comes before the microphone one. The other two stay in the list, but the
    // sentence gives no hint of them.
    EXPECT_EQ(presentation.detail,
              QStringLiteral("You can dictate now. Cloud: Groq · Using a backup mic"));
}

} // namespace
} // namespace rezuror
