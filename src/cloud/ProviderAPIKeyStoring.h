#pragma once

#include "cloud/CloudSTTProvider.h"
#include "platform/keyring/KeyringError.h"

#include <QString>

#include <expected>
#include <map>
#include <optional>

namespace rezuror {

// The user's own cloud speech-to-text keys. Synchronous; reading never fails (a key that
// cannot be read counts as none), saving says why it failed.
class ProviderAPIKeyStoring {
public:
    virtual ~ProviderAPIKeyStoring() = default;
    // The provider's key, trimmed, or nothing when none is saved.
    virtual std::optional<QString> loadProviderAPIKey(CloudSTTProvider provider) = 0;
    // Every provider's key, each as loadProviderAPIKey gives it. A store that can read them
    // all at once does (the keyring's round trips are what a start-up waits for); this one
    // asks for each in turn.
    virtual std::map<CloudSTTProvider, std::optional<QString>> loadProviderAPIKeys()
    {
        std::map<CloudSTTProvider, std::optional<QString>> keys;
        for (const CloudSTTProvider provider : allCloudSTTProviders) {
            keys[provider] = loadProviderAPIKey(provider);
        }
        return keys;
    }
    // Stores the trimmed key; a key that trims to empty removes the provider's key. A failure
    // says why the keyring did not take it (locked, not answering, …).
    virtual std::expected<void, platform::KeyringError>
    saveProviderAPIKey(const QString& key, CloudSTTProvider provider) = 0;
    virtual void removeProviderAPIKey(CloudSTTProvider provider) = 0;
};

// No key is ever saved, so every cloud route falls back to the local model.
class NoOpProviderAPIKeyStore final : public ProviderAPIKeyStoring {
public:
    std::optional<QString> loadProviderAPIKey(CloudSTTProvider) override { return std::nullopt; }
    std::expected<void, platform::KeyringError> saveProviderAPIKey(const QString&,
                                                                    CloudSTTProvider) override
    {
        return {};
    }
    void removeProviderAPIKey(CloudSTTProvider) override {}
};

} // namespace rezuror
