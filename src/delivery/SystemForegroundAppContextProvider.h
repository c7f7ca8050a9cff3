#pragma once

#include "delivery/ForegroundAppContextProviding.h"

namespace rezuror::platform {
class Workspace;
}

namespace rezuror {

class SystemForegroundAppContextProvider : public ForegroundAppContextProviding {
public:
    explicit SystemForegroundAppContextProvider(platform::Workspace& workspace);
    std::optional<QString> currentForegroundAppIdentifier() override;
    ForegroundAppWindow currentForegroundAppWindow() override;

private:
    platform::Workspace& workspace_;
};

} // namespace rezuror
