/*
 * Declares the stores behind three preference interfaces: dictation language, retained audio and
 * retained debug artifacts. Each is a thin adapter that translates between a typed setting and
 * values in one shared defaults object, supplying the default when nothing is stored.
 */
#pragma once

#include "app/PreferenceStoring.h"

#include <QString>

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

// "dictation.language": the raw value as a string; `automatic` by default.
class UserDefaultsDictationLanguageSettingsStore : public DictationLanguageSettingsStoring {
public:
    // Defined in the source file and initialised at run time, so initialisers of globals in other
    // sources must not rely on it.
    static const QString key;
    explicit UserDefaultsDictationLanguageSettingsStore(platform::UserDefaults& defaults);
    DictationLanguage loadDictationLanguage() const override;
    void saveDictationLanguage(DictationLanguage language) override;

private:
    // Held by reference and not owned: the defaults object must outlive the store. The same holds
    // for the two stores below.
    platform::UserDefaults& defaults_;
};

// "dictation.audio.retention.dictation.enabled" (default false) and
// "dictation.audio.retention.meeting.enabled" (default true), Booleans read independently.
class UserDefaultsAudioArtifactRetentionSettingsStore
    : public AudioArtifactRetentionSettingsStoring {
public:
    static const QString dictationKey;
    static const QString meetingKey;
    explicit UserDefaultsAudioArtifactRetentionSettingsStore(platform::UserDefaults& userDefaults);
    AudioArtifactRetentionSettings loadAudioArtifactRetentionSettings() const override;
    // Takes the whole pair; to change one choice, load the settings, alter that field and save
    // them, or the other choice is overwritten too.
    void saveAudioArtifactRetentionSettings(
        const AudioArtifactRetentionSettings& settings) override;

private:
    platform::UserDefaults& userDefaults_;
};

// "dictation.debug.retention.enabled", a Boolean; true by default.
class UserDefaultsDebugArtifactRetentionSettingsStore
    : public DebugArtifactRetentionSettingsStoring {
public:
    static const QString key;
    explicit UserDefaultsDebugArtifactRetentionSettingsStore(platform::UserDefaults& userDefaults);
    bool loadDebugArtifactRetentionEnabled() const override;
    void saveDebugArtifactRetentionEnabled(bool enabled) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
