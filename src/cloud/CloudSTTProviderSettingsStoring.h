#pragma once

#include "cloud/CloudSTTProvider.h"

namespace rezuror {

// Remembers which cloud provider the user selected.
class CloudSTTProviderSettingsStoring {
public:
    virtual ~CloudSTTProviderSettingsStoring() = default;
    // `deepgram` when nothing (or an unknown value) is stored.
    virtual CloudSTTProvider loadCloudSTTProvider() const = 0;
    virtual void saveCloudSTTProvider(CloudSTTProvider provider) = 0;
};

} // namespace rezuror
