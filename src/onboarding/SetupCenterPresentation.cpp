/*
 * Builds the setup screen's content from one input snapshot, and writes and reads that content as
 * JSON. Each step method picks a status, a label, a detail and perhaps a button from the input and
 * hands them to makeStep with its fixed texts; build then collects the steps, counts their
 * statuses and derives the title and summary. The toJson functions nest from presentation to step
 * to status and action, and the decode functions follow the same shape back, returning either a
 * value or the first error met. Both directions take their enum strings from the same naming
 * functions, so those functions define the JSON form.
 */
#include "onboarding/SetupCenterPresentation.h"

#include <QJsonArray>

namespace rezuror {

// The result is also the "id" value in JSON, and decodeRawString finds an ID by comparing against
// these strings. Changing one makes JSON written with the earlier string fail to decode.
QString toRawValue(SetupCenterStepID id)
{
    switch (id) {
    case SetupCenterStepID::microphone:
        return QStringLiteral("microphone");
    case SetupCenterStepID::localModel:
        return QStringLiteral("localModel");
    case SetupCenterStepID::accessibility:
        return QStringLiteral("accessibility");
    case SetupCenterStepID::screenRecording:
        return QStringLiteral("screenRecording");
    case SetupCenterStepID::notifications:
        return QStringLiteral("notifications");
    case SetupCenterStepID::cloudDisclosure:
        return QStringLiteral("cloudDisclosure");
    case SetupCenterStepID::analytics:
        return QStringLiteral("analytics");
    }
    return {};
}

// Used where an enum is written as an object with the name as its key, as in {"ready": {}}, not as
// a plain string. decodeCaseObject calls caseName and decodeRawString calls toRawValue, so the
// function an enum provides settles which of the two forms it can be read from.
QString caseName(SetupCenterStepStatus status)
{
    switch (status) {
    case SetupCenterStepStatus::ready:
        return QStringLiteral("ready");
    case SetupCenterStepStatus::warning:
        return QStringLiteral("warning");
    case SetupCenterStepStatus::blocked:
        return QStringLiteral("blocked");
    case SetupCenterStepStatus::active:
        return QStringLiteral("active");
    case SetupCenterStepStatus::skipped:
        return QStringLiteral("skipped");
    case SetupCenterStepStatus::disabled:
        return QStringLiteral("disabled");
    }
    return {};
}

// Written as a plain string, as in "requirement": "optional", although the status beside it in the
// same step is a one-key object.
QString toRawValue(SetupCenterRequirement requirement)
{
    switch (requirement) {
    case SetupCenterRequirement::required:
        return QStringLiteral("required");
    case SetupCenterRequirement::optional:
        return QStringLiteral("optional");
    case SetupCenterRequirement::disclosure:
        return QStringLiteral("disclosure");
    }
    return {};
}

// Each action needs a name of its own. If two shared one, a single key would match both in
// decodeCaseObject, and its exactly-one check would reject the object.
QString caseName(SetupCenterAction action)
{
    switch (action) {
    case SetupCenterAction::requestMicrophonePermission:
        return QStringLiteral("requestMicrophonePermission");
    case SetupCenterAction::openMicrophonePrivacySettings:
        return QStringLiteral("openMicrophonePrivacySettings");
    case SetupCenterAction::openModelSettings:
        return QStringLiteral("openModelSettings");
    case SetupCenterAction::requestAccessibilityPermission:
        return QStringLiteral("requestAccessibilityPermission");
    case SetupCenterAction::requestScreenRecordingPermission:
        return QStringLiteral("requestScreenRecordingPermission");
    case SetupCenterAction::openScreenRecordingPrivacySettings:
        return QStringLiteral("openScreenRecordingPrivacySettings");
    case SetupCenterAction::requestNotificationPermission:
        return QStringLiteral("requestNotificationPermission");
    case SetupCenterAction::openNotificationSettings:
        return QStringLiteral("openNotificationSettings");
    case SetupCenterAction::toggleAnalytics:
        return QStringLiteral("toggleAnalytics");
    }
    return {};
}

// Gives the JSON value only. The words a user sees for a route, such as "Meeting capture via ",
// are chosen in cloudDisclosureStep.
QString toRawValue(SetupCenterCloudRoute::Kind kind)
{
    switch (kind) {
    case SetupCenterCloudRoute::Kind::dictation:
        return QStringLiteral("dictation");
    case SetupCenterCloudRoute::Kind::meeting:
        return QStringLiteral("meeting");
    case SetupCenterCloudRoute::Kind::notes:
        return QStringLiteral("notes");
    }
    return {};
}

namespace {

using Status = SetupCenterStepStatus;
using Action = SetupCenterAction;

// The part of a step that is fixed text. The pointers own nothing and refer to string literals;
// makeStep copies the text into the step, so a pointer has to stay valid only until that call
// returns.
struct StepTexts {
    SetupCenterStepID id;
    const char* title;
    SetupCenterRequirement requirement;
    const char* rationale;
    const char* privacyNote;
    const char* skippedOrBlockedBehavior;
    const char* testOrRecoveryInstruction;
};

// Each step method ends here, which keeps the label format and the action pairing the same for all
// steps. Because the button arrives as one optional pair, its title and action are set together or
// not at all. The secondary action fields are left untouched.
SetupCenterStepPresentation makeStep(const StepTexts& texts, Status status,
                                     const QString& statusLabel, const QString& shortDetail,
                                     std::optional<std::pair<QString, Action>> primary)
{
    SetupCenterStepPresentation step;
    step.id = texts.id;
    step.title = QString::fromUtf8(texts.title);
    step.statusLabel = statusLabel;
    step.status = status;
    step.requirement = texts.requirement;
    step.shortDetail = shortDetail;
    step.rationale = QString::fromUtf8(texts.rationale);
    step.privacyNote = QString::fromUtf8(texts.privacyNote);
    step.skippedOrBlockedBehavior = QString::fromUtf8(texts.skippedOrBlockedBehavior);
    step.testOrRecoveryInstruction = QString::fromUtf8(texts.testOrRecoveryInstruction);
    if (primary) {
        step.primaryActionTitle = primary->first;
        step.primaryAction = primary->second;
    }
    // Joined last, because it reads fields set above. Title and status label get a period added,
    // while the built-in details already end in one and get a space only: "Analytics opt-in. Opted
    // out. Usage analytics are disabled. " is followed by the privacy note.
    step.accessibilityLabel = step.title + QStringLiteral(". ") + step.statusLabel +
                              QStringLiteral(". ") + step.shortDetail + QLatin1Char(' ') +
                              step.privacyNote;
    return step;
}

// Makes the pair that makeStep takes as its button; a step without a button passes std::nullopt
// instead.
std::pair<QString, Action> action(const char* title, Action action)
{
    return {QString::fromUtf8(title), action};
}

// Folds a missing message, an empty one and one made of whitespace into the same empty result, so
// one isEmpty test covers all three. "  Low level " comes back as "Low level".
QString trimmedOrEmpty(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

// Permission is settled before the input warning is weighed. A warning text replaces the default
// detail whatever the permission is, but it decides the status only when access is authorized.
// With access denied and the warning "Input is muted", the step is blocked, shows that text and
// offers the settings button.
SetupCenterStepPresentation
SetupCenterPresentationBuilder::microphoneStep(const SetupCenterPresentationInput& input)
{
    // Built on the first call and shared by later ones, which works because nothing in it depends
    // on the input.
    static const StepTexts texts{
        SetupCenterStepID::microphone,
        "Microphone",
        SetupCenterRequirement::required,
        "Dictation cannot start until rezuror can capture microphone audio.",
        "Microphone audio is captured only while dictation or meeting capture is active.",
        "If blocked, dictation and microphone-backed meeting capture cannot start.",
        "Grant access, then run the microphone level test from Settings."};
    const QString warning = trimmedOrEmpty(input.microphoneInputWarningMessage);
    const QString detail =
        warning.isEmpty() ? QStringLiteral("Capture your voice for local or cloud transcription.")
                          : warning;
    switch (input.microphonePermissionStatus) {
    case MicrophonePermissionStatus::notDetermined:
        return makeStep(texts, Status::warning, QStringLiteral("Permission needed"), detail,
                        action("Grant Microphone Access", Action::requestMicrophonePermission));
    case MicrophonePermissionStatus::denied:
    case MicrophonePermissionStatus::restricted:
        return makeStep(texts, Status::blocked, QStringLiteral("Blocked"), detail,
                        action("Open Microphone Settings", Action::openMicrophonePrivacySettings));
    // The only permission state that leaves the switch, so the warning test below cannot hide a
    // permission problem.
    case MicrophonePermissionStatus::authorized:
        break;
    }
    // No button goes with this warning: access is already granted, and the detail text carries the
    // message itself.
    if (!warning.isEmpty())
        return makeStep(texts, Status::warning, QStringLiteral("Input warning"), detail,
                        std::nullopt);
    return makeStep(texts, Status::ready, QStringLiteral("Ready"), detail, std::nullopt);
}

SetupCenterStepPresentation
SetupCenterPresentationBuilder::localModelStep(const SetupCenterPresentationInput& input)
{
    static const StepTexts texts{
        SetupCenterStepID::localModel,
        "Local model",
        SetupCenterRequirement::required,
        "Offline dictation and fallback paths need a downloaded local model.",
        "Local models transcribe on this computer without sending audio to a provider.",
        "If blocked, local-only dictation is unavailable until a model is downloaded.",
        "Open Models, download a model, then start a short dictation."};
    // The flag alone decides between blocked and ready; the model names below play no part in the
    // status.
    if (input.modelRequiresDownload)
        return makeStep(texts, Status::blocked, QStringLiteral("Download needed"),
                        QStringLiteral("Download an offline model before local dictation can run."),
                        action("Open Models", Action::openModelSettings));
    // The dictation model's display name stands in when no active local model is named. An active
    // name "Base" gives "Active local model: Base."; with none and the display name "Small", it is
    // "Active local model: Small."
    const QString name = input.activeLocalModelName.value_or(input.dictationModelDisplayName);
    return makeStep(texts, Status::ready, QStringLiteral("Ready"),
                    QStringLiteral("Active local model: ") + name + QLatin1Char('.'), std::nullopt);
}

SetupCenterStepPresentation
SetupCenterPresentationBuilder::accessibilityStep(const SetupCenterPresentationInput& input)
{
    static const StepTexts texts{
        SetupCenterStepID::accessibility,
        "Accessibility",
        SetupCenterRequirement::optional,
        "Accessibility lets rezuror paste for you and read the active app context when those "
        "options are enabled.",
        "Accessibility is used for paste/app context automation; it does not send clipboard "
        "text, transcripts, or personal content by itself.",
        "Dictation still works if skipped, but enabled Accessibility-dependent features will not.",
        "Turn on assistive technologies in the desktop's settings \u203a Accessibility, then "
        "return to the app."};
    // One enabled setting is enough to make the permission matter. The result picks the detail
    // text and, when the permission is missing, the status as well.
    const bool needed = input.intendedAccessibilitySettings.isContextEnabled ||
                        input.intendedAccessibilitySettings.isAutoPasteEnabled;
    const QString detail =
        needed ? QStringLiteral("Required for enabled auto-paste or app-context helpers.")
               : QStringLiteral("Auto-paste and app-context helpers are currently off.");
    // Trust is tested first, so a granted permission reads as ready even with both settings off.
    // Without trust, an enabled setting gives a warning with a button, and no enabled setting
    // gives skipped, which keeps an unused permission out of the warning count.
    if (input.accessibilityPermissionStatus == AccessibilityPermissionStatus::trusted)
        return makeStep(texts, Status::ready, QStringLiteral("Ready"), detail, std::nullopt);
    if (needed)
        return makeStep(texts, Status::warning, QStringLiteral("Optional feature blocked"), detail,
                        action("Enable Accessibility", Action::requestAccessibilityPermission));
    return makeStep(texts, Status::skipped, QStringLiteral("Not needed"), detail, std::nullopt);
}

SetupCenterStepPresentation
SetupCenterPresentationBuilder::screenRecordingStep(const SetupCenterPresentationInput& input)
{
    static const StepTexts texts{
        SetupCenterStepID::screenRecording,
        "System audio recording",
        SetupCenterRequirement::optional,
        "Meeting capture records other apps' audio from the sound server's outputs (PulseAudio "
        "or PipeWire).",
        "System audio is captured only during meeting/system-audio recording sessions.",
        "Normal dictation still works if skipped; meeting system-audio capture will not.",
        "Make sure the sound server runs with an output device, then run the system-audio "
        "test recording."};
    const QString detail =
        QStringLiteral("Used for meeting/system-audio capture, not normal microphone dictation.");
    // Undetermined and denied both become warnings but lead to different buttons: the first
    // carries the request action, the second opens the settings.
    switch (input.screenRecordingPermissionStatus) {
    case ScreenRecordingPermissionStatus::notDetermined:
        return makeStep(texts, Status::warning, QStringLiteral("Optional"), detail,
                        action("Check System Audio", Action::requestScreenRecordingPermission));
    case ScreenRecordingPermissionStatus::authorized:
        return makeStep(texts, Status::ready, QStringLiteral("Ready"), detail, std::nullopt);
    case ScreenRecordingPermissionStatus::denied:
        break;
    }
    // Denied blocks meetings only, never dictation: a warning, not a blocked step.
    return makeStep(texts, Status::warning, QStringLiteral("Blocked for meetings"), detail,
                    action("Open Sound Settings", Action::openScreenRecordingPrivacySettings));
}

SetupCenterStepPresentation
SetupCenterPresentationBuilder::notificationsStep(const SetupCenterPresentationInput& input)
{
    // A fresh copy for each call, not a static constant as in the other steps, because the last
    // text depends on the permission. Each path below sets it before calling makeStep, and a new
    // path has to do the same.
    StepTexts texts{
        SetupCenterStepID::notifications,
        "Meeting notifications",
        SetupCenterRequirement::optional,
        "Notifications help you notice meeting capture prompts and completed transcript "
        "availability.",
        "Notifications contain app status only, not audio, transcripts, clipboard text, or "
        "session text.",
        "Meeting capture can still be started manually if notifications are skipped.",
        ""};
    const QString detail =
        QStringLiteral("Meeting prompts and transcript-ready notices use desktop notifications.");
    switch (input.meetingNotificationPermissionStatus) {
    // Skipped, not a warning, and without a button: a desktop with no notification service then
    // adds nothing to the warning count.
    case MeetingNotificationPermissionStatus::unavailable:
        texts.testOrRecoveryInstruction = "Notification permission can be requested only when the "
                                          "desktop runs a notification service.";
        return makeStep(texts, Status::skipped, QStringLiteral("Unavailable"), detail,
                        std::nullopt);
    case MeetingNotificationPermissionStatus::notDetermined:
        texts.testOrRecoveryInstruction = "Permission has not been requested yet.";
        return makeStep(texts, Status::warning, QStringLiteral("Optional"), detail,
                        action("Enable Notifications", Action::requestNotificationPermission));
    case MeetingNotificationPermissionStatus::denied:
        texts.testOrRecoveryInstruction =
            "Enable notifications for rezuror in the desktop's settings \u2192 Notifications to "
            "get meeting prompts.";
        return makeStep(texts, Status::warning, QStringLiteral("Denied"), detail,
                        action("Open Notification Settings", Action::openNotificationSettings));
    case MeetingNotificationPermissionStatus::authorized:
        texts.testOrRecoveryInstruction = "Notifications are enabled.";
        return makeStep(texts, Status::ready, QStringLiteral("Ready"), detail, std::nullopt);
    // Permission is present here, so the label says allowed, but the step stays a warning and
    // offers the same settings button as denied.
    case MeetingNotificationPermissionStatus::authorizedAlertsDisabled:
        break;
    }
    texts.testOrRecoveryInstruction =
        "Notifications are enabled, but alerts are disabled. Turn on banners/alerts in the "
        "desktop's settings \u2192 Notifications.";
    return makeStep(texts, Status::warning, QStringLiteral("Allowed (alerts off)"), detail,
                    action("Open Notification Settings", Action::openNotificationSettings));
}

SetupCenterStepPresentation
SetupCenterPresentationBuilder::cloudDisclosureStep(const SetupCenterPresentationInput& input)
{
    static const StepTexts texts{
        SetupCenterStepID::cloudDisclosure,
        "Cloud disclosures",
        SetupCenterRequirement::disclosure,
        "Cloud STT model selections determine whether captured audio can leave this computer.",
        "Cloud STT can send captured audio to the selected provider. Local-only routes do not "
        "send audio to a cloud STT provider.",
        "Choose local model selections to keep audio routes local-only.",
        "Review dictation and meeting model selections in Settings."};
    // Made once because the local-only and the cloud result offer the same button, so the model
    // choice can be reached from either.
    const auto primary = action("Open Models", Action::openModelSettings);
    // An empty route list is what local-only means here. The step is then skipped, not ready, and
    // is counted that way in the summary.
    if (input.cloudSTTRoutes.empty())
        return makeStep(texts, Status::skipped, QStringLiteral("Local only"),
                        QStringLiteral("Current audio routes are local-only."), primary);
    // One phrase for each route, in the order of the input. Equal routes are not merged, so a
    // route listed twice is named twice.
    QStringList phrases;
    for (const SetupCenterCloudRoute& route : input.cloudSTTRoutes) {
        QString prefix;
        switch (route.kind) {
        case SetupCenterCloudRoute::Kind::dictation:
            prefix = QStringLiteral("Dictation via ");
            break;
        case SetupCenterCloudRoute::Kind::meeting:
            prefix = QStringLiteral("Meeting capture via ");
            break;
        case SetupCenterCloudRoute::Kind::notes:
            prefix = QStringLiteral("Notes transcription via ");
            break;
        }
        phrases.push_back(prefix + route.providerName + QLatin1Char(' ') + route.modelName);
    }
    // A dictation route with provider "ProviderA" and model "m1" plus a meeting route with
    // "ProviderB" and "m2" gives "Audio may use Dictation via ProviderA m1; Meeting capture via
    // ProviderB m2."
    return makeStep(texts, Status::warning, QStringLiteral("External audio route"),
                    QStringLiteral("Audio may use ") + phrases.join(QStringLiteral("; ")) +
                        QLatin1Char('.'),
                    primary);
}

SetupCenterStepPresentation
SetupCenterPresentationBuilder::analyticsStep(const SetupCenterPresentationInput& input)
{
    static const StepTexts texts{
        SetupCenterStepID::analytics,
        "Analytics opt-in",
        SetupCenterRequirement::disclosure,
        "Analytics help improve reliability and performance when you opt in.",
        "Analytics excludes audio, transcripts, clipboard text, session text, and personal "
        "content.",
        "rezuror works the same when analytics are off.",
        "Toggle analytics here or in Settings at any time."};
    // Both states carry the same toggle action, so the button title is all that tells the user
    // which way it goes and has to follow this flag. Being opted out is skipped, not a warning, so
    // declining analytics does not change the overall title.
    if (input.analyticsConsentEnabled)
        return makeStep(texts, Status::ready, QStringLiteral("Opted in"),
                        QStringLiteral("Usage analytics are enabled."),
                        action("Disable Analytics", Action::toggleAnalytics));
    return makeStep(texts, Status::skipped, QStringLiteral("Opted out"),
                    QStringLiteral("Usage analytics are disabled."),
                    action("Enable Analytics", Action::toggleAnalytics));
}

SetupCenterPresentation
SetupCenterPresentationBuilder::build(const SetupCenterPresentationInput& input)
{
    SetupCenterPresentation presentation;
    // This order is the order of the steps in the result and in the JSON array. The counts below
    // do not depend on it.
    presentation.steps = {microphoneStep(input),    localModelStep(input),
                          accessibilityStep(input), screenRecordingStep(input),
                          notificationsStep(input), cloudDisclosureStep(input),
                          analyticsStep(input)};
    // Six statuses are folded into four counters: active counts with warning and disabled with
    // skipped. Each step raises exactly one counter. A new status needs a case here, or its steps
    // would be left out of the totals.
    for (const SetupCenterStepPresentation& step : presentation.steps) {
        switch (step.status) {
        case Status::ready:
            ++presentation.readyCount;
            break;
        case Status::blocked:
            ++presentation.blockedCount;
            break;
        case Status::warning:
        case Status::active:
            ++presentation.warningCount;
            break;
        case Status::skipped:
        case Status::disabled:
            ++presentation.skippedCount;
            break;
        }
    }
    // The worst status present picks the title: one blocked step outweighs any number of warnings,
    // and skipped steps have no say. Among the step methods above, only the microphone and local
    // model steps can return blocked, so optional features and disclosures cannot cause the
    // attention title.
    if (presentation.blockedCount > 0)
        presentation.title = QStringLiteral("Setup needs attention");
    else if (presentation.warningCount > 0)
        presentation.title = QStringLiteral("Setup ready with optional steps");
    else
        presentation.title = QStringLiteral("Setup ready");
    const QString dot = QStringLiteral(" \u00B7 ");
    // Warnings are shown under the word "optional". Four ready, two warning and one skipped step
    // give "4 ready · 2 optional · 0 blocked · 1 skipped", with the title "Setup ready with
    // optional steps".
    presentation.summary =
        QString::number(presentation.readyCount) + QStringLiteral(" ready") + dot +
        QString::number(presentation.warningCount) + QStringLiteral(" optional") + dot +
        QString::number(presentation.blockedCount) + QStringLiteral(" blocked") + dot +
        QString::number(presentation.skippedCount) + QStringLiteral(" skipped");
    return presentation;
}

// JSON form.

namespace {

// Covers both ways the count can be wrong, no known case and more than one.
const QString invalidKeyCountText = QStringLiteral("Invalid number of keys found, expected one.");

// For JSON of the wrong shape: another type than expected, a number that is no int, or a case
// object without exactly one known key.
SetupCenterDecodingError typeMismatch(const QString& description)
{
    return {SetupCenterDecodingError::Kind::typeMismatch, description};
}
// For a value of the right type with unknown content, such as a string that names no enum case.
SetupCenterDecodingError dataCorrupted(const QString& description)
{
    return {SetupCenterDecodingError::Kind::dataCorrupted, description};
}
// Takes the bare key and builds the sentence itself, unlike the two makers above, which take the
// finished description.
SetupCenterDecodingError keyNotFound(const QString& key)
{
    return {SetupCenterDecodingError::Kind::keyNotFound,
            QStringLiteral("No value associated with key \"%1\".").arg(key)};
}

// The inner object is empty because the cases carry no data. When reading, only the key counts and
// its value is not looked at.
QJsonObject caseObject(const QString& name)
{
    return QJsonObject{{name, QJsonObject{}}};
}

// A one-key case object: keys that name no case are ignored, but exactly one must name one.
template <typename Enum, std::size_t N>
SetupCenterDecoded<Enum> decodeCaseObject(const QJsonValue& json, const std::array<Enum, N>& all)
{
    if (!json.isObject())
        return typeMismatch(QStringLiteral("Expected to decode a keyed container."));
    const QJsonObject object = json.toObject();
    std::optional<Enum> found;
    // The loop walks the enum's cases, not the object's keys, which is how unknown keys drop out.
    // {"ready": {}, "note": 1} gives one match and decodes as ready; {} gives none and {"ready":
    // {}, "blocked": {}} gives two, and both are rejected.
    int matches = 0;
    for (const Enum value : all)
        if (object.contains(caseName(value))) {
            found = value;
            ++matches;
        }
    if (matches != 1)
        return typeMismatch(invalidKeyCountText);
    // One match means found was set, since the two change together in the loop.
    return *found;
}

template <typename Enum, std::size_t N>
SetupCenterDecoded<Enum> decodeRawString(const QJsonValue& json, const std::array<Enum, N>& all)
{
    // Checked apart from the search so that a number or null is reported as a wrong type, not as
    // an unknown name.
    if (!json.isString())
        return typeMismatch(QStringLiteral("Expected to decode a string."));
    // Searching through toRawValue keeps reading in step with writing. The comparison is
    // case-sensitive, so "Required" is refused where "required" is accepted. A case missing from
    // the array passed in could be written but not read back.
    for (const Enum value : all)
        if (toRawValue(value) == json.toString())
            return value;
    return dataCorrupted(
        QStringLiteral("Cannot initialize from invalid raw value %1").arg(json.toString()));
}

// Test this before taking the value out: std::get throws std::bad_variant_access when the variant
// holds the error instead.
template <typename T> bool failed(const SetupCenterDecoded<T>& decoded)
{
    return std::holds_alternative<SetupCenterDecodingError>(decoded);
}
// Copies the error out so that it can be returned under another value type, as when a bad kind
// becomes the failure of a whole route. Call it only after failed has returned true.
template <typename T> SetupCenterDecodingError errorOf(const SetupCenterDecoded<T>& decoded)
{
    return std::get<SetupCenterDecodingError>(decoded);
}

// The values decodeRawString may return for a requirement. A new requirement has to be added here
// as well as to toRawValue, and the array size raised with it.
constexpr std::array<SetupCenterRequirement, 3> allRequirements = {
    SetupCenterRequirement::required, SetupCenterRequirement::optional,
    SetupCenterRequirement::disclosure};
constexpr std::array<SetupCenterCloudRoute::Kind, 3> allRouteKinds = {
    SetupCenterCloudRoute::Kind::dictation, SetupCenterCloudRoute::Kind::meeting,
    SetupCenterCloudRoute::Kind::notes};

// Treats a missing key and an explicit null alike, for optional fields only. A required field
// checks for the key alone, so a null there is reported as a type mismatch and not as a missing
// key.
bool isAbsent(const QJsonObject& object, const QString& key)
{
    return !object.contains(key) || object.value(key).isNull();
}

// Returns the error, or nullopt on success, so a caller's if statement runs on failure. The output
// is written only after both checks have passed.
std::optional<SetupCenterDecodingError> readString(const QJsonObject& object, const QString& key,
                                                   QString& out)
{
    if (!object.contains(key))
        return keyNotFound(key);
    if (!object.value(key).isString())
        return typeMismatch(QStringLiteral("Expected to decode a string for key \"%1\".").arg(key));
    out = object.value(key).toString();
    return std::nullopt;
}

// An absent field is a success that leaves the output as it was, so the caller passes an optional
// that is still empty. Reading into a local string first keeps a failed read from changing the
// output.
std::optional<SetupCenterDecodingError>
readOptionalString(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    if (isAbsent(object, key))
        return std::nullopt;
    QString text;
    if (auto error = readString(object, key, text))
        return error;
    out = text;
    return std::nullopt;
}

std::optional<SetupCenterDecodingError> readInt(const QJsonObject& object, const QString& key,
                                                int& out)
{
    if (!object.contains(key))
        return keyNotFound(key);
    const QJsonValue value = object.value(key);
    // A JSON number may have a fraction or exceed an int, and toInt then returns 0. Comparing it
    // with the double catches this: 2.5 is compared with 0 and refused, while 3 equals 3 and a
    // real 0 equals 0. The sign is not checked, so -1 is accepted.
    if (!value.isDouble() || value.toDouble() != static_cast<double>(value.toInt()))
        return typeMismatch(
            QStringLiteral("Expected to decode an integer for key \"%1\".").arg(key));
    out = value.toInt();
    return std::nullopt;
}

} // namespace

QJsonObject toJson(SetupCenterStepStatus status)
{
    return caseObject(caseName(status));
}

QJsonObject toJson(SetupCenterAction action)
{
    return caseObject(caseName(action));
}

// All three keys are written even when a name is empty, because the decoder treats each of them as
// required.
QJsonObject toJson(const SetupCenterCloudRoute& route)
{
    return {{QStringLiteral("kind"), toRawValue(route.kind)},
            {QStringLiteral("providerName"), route.providerName},
            {QStringLiteral("modelName"), route.modelName}};
}

QJsonObject toJson(const SetupCenterStepPresentation& step)
{
    QJsonObject object{
        {QStringLiteral("id"), toRawValue(step.id)},
        {QStringLiteral("title"), step.title},
        {QStringLiteral("statusLabel"), step.statusLabel},
        {QStringLiteral("status"), toJson(step.status)},
        {QStringLiteral("requirement"), toRawValue(step.requirement)},
        {QStringLiteral("shortDetail"), step.shortDetail},
        {QStringLiteral("rationale"), step.rationale},
        {QStringLiteral("privacyNote"), step.privacyNote},
        {QStringLiteral("skippedOrBlockedBehavior"), step.skippedOrBlockedBehavior},
        {QStringLiteral("testOrRecoveryInstruction"), step.testOrRecoveryInstruction},
        {QStringLiteral("accessibilityLabel"), step.accessibilityLabel},
    };
    // An optional field that is not set is left out, not written as null; the decoder takes either
    // as absent. Title and action are tested separately, so a step with only one of them keeps
    // just that one.
    if (step.primaryActionTitle)
        object.insert(QStringLiteral("primaryActionTitle"), *step.primaryActionTitle);
    if (step.primaryAction)
        object.insert(QStringLiteral("primaryAction"), toJson(*step.primaryAction));
    if (step.secondaryActionTitle)
        object.insert(QStringLiteral("secondaryActionTitle"), *step.secondaryActionTitle);
    if (step.secondaryAction)
        object.insert(QStringLiteral("secondaryAction"), toJson(*step.secondaryAction));
    return object;
}

// Counts, title and summary are written as stored and not worked out again from the steps. The
// decoder takes them as given too, so a round trip returns the same numbers.
QJsonObject toJson(const SetupCenterPresentation& presentation)
{
    QJsonArray steps;
    for (const SetupCenterStepPresentation& step : presentation.steps)
        steps.append(toJson(step));
    return {{QStringLiteral("title"), presentation.title},
            {QStringLiteral("summary"), presentation.summary},
            {QStringLiteral("readyCount"), presentation.readyCount},
            {QStringLiteral("blockedCount"), presentation.blockedCount},
            {QStringLiteral("warningCount"), presentation.warningCount},
            {QStringLiteral("skippedCount"), presentation.skippedCount},
            {QStringLiteral("steps"), steps}};
}

// The array's element type selects the enum, and with it the caseName overload that is used for
// matching.
SetupCenterDecoded<SetupCenterStepStatus> decodeSetupCenterStepStatus(const QJsonValue& json)
{
    return decodeCaseObject(json, allSetupCenterStepStatuses);
}

SetupCenterDecoded<SetupCenterAction> decodeSetupCenterAction(const QJsonValue& json)
{
    return decodeCaseObject(json, allSetupCenterActions);
}

// Checks kind, then provider, then model, and stops at the first problem, so an object with
// several faults reports one. The partly filled route is dropped on failure.
SetupCenterDecoded<SetupCenterCloudRoute> decodeSetupCenterCloudRoute(const QJsonObject& json)
{
    SetupCenterCloudRoute route;
    // Without this test a missing kind would reach decodeRawString as an undefined value and be
    // reported as a wrong type instead of a missing key.
    if (!json.contains(QStringLiteral("kind")))
        return keyNotFound(QStringLiteral("kind"));
    const auto kind = decodeRawString(json.value(QStringLiteral("kind")), allRouteKinds);
    if (failed(kind))
        return errorOf(kind);
    route.kind = std::get<SetupCenterCloudRoute::Kind>(kind);
    if (auto error = readString(json, QStringLiteral("providerName"), route.providerName))
        return *error;
    if (auto error = readString(json, QStringLiteral("modelName"), route.modelName))
        return *error;
    return route;
}

// Reads the three enum fields first, then the required strings, then the optional fields, and
// returns the first error in that order. The accessibility label is read as stored, not rebuilt
// from the other texts as makeStep does. Nothing checks that an action has a title or a title an
// action.
SetupCenterDecoded<SetupCenterStepPresentation> decodeSetupCenterStep(const QJsonObject& json)
{
    SetupCenterStepPresentation step;
    if (!json.contains(QStringLiteral("id")))
        return keyNotFound(QStringLiteral("id"));
    const auto id = decodeRawString(json.value(QStringLiteral("id")), allSetupCenterStepIDs);
    if (failed(id))
        return errorOf(id);
    step.id = std::get<SetupCenterStepID>(id);
    if (!json.contains(QStringLiteral("status")))
        return keyNotFound(QStringLiteral("status"));
    const auto status = decodeSetupCenterStepStatus(json.value(QStringLiteral("status")));
    if (failed(status))
        return errorOf(status);
    step.status = std::get<SetupCenterStepStatus>(status);
    if (!json.contains(QStringLiteral("requirement")))
        return keyNotFound(QStringLiteral("requirement"));
    const auto requirement =
        decodeRawString(json.value(QStringLiteral("requirement")), allRequirements);
    if (failed(requirement))
        return errorOf(requirement);
    step.requirement = std::get<SetupCenterRequirement>(requirement);
    // Pairs each key with the address of the field it fills, so one loop handles the required
    // strings. The addresses point into the local step, which outlives the loop. The table order
    // decides which missing key is reported first.
    const std::pair<const char*, QString*> texts[] = {
        {"title", &step.title},
        {"statusLabel", &step.statusLabel},
        {"shortDetail", &step.shortDetail},
        {"rationale", &step.rationale},
        {"privacyNote", &step.privacyNote},
        {"skippedOrBlockedBehavior", &step.skippedOrBlockedBehavior},
        {"testOrRecoveryInstruction", &step.testOrRecoveryInstruction},
        {"accessibilityLabel", &step.accessibilityLabel},
    };
    for (const auto& [key, out] : texts)
        if (auto error = readString(json, QLatin1String(key), *out))
            return *error;
    if (auto error =
            readOptionalString(json, QStringLiteral("primaryActionTitle"), step.primaryActionTitle))
        return *error;
    if (auto error = readOptionalString(json, QStringLiteral("secondaryActionTitle"),
                                        step.secondaryActionTitle))
        return *error;
    // Both actions go through the same steps; writing through the pointer fills the matching
    // optional in step.
    for (const auto& [key, out] :
         {std::pair{QStringLiteral("primaryAction"), &step.primaryAction},
          std::pair{QStringLiteral("secondaryAction"), &step.secondaryAction}}) {
        // Has to come before decoding: a null would otherwise fail there for not being an object,
        // instead of leaving the action unset.
        if (isAbsent(json, key))
            continue;
        const auto decoded = decodeSetupCenterAction(json.value(key));
        if (failed(decoded))
            return errorOf(decoded);
        *out = std::get<SetupCenterAction>(decoded);
    }
    return step;
}

SetupCenterDecoded<SetupCenterPresentation> decodeSetupCenterPresentation(const QJsonObject& json)
{
    SetupCenterPresentation presentation;
    if (auto error = readString(json, QStringLiteral("title"), presentation.title))
        return *error;
    if (auto error = readString(json, QStringLiteral("summary"), presentation.summary))
        return *error;
    // Same table scheme as in the step decoder, here for the integers. No count is compared with
    // the number of steps read further down.
    const std::pair<const char*, int*> counts[] = {
        {"readyCount", &presentation.readyCount},
        {"blockedCount", &presentation.blockedCount},
        {"warningCount", &presentation.warningCount},
        {"skippedCount", &presentation.skippedCount},
    };
    for (const auto& [key, out] : counts)
        if (auto error = readInt(json, QLatin1String(key), *out))
            return *error;
    if (!json.contains(QStringLiteral("steps")))
        return keyNotFound(QStringLiteral("steps"));
    // toArray returns an empty array for any other type, so without this test "steps": "x" would
    // decode as a presentation with no steps. A real empty array is accepted.
    if (!json.value(QStringLiteral("steps")).isArray())
        return typeMismatch(QStringLiteral("Expected to decode an array for key \"steps\"."));
    // Array order is kept, and one bad step fails the whole presentation; the steps already read
    // are dropped with it.
    for (const QJsonValue& value : json.value(QStringLiteral("steps")).toArray()) {
        // toObject turns a non-object into an empty object, so a number in the list would
        // otherwise be reported as a step without an id.
        if (!value.isObject())
            return typeMismatch(QStringLiteral("Expected to decode a keyed container."));
        const auto step = decodeSetupCenterStep(value.toObject());
        if (failed(step))
            return errorOf(step);
        presentation.steps.push_back(std::get<SetupCenterStepPresentation>(step));
    }
    return presentation;
}

} // namespace rezuror
