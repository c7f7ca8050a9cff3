/*
 * Describes a preset's way from preview to result as plain values. A preview holds the ordered
 * commands, and each command carries the change shown for it. An apply result pairs commands with
 * outcomes, next to a final snapshot and one overall status, and presetResultText turns that into
 * a sentence. The types copy what they hold and compare field by field, so a result does not
 * depend on the preview it came from.
 */
#pragma once

#include "onboarding/OnboardingPreset.h"
#include "onboarding/OnboardingPresetGate.h"
#include "onboarding/OnboardingPresetSettingsSnapshot.h"

#include <QString>
#include <optional>
#include <vector>

namespace rezuror {

// What a write sets off; shown with each preview row.
enum class OnboardingPresetCommandEffect {
    preferenceOnly,
    controllerEffectful,
    permissionPrompt,
    apiKeySetupRequired,
    systemPromptPossible,
    guidanceOnly,
    analyticsEffectful,
    privacyOrderingCritical,
};
QString toRawValue(OnboardingPresetCommandEffect effect);

// The result of applying one command.
struct OnboardingPresetCommandOutcome {
    // The kind tells which of the fields below have a meaning. They all exist for every kind, and
    // equality compares them all, so text left in an unused field makes two outcomes differ.
    enum class Kind {
        blocked,                 // carries `reason`
        requiresPermission,      // carries `gate`
        requiresAPIKey,          // carries `gate`
        willTriggerSystemPrompt, // carries `gate`
        suppressed,              // carries `reason`
        resolved,                // carries `resolvedTo` and `reason`
        changed,
        unchanged,
        guidanceOnly,
    };
    // An outcome nobody has filled in reads as unchanged, so it does not claim a write.
    Kind kind = Kind::unchanged;
    QString reason;
    QString resolvedTo;
    OnboardingPresetGate gate;

    static OnboardingPresetCommandOutcome blocked(const QString& reason)
    {
        // Filled by position: kind, reason, resolvedTo, gate. Reordering the fields would silently
        // swap the two strings.
        return {Kind::blocked, reason, {}, {}};
    }
    static OnboardingPresetCommandOutcome requiresAPIKey(const OnboardingPresetGate& gate)
    {
        return {Kind::requiresAPIKey, {}, {}, gate};
    }
    static OnboardingPresetCommandOutcome willTriggerSystemPrompt(const OnboardingPresetGate& gate)
    {
        return {Kind::willTriggerSystemPrompt, {}, {}, gate};
    }
    // Meant for the kinds that carry nothing. Given Kind::blocked, it would leave the reason
    // empty, and presetResultText would print empty brackets after the label.
    static OnboardingPresetCommandOutcome of(Kind kind) { return {kind, {}, {}, {}}; }

    friend bool operator==(const OnboardingPresetCommandOutcome&,
                           const OnboardingPresetCommandOutcome&) = default;
};

// One preview row.
struct OnboardingPresetSettingChange {
    OnboardingPresetSettingID settingID = OnboardingPresetSettingID::recordingMode;
    // presetResultText prints this and also uses it to drop repeats, so two settings with the same
    // label would appear as one within a group.
    QString label; // the setting's label (displayLabel)
    QString currentDescription;
    QString proposedDescription;
    QString reason;
    QString dataFlowCopy;
    OnboardingPresetCommandEffect effect = OnboardingPresetCommandEffect::preferenceOnly;
    OnboardingPresetGate gate;
    // The command that holds this change has its own settingID, gate, willWrite and isDerived.
    // Nothing here keeps the pairs equal, so code that builds a command must set both.
    bool willWrite = false;
    bool isUnchanged = false;
    bool isDerived = false;

    friend bool operator==(const OnboardingPresetSettingChange&,
                           const OnboardingPresetSettingChange&) = default;
};

// One ordered write (or guidance row) of a preview.
struct OnboardingPresetApplicationCommand {
    // Also the first part of id(), so the numbers must differ within a preview for its ids to be
    // unique whatever the settings.
    int order = 1; // 1-based
    OnboardingPresetSettingID settingID = OnboardingPresetSettingID::recordingMode;
    OnboardingPresetValue proposedValue;
    OnboardingPresetSettingChange change;
    bool requiresConfirmation = false;
    OnboardingPresetGate gate;
    bool willWrite = false;
    bool isDerived = false;
    // Holds a setting id, not the text that id() returns; empty when no source is named.
    std::optional<OnboardingPresetSettingID> sourceCommandID;

    // The order, "-", the setting id's raw value.
    QString id() const;

    friend bool operator==(const OnboardingPresetApplicationCommand&,
                           const OnboardingPresetApplicationCommand&) = default;
};

// Keeps a full copy of the command, so the label and the proposed value can still be read with the
// outcome.
struct OnboardingPresetCommandResult {
    OnboardingPresetApplicationCommand command;
    OnboardingPresetCommandOutcome outcome;

    // The same text as the command's own id, so a result can be matched to its preview row.
    QString id() const { return command.id(); }

    friend bool operator==(const OnboardingPresetCommandResult&,
                           const OnboardingPresetCommandResult&) = default;
};

struct OnboardingPresetPreview {
    OnboardingPresetID presetID = OnboardingPresetID::shortDictation;
    QString snapshotVersion;
    // A separate list from visiblePreviewItems, although each command has a change of its own;
    // nothing here keeps the two in step.
    std::vector<OnboardingPresetApplicationCommand> orderedCommands;
    std::vector<OnboardingPresetSettingChange> visiblePreviewItems;
    std::vector<OnboardingPresetSettingID> untouchedSettingIDs;
    QStringList warnings;
    std::vector<OnboardingPresetGate> blockingRequirements;

    friend bool operator==(const OnboardingPresetPreview&,
                           const OnboardingPresetPreview&) = default;
};

// presetResultText gives reasons only for partiallyApplied and blocked; the other two have fixed
// sentences.
enum class OnboardingPresetApplyStatus { applied, partiallyApplied, blocked, stalePreview };
QString toRawValue(OnboardingPresetApplyStatus status);

struct OnboardingPresetApplyResult {
    OnboardingPresetID presetID = OnboardingPresetID::shortDictation;
    // The order matters to presetResultText, which lists the reasons as it first meets them here.
    std::vector<OnboardingPresetCommandResult> commandResults;
    OnboardingPresetSettingsSnapshot finalSnapshot;
    // Starts as applied, so a result whose status is never set reads as a full success, whatever
    // its command results say.
    OnboardingPresetApplyStatus aggregateStatus = OnboardingPresetApplyStatus::applied;

    friend bool operator==(const OnboardingPresetApplyResult&,
                           const OnboardingPresetApplyResult&) = default;
};

// What an apply did, as the Home panel says it: "Preset applied.", or which settings were
// left as they were and why.
QString presetResultText(const OnboardingPresetApplyResult& result);

} // namespace rezuror
