#pragma once

namespace rezuror {

// Whether recordings stay on disk after use.
struct AudioArtifactRetentionSettings {
    bool saveDictationAudio = false;
    bool saveMeetingAudio = true;

    friend bool operator==(const AudioArtifactRetentionSettings&,
                           const AudioArtifactRetentionSettings&) = default;
};

} // namespace rezuror
