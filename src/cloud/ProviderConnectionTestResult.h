#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// Why a provider refused or could not check a key.
struct ProviderConnectionFailureReason {
    enum class Kind { provider, invalidCredentials, rateLimited, timeout, network, invalidResponse };

    Kind kind = Kind::network;
    int statusCode = 0; // the HTTP status, for `provider` only

    friend bool operator==(const ProviderConnectionFailureReason&,
                           const ProviderConnectionFailureReason&) = default;
};

struct ProviderConnectionTestResult {
    bool isSuccess = false;
    QString message; // shown to the user in both outcomes
    std::optional<ProviderConnectionFailureReason> failureReason;

    friend bool operator==(const ProviderConnectionTestResult&,
                           const ProviderConnectionTestResult&) = default;
};

} // namespace rezuror
