// General preference setters: dictation language, the taskbar policy, the silence
// limits and the analytics consent.
#include "dictation/DictationMenuController.h"

#include "app/TaskbarPresentationPolicyStoring.h"
#include "app/PreferenceStoring.h"
#include "meetings/SessionSilencePromptSettingsStoring.h"
#include "meetings/SilenceAutoStopSettingsStoring.h"
#include "meetings/UserDefaultsSessionSilencePromptSettingsStore.h"
#include "meetings/UserDefaultsSilenceAutoStopSettingsStore.h"
#include "storage/AnalyticsConsentSettingsStoring.h"
#include "transcription/RecordingModeSettingsStoring.h"

#include <algorithm>

namespace rezuror {

namespace {

int clampedAutoStopSeconds(int seconds)
{
    // Zero is the lowest value kept, so -5 becomes 0, and anything above the maximum becomes the
    // maximum.
    return std::clamp(seconds, 0, UserDefaultsSilenceAutoStopSettingsStore::maximumSeconds);
}

} // namespace

// Fills the controller's fields directly and emits no signal, unlike the setters below. It does
// not touch the silence auto-stop limits.
void DictationGeneralPreferencesRuntime::loadGeneralPreferences()
{
    controller_.dictationLanguage_ =
        controller_.dependencies_.dictationLanguageSettingsStore->loadDictationLanguage();
    controller_.taskbarPresentationPolicy_ =
        controller_.dependencies_.taskbarPresentationPolicyStore->loadTaskbarPresentationPolicy();
    // Clamped on reading as well as in the setter, so a stored value outside the range does not
    // reach the field.
    controller_.sessionSilencePromptSeconds_ =
        UserDefaultsSessionSilencePromptSettingsStore::clampedSeconds(
            controller_.dependencies_.sessionSilencePromptSettingsStore
                ->loadSessionSilencePromptSettings()
                .sessionSilencePromptSeconds);
    controller_.isAnalyticsEnabled_ =
        controller_.dependencies_.analyticsConsentSettingsStore->loadAnalyticsEnabled();
}

DictationRecordingMode DictationMenuController::dictationRecordingMode() const
{
    // Session mode is not handed out as a dictation mode: the saved mode answers in its place, and
    // if that is session too, toggle does.
    if (recordingMode_ != DictationRecordingMode::session)
        return recordingMode_;
    const DictationRecordingMode saved =
        dependencies_.recordingModeSettingsStore->loadRecordingMode();
    return saved == DictationRecordingMode::session ? DictationRecordingMode::toggle : saved;
}

void DictationMenuController::setDictationLanguage(DictationLanguage language)
{
    if (language == dictationLanguage_)
        return;
    // The field and the store are both updated before the signal, so a slot that reads either one
    // sees the new language.
    dictationLanguage_ = language;
    dependencies_.dictationLanguageSettingsStore->saveDictationLanguage(language);
    emit settingsChanged();
}

void DictationMenuController::setTaskbarEntryVisible(bool visible)
{
    const TaskbarPresentationPolicy policy =
        visible ? TaskbarPresentationPolicy::visible : TaskbarPresentationPolicy::hidden;
    if (policy == taskbarPresentationPolicy_)
        return;
    // A refusal changes nothing, so the switch in the view springs back.
    const auto& apply = dependencies_.taskbarPresentationPolicyApplicator;
    if (!apply || !apply(policy))
        return;
    // Published and stored only after the policy was applied, so the saved value does not run
    // ahead of what the taskbar shows.
    taskbarPresentationPolicy_ = policy;
    dependencies_.taskbarPresentationPolicyStore->saveTaskbarPresentationPolicy(policy);
    emit settingsChanged();
}

void DictationGeneralPreferencesRuntime::persistSilenceAutoStopSettings()
{
    // The store takes both limits as one record, dictation first, so changing one writes the other
    // again from its field. Both are clamped here because the one not being set may not have come
    // through the setter.
    controller_.dependencies_.silenceAutoStopSettingsStore->saveSilenceAutoStopSettings(
        {clampedAutoStopSeconds(controller_.dictationSilenceAutoStopSeconds_),
         clampedAutoStopSeconds(controller_.notesSilenceAutoStopSeconds_)});
}

// The reference has to be one of the controller's two limit fields: saving reads those fields and
// not the argument, so a value put anywhere else would not be stored.
void DictationGeneralPreferencesRuntime::setSilenceAutoStopSeconds(int& published, int seconds)
{
    const int clamped = clampedAutoStopSeconds(seconds);
    // Compared after clamping: with the field already at the maximum, a larger request neither
    // saves nor signals.
    if (clamped == published)
        return;
    published = clamped;
    persistSilenceAutoStopSettings();
    emit controller_.settingsChanged();
}

void DictationMenuController::setDictationSilenceAutoStopSeconds(int seconds)
{
    generalPreferences_.setSilenceAutoStopSeconds(dictationSilenceAutoStopSeconds_, seconds);
}

void DictationMenuController::setNotesSilenceAutoStopSeconds(int seconds)
{
    generalPreferences_.setSilenceAutoStopSeconds(notesSilenceAutoStopSeconds_, seconds);
}

void DictationMenuController::setSessionSilencePromptSeconds(int seconds)
{
    const int clamped = UserDefaultsSessionSilencePromptSettingsStore::clampedSeconds(seconds);
    // The clamped value is compared, so an out-of-range request that lands on the current value is
    // no change.
    if (clamped == sessionSilencePromptSeconds_)
        return;
    sessionSilencePromptSeconds_ = clamped;
    dependencies_.sessionSilencePromptSettingsStore->saveSessionSilencePromptSettings({clamped});
    emit settingsChanged();
}

void DictationMenuController::setAnalyticsEnabled(bool enabled)
{
    // The helper gets the current value, the tracker and the store together; views are told only
    // when it returns true.
    if (changeAnalyticsConsent(enabled, isAnalyticsEnabled_, *dependencies_.analyticsTracker,
                               *dependencies_.analyticsConsentSettingsStore))
        emit settingsChanged();
}

} // namespace rezuror
