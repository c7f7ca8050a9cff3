#pragma once

#include "app/AudioArtifactRetentionSettings.h"
#include "app/DictationLanguage.h"

namespace rezuror {

// Three small preferences, each behind its own store. Loads never fail: a missing value or
// one of the wrong type gives the default, and is left as it is.

class DictationLanguageSettingsStoring {
public:
    virtual ~DictationLanguageSettingsStoring();
    virtual DictationLanguage loadDictationLanguage() const = 0;
    virtual void saveDictationLanguage(DictationLanguage language) = 0;
};

class AudioArtifactRetentionSettingsStoring {
public:
    virtual ~AudioArtifactRetentionSettingsStoring();
    virtual AudioArtifactRetentionSettings loadAudioArtifactRetentionSettings() const = 0;
    virtual void saveAudioArtifactRetentionSettings(
        const AudioArtifactRetentionSettings& settings) = 0;
};

class DebugArtifactRetentionSettingsStoring {
public:
    virtual ~DebugArtifactRetentionSettingsStoring();
    virtual bool loadDebugArtifactRetentionEnabled() const = 0;
    virtual void saveDebugArtifactRetentionEnabled(bool enabled) = 0;
};

} // namespace rezuror
