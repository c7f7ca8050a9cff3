#pragma once

#include "cloud/CloudSTTProvider.h"

#include <QString>

#include <optional>

namespace rezuror {

// The user's own cloud speech-to-text keys. Synchronous; never fails.
class ProviderAPIKeyStoring {
public:
    virtual ~ProviderAPIKeyStoring() = default;
    // The provider's key, trimmed, or nothing when none is saved.
    virtual std::optional<QString> loadProviderAPIKey(CloudSTTProvider provider) = 0;
    // Stores the trimmed key; a key that trims to empty removes the provider's key.
    virtual void saveProviderAPIKey(const QString& key, CloudSTTProvider provider) = 0;
    virtual void removeProviderAPIKey(CloudSTTProvider provider) = 0;
};

// No key is ever saved, so every cloud route falls back to the local model.
class NoOpProviderAPIKeyStore final : public ProviderAPIKeyStoring {
public:
    std::optional<QString> loadProviderAPIKey(CloudSTTProvider) override { return std::nullopt; }
    void saveProviderAPIKey(const QString&, CloudSTTProvider) override {}
    void removeProviderAPIKey(CloudSTTProvider) override {}
};

} // namespace rezuror
