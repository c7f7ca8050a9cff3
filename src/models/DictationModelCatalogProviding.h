#pragma once

#include "models/DictationModelOption.h"

#include <vector>

namespace rezuror {

// Lists the models that can be downloaded, in the order they are shown. Every call returns
// an equal list.
class DictationModelCatalogProviding {
public:
    virtual ~DictationModelCatalogProviding() = default;
    virtual std::vector<DictationModelOption> availableModels() const = 0;
};

} // namespace rezuror
