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
    return std::clamp(seconds, 0, UserDefaultsSilenceAutoStopSettingsStore::maximumSeconds);
}

} // namespace

void DictationMenuController::loadGeneralPreferences()
{
    dictationLanguage_ = dependencies_.dictationLanguageSettingsStore->loadDictationLanguage();
    taskbarPresentationPolicy_ =
        dependencies_.taskbarPresentationPolicyStore->loadTaskbarPresentationPolicy();
    sessionSilencePromptSeconds_ = UserDefaultsSessionSilencePromptSettingsStore::clampedSeconds(
        dependencies_.sessionSilencePromptSettingsStore->loadSessionSilencePromptSettings()
            .sessionSilencePromptSeconds);
    isAnalyticsEnabled_ = dependencies_.analyticsConsentSettingsStore->loadAnalyticsEnabled();
}

DictationRecordingMode DictationMenuController::dictationRecordingMode() const
{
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
    taskbarPresentationPolicy_ = policy;
    dependencies_.taskbarPresentationPolicyStore->saveTaskbarPresentationPolicy(policy);
    emit settingsChanged();
}

void DictationMenuController::persistSilenceAutoStopSettings()
{
    dependencies_.silenceAutoStopSettingsStore->saveSilenceAutoStopSettings(
        {clampedAutoStopSeconds(dictationSilenceAutoStopSeconds_),
         clampedAutoStopSeconds(notesSilenceAutoStopSeconds_)});
}

void DictationMenuController::setSilenceAutoStopSeconds(int& published, int seconds)
{
    const int clamped = clampedAutoStopSeconds(seconds);
    if (clamped == published)
        return;
    published = clamped;
    persistSilenceAutoStopSettings();
    emit settingsChanged();
}

void DictationMenuController::setDictationSilenceAutoStopSeconds(int seconds)
{
    setSilenceAutoStopSeconds(dictationSilenceAutoStopSeconds_, seconds);
}

void DictationMenuController::setNotesSilenceAutoStopSeconds(int seconds)
{
    setSilenceAutoStopSeconds(notesSilenceAutoStopSeconds_, seconds);
}

void DictationMenuController::setSessionSilencePromptSeconds(int seconds)
{
    const int clamped = UserDefaultsSessionSilencePromptSettingsStore::clampedSeconds(seconds);
    if (clamped == sessionSilencePromptSeconds_)
        return;
    sessionSilencePromptSeconds_ = clamped;
    dependencies_.sessionSilencePromptSettingsStore->saveSessionSilencePromptSettings({clamped});
    emit settingsChanged();
}

void DictationMenuController::setAnalyticsEnabled(bool enabled)
{
    if (changeAnalyticsConsent(enabled, isAnalyticsEnabled_, *dependencies_.analyticsTracker,
                               *dependencies_.analyticsConsentSettingsStore))
        emit settingsChanged();
}

} // namespace rezuror
