/*
 * Defines the records that carry the setup centre from app state to display and JSON. A
 * SetupCenterPresentationInput goes into the builder's `build`, which returns a
 * SetupCenterPresentation holding the step records and their counts. The records are plain values
 * that compare field by field, and enum cases stand for actions, so no callback is stored in a
 * step. The `toJson` overloads and the `decode` functions convert the same records both ways, with
 * decoding failures returned as values inside a variant.
 */
#pragma once

#include "audio/MicrophonePermissionStatus.h"
#include "delivery/AccessibilityDependentSettings.h"
#include "delivery/AccessibilityPermissionStatus.h"
#include "meetings/MeetingNotificationPermissionStatus.h"
#include "meetings/ScreenRecordingPermissionStatus.h"

#include <QJsonObject>
#include <QString>
#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace rezuror {

// The steps of the setup centre, in the order they are shown everywhere.
enum class SetupCenterStepID {
    microphone,
    localModel,
    accessibility,
    screenRecording,
    notifications,
    cloudDisclosure,
    analytics,
};
// Kept in line with the enum by hand: the compiler does not notice a case missing here. Raising
// the size to 8 without an eighth entry still compiles, and the spare slot is zero-initialised,
// which makes it a second `microphone`.
inline constexpr std::array<SetupCenterStepID, 7> allSetupCenterStepIDs = {
    SetupCenterStepID::microphone,    SetupCenterStepID::localModel,
    SetupCenterStepID::accessibility, SetupCenterStepID::screenRecording,
    SetupCenterStepID::notifications, SetupCenterStepID::cloudDisclosure,
    SetupCenterStepID::analytics};
QString toRawValue(SetupCenterStepID id);

enum class SetupCenterStepStatus { ready, warning, blocked, active, skipped, disabled };
// The same rule holds here; a spare slot in this array would read as `ready`.
inline constexpr std::array<SetupCenterStepStatus, 6> allSetupCenterStepStatuses = {
    SetupCenterStepStatus::ready,  SetupCenterStepStatus::warning, SetupCenterStepStatus::blocked,
    SetupCenterStepStatus::active, SetupCenterStepStatus::skipped, SetupCenterStepStatus::disabled};
QString caseName(SetupCenterStepStatus status);

enum class SetupCenterRequirement { required, optional, disclosure };
QString toRawValue(SetupCenterRequirement requirement);

enum class SetupCenterAction {
    requestMicrophonePermission,
    openMicrophonePrivacySettings,
    openModelSettings,
    requestAccessibilityPermission,
    requestScreenRecordingPermission,
    openScreenRecordingPrivacySettings,
    requestNotificationPermission,
    openNotificationSettings,
    toggleAnalytics,
};
// Lists the cases in declaration order; a spare slot would read as `requestMicrophonePermission`,
// the case with value 0.
inline constexpr std::array<SetupCenterAction, 9> allSetupCenterActions = {
    SetupCenterAction::requestMicrophonePermission,
    SetupCenterAction::openMicrophonePrivacySettings,
    SetupCenterAction::openModelSettings,
    SetupCenterAction::requestAccessibilityPermission,
    SetupCenterAction::requestScreenRecordingPermission,
    SetupCenterAction::openScreenRecordingPrivacySettings,
    SetupCenterAction::requestNotificationPermission,
    SetupCenterAction::openNotificationSettings,
    SetupCenterAction::toggleAnalytics};
QString caseName(SetupCenterAction action);

// One route that sends captured audio to a cloud speech-to-text provider.
struct SetupCenterCloudRoute {
    enum class Kind { dictation, meeting, notes };
    Kind kind = Kind::dictation;
    QString providerName;
    QString modelName;

    // Compares all three fields, so two routes with the same provider and model but different
    // kinds are unequal.
    friend bool operator==(const SetupCenterCloudRoute&, const SetupCenterCloudRoute&) = default;
};
QString toRawValue(SetupCenterCloudRoute::Kind kind);

// Everything the builder reads; the controller assembles it afresh for every build.
struct SetupCenterPresentationInput {
    // The defaults of the permission fields claim nothing as granted, so a field the caller
    // forgets to fill cannot make a permission look given.
    MicrophonePermissionStatus microphonePermissionStatus =
        MicrophonePermissionStatus::notDetermined;
    // Absent and present-but-empty are different states: code that only tests the optional treats
    // an empty message as a warning.
    std::optional<QString> microphoneInputWarningMessage;
    bool modelRequiresDownload = false;
    std::optional<QString> activeLocalModelName;
    QString dictationModelDisplayName;
    AccessibilityPermissionStatus accessibilityPermissionStatus =
        AccessibilityPermissionStatus::notTrusted;
    AccessibilityDependentSettings intendedAccessibilitySettings;
    ScreenRecordingPermissionStatus screenRecordingPermissionStatus =
        ScreenRecordingPermissionStatus::notDetermined;
    MeetingNotificationPermissionStatus meetingNotificationPermissionStatus =
        MeetingNotificationPermissionStatus::unavailable;
    // May be empty, and the type does not remove duplicates: one provider can appear in several
    // routes.
    std::vector<SetupCenterCloudRoute> cloudSTTRoutes;
    // Starts as false, so consent counts as not given until the code that fills the input says
    // otherwise.
    bool analyticsConsentEnabled = false;
};

// A default-constructed step is a `ready`, `required` microphone step with empty texts, so code
// that makes one has to set the id, status and requirement itself.
struct SetupCenterStepPresentation {
    SetupCenterStepID id = SetupCenterStepID::microphone;
    QString title;
    QString statusLabel;
    SetupCenterStepStatus status = SetupCenterStepStatus::ready;
    SetupCenterRequirement requirement = SetupCenterRequirement::required;
    QString shortDetail;
    QString rationale;
    QString privacyNote;
    QString skippedOrBlockedBehavior;
    QString testOrRecoveryInstruction;
    // Title and action are separate optionals, and the type allows one without the other, so a
    // reader has to test each before using it. The same goes for the secondary pair.
    std::optional<QString> primaryActionTitle;
    std::optional<SetupCenterAction> primaryAction;
    std::optional<QString> secondaryActionTitle;
    std::optional<SetupCenterAction> secondaryAction;
    QString accessibilityLabel;

    friend bool operator==(const SetupCenterStepPresentation&,
                           const SetupCenterStepPresentation&) = default;
};

struct SetupCenterPresentation {
    QString title;
    QString summary;
    // The four counters cover all six statuses. When each step is counted once they add up to the
    // number of steps: ready, active, warning and disabled give 1 ready, 0 blocked, 2 warning and
    // 1 skipped.
    int readyCount = 0;
    int blockedCount = 0;
    int warningCount = 0; // `warning` and `active` steps
    int skippedCount = 0; // `skipped` and `disabled` steps
    std::vector<SetupCenterStepPresentation> steps;

    // Includes the order of `steps`, since vectors compare element by element: the same steps in
    // another order make an unequal presentation.
    friend bool operator==(const SetupCenterPresentation&,
                           const SetupCenterPresentation&) = default;
};

// Builds the setup centre from one input; pure, any thread.
class SetupCenterPresentationBuilder {
public:
    // Returns a value that owns its strings and steps, so the input may be changed or destroyed
    // afterwards.
    static SetupCenterPresentation build(const SetupCenterPresentationInput& input);

private:
    // One function per SetupCenterStepID, declared in the enum's order. Each receives the whole
    // input, so a step can depend on more than one field. A new step needs an enum case, an entry
    // and a larger size in `allSetupCenterStepIDs`, and a function here.
    static SetupCenterStepPresentation microphoneStep(const SetupCenterPresentationInput& input);
    static SetupCenterStepPresentation localModelStep(const SetupCenterPresentationInput& input);
    static SetupCenterStepPresentation accessibilityStep(const SetupCenterPresentationInput& input);
    static SetupCenterStepPresentation
    screenRecordingStep(const SetupCenterPresentationInput& input);
    static SetupCenterStepPresentation notificationsStep(const SetupCenterPresentationInput& input);
    static SetupCenterStepPresentation
    cloudDisclosureStep(const SetupCenterPresentationInput& input);
    static SetupCenterStepPresentation analyticsStep(const SetupCenterPresentationInput& input);
};

// The JSON form of the records: keys are the field names, empty optionals are left out,
// the status and the action are one-key objects such as {"ready":{}}.
struct SetupCenterDecodingError {
    enum class Kind { typeMismatch, dataCorrupted, keyNotFound };
    Kind kind = Kind::typeMismatch;
    QString description;
};
// Holds either the decoded value or the error, so callers check which one is there before
// `std::get`, which throws `std::bad_variant_access` for the wrong alternative.
template <typename T> using SetupCenterDecoded = std::variant<T, SetupCenterDecodingError>;

QJsonObject toJson(const SetupCenterPresentation& presentation);
QJsonObject toJson(const SetupCenterStepPresentation& step);
QJsonObject toJson(const SetupCenterCloudRoute& route);
QJsonObject toJson(SetupCenterStepStatus status);
QJsonObject toJson(SetupCenterAction action);
SetupCenterDecoded<SetupCenterPresentation> decodeSetupCenterPresentation(const QJsonObject& json);
// A step without a secondary action is written without that key, so for a round trip to give an
// equal step, the missing key has to come back as an empty optional and not as `keyNotFound`.
SetupCenterDecoded<SetupCenterStepPresentation> decodeSetupCenterStep(const QJsonObject& json);
SetupCenterDecoded<SetupCenterCloudRoute> decodeSetupCenterCloudRoute(const QJsonObject& json);
// Takes a QJsonValue, not an object, so a string or number found in the status's place can be
// passed in as it is.
SetupCenterDecoded<SetupCenterStepStatus> decodeSetupCenterStepStatus(const QJsonValue& json);
SetupCenterDecoded<SetupCenterAction> decodeSetupCenterAction(const QJsonValue& json);

} // namespace rezuror
