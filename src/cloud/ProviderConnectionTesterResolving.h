#pragma once

#include "cloud/CloudSTTProvider.h"
#include "cloud/ProviderConnectionTesting.h"

namespace rezuror {

// One tester per provider; total.
class ProviderConnectionTesterResolving {
public:
    virtual ~ProviderConnectionTesterResolving() = default;
    virtual ProviderConnectionTesting& tester(CloudSTTProvider provider) = 0;
};

} // namespace rezuror
