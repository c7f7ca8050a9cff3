#pragma once

#include "cloud/ProviderConnectionTestResult.h"

#include <QString>

#include <functional>

namespace rezuror {

// Checks a key against the provider's service. Call on the GUI thread; the completion comes
// exactly once on that thread's event loop, never from inside the call. Failures arrive as
// results.
class ProviderConnectionTesting {
public:
    virtual ~ProviderConnectionTesting() = default;
    virtual void testConnection(const QString& apiKey,
                                std::function<void(ProviderConnectionTestResult)> completion) = 0;
};

} // namespace rezuror
