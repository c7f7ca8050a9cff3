/*
 * Three small stores that keep dictation preferences in the user defaults. Each load turns a
 * missing value into a default, so callers need not handle absence, and each save writes the value
 * under the key that the load reads. The stores hold no copy of the settings; the defaults object
 * they refer to is the only state.
 */
#include "app/UserDefaultsPreferenceStores.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

// These interface destructors are defined once, here, so any other implementation of the
// interfaces also depends on this source.
DictationLanguageSettingsStoring::~DictationLanguageSettingsStoring() = default;
AudioArtifactRetentionSettingsStoring::~AudioArtifactRetentionSettingsStoring() = default;
DebugArtifactRetentionSettingsStoring::~DebugArtifactRetentionSettingsStoring() = default;

const QString UserDefaultsDictationLanguageSettingsStore::key =
    QStringLiteral("dictation.language");
// The two recordings have separate keys, so a choice stored for one leaves the other at its
// default. Renaming a key would make choices already stored look unset.
const QString UserDefaultsAudioArtifactRetentionSettingsStore::dictationKey =
    QStringLiteral("dictation.audio.retention.dictation.enabled");
const QString UserDefaultsAudioArtifactRetentionSettingsStore::meetingKey =
    QStringLiteral("dictation.audio.retention.meeting.enabled");
const QString UserDefaultsDebugArtifactRetentionSettingsStore::key =
    QStringLiteral("dictation.debug.retention.enabled");

UserDefaultsDictationLanguageSettingsStore::UserDefaultsDictationLanguageSettingsStore(
    platform::UserDefaults& defaults)
    : defaults_(defaults)
{
}

DictationLanguage UserDefaultsDictationLanguageSettingsStore::loadDictationLanguage() const
{
    const auto stored = defaults_.stringValue(key);
    if (!stored) {
        return DictationLanguage::automatic;
    }
    // A string that names no known language, such as one written by a program with a different
    // list, is read as automatic; the stored text itself stays untouched.
    return dictationLanguageFromRawValue(*stored).value_or(DictationLanguage::automatic);
}

void UserDefaultsDictationLanguageSettingsStore::saveDictationLanguage(DictationLanguage language)
{
    defaults_.setString(key, toRawValue(language));
}

UserDefaultsAudioArtifactRetentionSettingsStore::UserDefaultsAudioArtifactRetentionSettingsStore(
    platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

AudioArtifactRetentionSettings
UserDefaultsAudioArtifactRetentionSettingsStore::loadAudioArtifactRetentionSettings() const
{
    // A default-constructed settings object supplies the fallbacks, so the defaults are changed in
    // that type and not here. With only the meeting key stored as false, the result is the type's
    // default for dictation and false for meetings.
    const AudioArtifactRetentionSettings defaults;
    return AudioArtifactRetentionSettings{
        userDefaults_.boolValue(dictationKey).value_or(defaults.saveDictationAudio),
        userDefaults_.boolValue(meetingKey).value_or(defaults.saveMeetingAudio),
    };
}

void UserDefaultsAudioArtifactRetentionSettingsStore::saveAudioArtifactRetentionSettings(
    const AudioArtifactRetentionSettings& settings)
{
    // Both values are written even if only one changed. After the first save neither follows a
    // later change of the type's defaults.
    userDefaults_.setBool(dictationKey, settings.saveDictationAudio);
    userDefaults_.setBool(meetingKey, settings.saveMeetingAudio);
}

UserDefaultsDebugArtifactRetentionSettingsStore::UserDefaultsDebugArtifactRetentionSettingsStore(
    platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

bool UserDefaultsDebugArtifactRetentionSettingsStore::loadDebugArtifactRetentionEnabled() const
{
    // Only an explicitly stored false turns retention off; an unset key reads as true.
    return userDefaults_.boolValue(key).value_or(true);
}

void UserDefaultsDebugArtifactRetentionSettingsStore::saveDebugArtifactRetentionEnabled(
    bool enabled)
{
    userDefaults_.setBool(key, enabled);
}

} // namespace rezuror
