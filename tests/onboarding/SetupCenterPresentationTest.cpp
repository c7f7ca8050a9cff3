/*
 * Checks how SetupCenterPresentationBuilder turns the state of a machine into seven setup steps
 * with a title and counts, and how these values pass into JSON and back. Both table tests take a
 * fresh readyInput(), let the lambda of a row change it, build a presentation and compare it with
 * the row: the first looks at totals and shape, the second at one step picked out by step(). The
 * JSON tests use toJson and the decode functions, which return a variant holding either the value
 * or a SetupCenterDecodingError. The input is a plain struct filled in by hand, so no real
 * permission has to be granted.
 */
#include "onboarding/SetupCenterPresentation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Status = SetupCenterStepStatus;

// A machine where everything is granted, a model is there and no audio leaves it.
SetupCenterPresentationInput readyInput()
{
    // Fields not set below keep their defaults, and the tables rely on that: no model download, no
    // input warning, no helper switched on and no cloud route. The result is six ready steps and
    // one skipped, the cloud disclosure.
    SetupCenterPresentationInput input;
    input.microphonePermissionStatus = MicrophonePermissionStatus::authorized;
    input.activeLocalModelName = QStringLiteral("Base (English)");
    input.dictationModelDisplayName = QStringLiteral("base.en");
    input.accessibilityPermissionStatus = AccessibilityPermissionStatus::trusted;
    input.screenRecordingPermissionStatus = ScreenRecordingPermissionStatus::authorized;
    input.meetingNotificationPermissionStatus = MeetingNotificationPermissionStatus::authorized;
    input.analyticsConsentEnabled = true;
    return input;
}

// The result refers into p, so p has to be a named object that outlives it. A presentation built
// inside the call would be destroyed at the end of that statement.
const SetupCenterStepPresentation& step(const SetupCenterPresentation& p, SetupCenterStepID id)
{
    // The enum value doubles as the index. That works because the steps lie in the order of
    // allSetupCenterStepIDs, which the first test compares position by position.
    return p.steps[static_cast<std::size_t>(id)];
}

// The title follows the worst status present: a blocked step gives "Setup needs attention", else a
// warning gives "Setup ready with optional steps", else it is "Setup ready". Skipped steps do not
// affect it. Steps with status warning appear in the summary as "optional".
TEST(SetupCenterPresentationTest, TitleAndSummaryCountEveryStepOnce)
{
    struct Case {
        const char* name;
        // std::function gives the lambdas of the rows, each of its own type, one common type. They
        // take the input by reference, so their changes reach the copy that is built.
        std::function<void(SetupCenterPresentationInput&)> change;
        const char* title;
        QString summary;
    };
    const std::vector<Case> cases = {
        {"all ready except the local-only disclosure", [](auto&) {}, "Setup ready",
         QStringLiteral("6 ready \u00B7 0 optional \u00B7 0 blocked \u00B7 1 skipped")},
        {"microphone not asked counts as optional",
         [](auto& i) { i.microphonePermissionStatus = MicrophonePermissionStatus::notDetermined; },
         "Setup ready with optional steps",
         QStringLiteral("5 ready \u00B7 1 optional \u00B7 0 blocked \u00B7 1 skipped")},
        {"system audio denied never blocks",
         [](auto& i) {
             // Denied is just a warning for this permission, whereas a denied microphone is
             // blocked, as the second table shows. One step moves from ready to optional: 6 - 1 =
             // 5 and 0 + 1 = 1.
             i.screenRecordingPermissionStatus = ScreenRecordingPermissionStatus::denied;
         },
         "Setup ready with optional steps",
         QStringLiteral("5 ready \u00B7 1 optional \u00B7 0 blocked \u00B7 1 skipped")},
        {"a model download blocks",
         [](auto& i) {
             // The active model name from readyInput() is still set, yet the download flag wins
             // and the step is blocked.
             i.modelRequiresDownload = true;
             // This moves a second step, from ready to skipped: 6 - 2 = 4 ready and 1 + 1 = 2
             // skipped, next to the one blocked model step.
             i.analyticsConsentEnabled = false;
         },
         "Setup needs attention",
         QStringLiteral("4 ready \u00B7 0 optional \u00B7 1 blocked \u00B7 2 skipped")},
        {"fresh machine",
         [](auto& i) {
             // Assigning a default input throws away everything readyInput() filled in.
             i = SetupCenterPresentationInput{};
             // Has to follow the assignment, which would otherwise reset it. A default input asks
             // for no download, and the one blocked step of this row comes from this flag.
             i.modelRequiresDownload = true;
         },
         "Setup needs attention",
         QStringLiteral("0 ready \u00B7 2 optional \u00B7 1 blocked \u00B7 4 skipped")},
    };
    for (const Case& c : cases) {
        // A new input for each row, so that the changes of one row do not carry over into the
        // next.
        auto input = readyInput();
        c.change(input);
        const auto presentation = SetupCenterPresentationBuilder::build(input);
        EXPECT_EQ(presentation.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(presentation.summary, c.summary) << c.name;
        // A wrong size ends the test here, before the loop below indexes into the steps.
        ASSERT_EQ(presentation.steps.size(), 7u);
        // The four counters must split the steps without overlap or gap. A step counted twice or
        // left out would make the sum differ from 7.
        EXPECT_EQ(presentation.readyCount + presentation.warningCount + presentation.blockedCount +
                      presentation.skippedCount,
                  7);
        for (std::size_t i = 0; i < 7; ++i) {
            const auto& s = presentation.steps[i];
            EXPECT_EQ(s.id, allSetupCenterStepIDs[i]);
            // Title and action come as a pair: a step has both or neither.
            EXPECT_EQ(s.primaryActionTitle.has_value(), s.primaryAction.has_value());
            EXPECT_FALSE(s.secondaryAction.has_value());
            // The detail texts end with their own full stop, so a single space separates them from
            // the privacy note, while the title and the status label get ". " appended.
            EXPECT_EQ(s.accessibilityLabel, s.title + QStringLiteral(". ") + s.statusLabel +
                                                QStringLiteral(". ") + s.shortDetail +
                                                QStringLiteral(" ") + s.privacyNote);
        }
    }
}

TEST(SetupCenterPresentationTest, StepsOverStates)
{
    struct Case {
        const char* name;
        SetupCenterStepID id;
        std::function<void(SetupCenterPresentationInput&)> change;
        Status status;
        const char* label;
        QString detail;
        // Empty means that the step must offer no primary action, not that the action goes
        // unchecked.
        std::optional<SetupCenterAction> action;
    };
    // Each row states just its difference from readyInput(). Where activeLocalModelName is reset,
    // the detail falls back to dictationModelDisplayName, "base.en", and the step stays ready: a
    // missing active name alone does not block.
    const std::vector<Case> cases = {
        {"blank warning is no warning", SetupCenterStepID::microphone,
         [](auto& i) { i.microphoneInputWarningMessage = QStringLiteral(" \n "); }, Status::ready,
         "Ready", QStringLiteral("Capture your voice for local or cloud transcription."),
         std::nullopt},
        {"denied keeps the trimmed warning", SetupCenterStepID::microphone,
         [](auto& i) {
             // Permission and warning decide different parts of the step: the permission sets
             // status, label and action, while the warning supplies the detail.
             i.microphonePermissionStatus = MicrophonePermissionStatus::denied;
             // The spaces in front and the newline at the end are trimmed. The " \n " of the row
             // above trims to nothing and therefore counts as no warning.
             i.microphoneInputWarningMessage = QStringLiteral("  Using a backup mic.\n");
         },
         Status::blocked, "Blocked", QStringLiteral("Using a backup mic."),
         SetupCenterAction::openMicrophonePrivacySettings},
        {"authorised with a warning", SetupCenterStepID::microphone,
         [](auto& i) { i.microphoneInputWarningMessage = QStringLiteral("Using a backup mic."); },
         Status::warning, "Input warning", QStringLiteral("Using a backup mic."), std::nullopt},
        {"model needed", SetupCenterStepID::localModel,
         [](auto& i) { i.modelRequiresDownload = true; }, Status::blocked, "Download needed",
         QStringLiteral("Download an offline model before local dictation can run."),
         SetupCenterAction::openModelSettings},
        {"no active model names the selection", SetupCenterStepID::localModel,
         [](auto& i) { i.activeLocalModelName.reset(); }, Status::ready, "Ready",
         QStringLiteral("Active local model: base.en."), std::nullopt},
        {"trusted with helpers off", SetupCenterStepID::accessibility, [](auto&) {}, Status::ready,
         "Ready", QStringLiteral("Auto-paste and app-context helpers are currently off."),
         std::nullopt},
        {"untrusted with auto-paste on", SetupCenterStepID::accessibility,
         [](auto& i) {
             i.accessibilityPermissionStatus = AccessibilityPermissionStatus::notTrusted;
             // The missing permission matters because this feature needs it. That makes the step a
             // warning with a request action.
             i.intendedAccessibilitySettings.isAutoPasteEnabled = true;
         },
         Status::warning, "Optional feature blocked",
         QStringLiteral("Required for enabled auto-paste or app-context helpers."),
         SetupCenterAction::requestAccessibilityPermission},
        {"untrusted and not needed", SetupCenterStepID::accessibility,
         [](auto& i) {
             // The same missing permission as in the row above, but with no helper switched on:
             // nothing needs it, so the step is skipped and asks for nothing.
             i.accessibilityPermissionStatus = AccessibilityPermissionStatus::notTrusted;
         },
         Status::skipped, "Not needed",
         QStringLiteral("Auto-paste and app-context helpers are currently off."), std::nullopt},
        {"system audio denied", SetupCenterStepID::screenRecording,
         [](auto& i) {
             i.screenRecordingPermissionStatus = ScreenRecordingPermissionStatus::denied;
         },
         Status::warning, "Blocked for meetings",
         QStringLiteral("Used for meeting/system-audio capture, not normal microphone dictation."),
         SetupCenterAction::openScreenRecordingPrivacySettings},
        {"notifications unavailable", SetupCenterStepID::notifications,
         [](auto& i) {
             // The user cannot change this state from a settings page, so the step is skipped and
             // has no action, unlike the next row.
             i.meetingNotificationPermissionStatus =
                 MeetingNotificationPermissionStatus::unavailable;
         },
         Status::skipped, "Unavailable",
         QStringLiteral("Meeting prompts and transcript-ready notices use desktop notifications."),
         std::nullopt},
        {"notification alerts off", SetupCenterStepID::notifications,
         [](auto& i) {
             // Permission is granted but alerts are not shown. The step is neither ready nor
             // blocked: it warns and leads to the notification settings.
             i.meetingNotificationPermissionStatus =
                 MeetingNotificationPermissionStatus::authorizedAlertsDisabled;
         },
         Status::warning, "Allowed (alerts off)",
         QStringLiteral("Meeting prompts and transcript-ready notices use desktop notifications."),
         SetupCenterAction::openNotificationSettings},
        {"local only", SetupCenterStepID::cloudDisclosure, [](auto&) {}, Status::skipped,
         "Local only", QStringLiteral("Current audio routes are local-only."),
         SetupCenterAction::openModelSettings},
        {"two cloud routes", SetupCenterStepID::cloudDisclosure,
         [](auto& i) {
             // One cloud route is enough to turn the step from skipped into a warning. The
             // sentence lists the routes in input order as kind, "via", provider and model, joined
             // by "; " and closed with a full stop.
             i.cloudSTTRoutes = {{SetupCenterCloudRoute::Kind::dictation,
                                  QStringLiteral("Deepgram"), QStringLiteral("Nova 3")},
                                 {SetupCenterCloudRoute::Kind::meeting, QStringLiteral("OpenAI"),
                                  QStringLiteral("GPT-4o Transcribe")}};
         },
         Status::warning, "External audio route",
         QStringLiteral("Audio may use Dictation via Deepgram Nova 3; Meeting capture via OpenAI "
                        "GPT-4o Transcribe."),
         SetupCenterAction::openModelSettings},
        {"analytics off", SetupCenterStepID::analytics,
         [](auto& i) { i.analyticsConsentEnabled = false; }, Status::skipped, "Opted out",
         QStringLiteral("Usage analytics are disabled."), SetupCenterAction::toggleAnalytics},
    };
    for (const Case& c : cases) {
        auto input = readyInput();
        c.change(input);
        const auto presentation = SetupCenterPresentationBuilder::build(input);
        const auto& s = step(presentation, c.id);
        EXPECT_EQ(s.status, c.status) << c.name;
        EXPECT_EQ(s.statusLabel, QString::fromUtf8(c.label)) << c.name;
        EXPECT_EQ(s.shortDetail, c.detail) << c.name;
        EXPECT_EQ(s.primaryAction, c.action) << c.name;
    }
    // The unchanged input, for two texts the table has no column for: a complete accessibility
    // label and the title of an action.
    const auto ready = SetupCenterPresentationBuilder::build(readyInput());
    EXPECT_EQ(step(ready, SetupCenterStepID::microphone).accessibilityLabel,
              QStringLiteral("Microphone. Ready. Capture your voice for local or cloud "
                             "transcription. Microphone audio is captured only while dictation or "
                             "meeting capture is active."));
    // The title names what the toggle would do next: consent is on here, so it offers to switch
    // analytics off.
    EXPECT_EQ(step(ready, SetupCenterStepID::analytics).primaryActionTitle,
              QStringLiteral("Disable Analytics"));
}

TEST(SetupCenterPresentationTest, JsonRoundTripLeavesOutEmptyOptionals)
{
    auto input = readyInput();
    // Gives the model step a primary action while the microphone step has none, so one document
    // shows an optional both present and left out.
    input.modelRequiresDownload = true;
    const auto presentation = SetupCenterPresentationBuilder::build(input);
    const QJsonObject json = toJson(presentation);
    const auto microphone = json.value(QStringLiteral("steps")).toArray().at(0).toObject();
    // An empty optional leaves its key out altogether instead of writing null.
    EXPECT_FALSE(microphone.contains(QStringLiteral("primaryAction")));
    // A status or action is written as an object with the case name as its one key and an empty
    // object as the value. The step id, checked below, is a plain string instead.
    EXPECT_EQ(microphone.value(QStringLiteral("status")).toObject(),
              (QJsonObject{{QStringLiteral("ready"), QJsonObject{}}}));
    const auto model = json.value(QStringLiteral("steps")).toArray().at(1).toObject();
    EXPECT_EQ(model.value(QStringLiteral("primaryAction")).toObject(),
              (QJsonObject{{QStringLiteral("openModelSettings"), QJsonObject{}}}));
    EXPECT_EQ(model.value(QStringLiteral("id")).toString(), QStringLiteral("localModel"));

    // Through text and back.
    const QJsonObject reparsed = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    const auto decoded = decodeSetupCenterPresentation(reparsed);
    // std::get throws when the variant holds the error, so the alternative is asserted first.
    ASSERT_TRUE(std::holds_alternative<SetupCenterPresentation>(decoded));
    EXPECT_EQ(std::get<SetupCenterPresentation>(decoded), presentation);

    const SetupCenterCloudRoute route{SetupCenterCloudRoute::Kind::notes, QStringLiteral("Groq"),
                                      QStringLiteral("Whisper Large V3 Turbo")};
    const auto decodedRoute = decodeSetupCenterCloudRoute(toJson(route));
    ASSERT_TRUE(std::holds_alternative<SetupCenterCloudRoute>(decodedRoute));
    EXPECT_EQ(std::get<SetupCenterCloudRoute>(decodedRoute), route);
}

TEST(SetupCenterPresentationTest, CaseObjectsNeedExactlyOneCaseKey)
{
    // Text that does not parse gives an empty object here, so a typo in a row would act like the
    // "empty object" case rather than report a syntax error.
    const auto parse = [](const char* text) {
        return QJsonDocument::fromJson(QByteArray(text)).object();
    };
    struct Case {
        const char* name;
        const char* json;
        // Empty means that decoding must fail with the key-count error.
        std::optional<Status> status;
    };
    const Case cases[] = {
        {"one case", R"({"ready":{}})", Status::ready},
        {"a foreign key beside the case is ignored", R"({"ready":{},"note":{}})", Status::ready},
        {"two cases", R"({"ready":{},"blocked":{}})", std::nullopt},
        {"no case", R"({"note":{}})", std::nullopt},
        {"empty object", R"({})", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto decoded = decodeSetupCenterStepStatus(parse(c.json));
        if (c.status) {
            ASSERT_TRUE(std::holds_alternative<Status>(decoded)) << c.name;
            EXPECT_EQ(std::get<Status>(decoded), *c.status) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<SetupCenterDecodingError>(decoded)) << c.name;
        const auto& error = std::get<SetupCenterDecodingError>(decoded);
        EXPECT_EQ(error.kind, SetupCenterDecodingError::Kind::typeMismatch) << c.name;
        EXPECT_EQ(error.description, QStringLiteral("Invalid number of keys found, expected one."))
            << c.name;
    }
    // The action decoder keeps the same rule: both keys are valid actions, and two of them at once
    // are refused instead of one being picked.
    const auto action =
        decodeSetupCenterAction(parse(R"({"toggleAnalytics":{},"openModelSettings":{}})"));
    ASSERT_TRUE(std::holds_alternative<SetupCenterDecodingError>(action));
    EXPECT_EQ(std::get<SetupCenterDecodingError>(action).description,
              QStringLiteral("Invalid number of keys found, expected one."));

    // An unknown raw string of a string enumeration is data corruption.
    auto route = toJson(SetupCenterCloudRoute{});
    // The rest of the route stays as encoded, so kind alone can cause the failure. "Dictation" is
    // the wording of the disclosure sentence, not an accepted raw value.
    route.insert(QStringLiteral("kind"), QStringLiteral("Dictation"));
    const auto badRoute = decodeSetupCenterCloudRoute(route);
    ASSERT_TRUE(std::holds_alternative<SetupCenterDecodingError>(badRoute));
    EXPECT_EQ(std::get<SetupCenterDecodingError>(badRoute).kind,
              SetupCenterDecodingError::Kind::dataCorrupted);
}

} // namespace
} // namespace rezuror
