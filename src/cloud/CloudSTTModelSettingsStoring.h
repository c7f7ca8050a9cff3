#pragma once

#include "cloud/CloudSTTModel.h"

namespace rezuror {

// Remembers, for each provider, the model the user selected for it.
class CloudSTTModelSettingsStoring {
public:
    virtual ~CloudSTTModelSettingsStoring() = default;
    // The stored model when it belongs to `provider`, else the provider's first model.
    virtual CloudSTTModel loadCloudSTTModel(CloudSTTProvider provider) const = 0;
    // Writes without checking that the model belongs to the provider.
    virtual void saveCloudSTTModel(CloudSTTModel model, CloudSTTProvider provider) = 0;
};

} // namespace rezuror
