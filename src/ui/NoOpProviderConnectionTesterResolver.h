#pragma once

#include "cloud/ProviderConnectionTesterResolving.h"
#include "cloud/ProviderConnectionTesting.h"

namespace rezuror {

// The disabled variant while cloud providers are not built: every key test answers, on the
// next turn of the event loop, that the provider cannot be reached from this build.
class NoOpProviderConnectionTesterResolver final : public ProviderConnectionTesterResolving,
                                                   private ProviderConnectionTesting {
public:
    static inline const QString unavailableMessage =
        QStringLiteral("Cloud providers are not available in this build.");

    ProviderConnectionTesting& tester(CloudSTTProvider) override { return *this; }

private:
    void testConnection(const QString& apiKey,
                        std::function<void(ProviderConnectionTestResult)> completion) override;
};

} // namespace rezuror
