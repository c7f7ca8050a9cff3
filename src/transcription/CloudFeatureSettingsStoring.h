#pragma once

#include "transcription/CloudFeatureSettings.h"

namespace rezuror {

// Persists the cloud speech-to-text switch. Loading never fails: anything that is not a
// stored Boolean reads as on.
class CloudFeatureSettingsStoring {
public:
    virtual ~CloudFeatureSettingsStoring() = default;
    virtual CloudFeatureSettings loadCloudFeatureSettings() const = 0;
    virtual void saveCloudFeatureSettings(const CloudFeatureSettings& settings) = 0;
};

} // namespace rezuror
