#pragma once

#include "delivery/AppContextProviding.h"
#include "delivery/AppContextSnapshotLimits.h"

#include <memory>

namespace rezuror {

class AppContextAtSpiReading;
class AppContextAtSpiReadWorking;
class AppContextClock;
class ForegroundAppContextProviding;

// Always answers with a snapshot: every failure to read becomes its denial reason.
class SystemAppContextProvider : public AppContextProviding {
public:
    SystemAppContextProvider(std::shared_ptr<AppContextAtSpiReading> atSpiReader,
                             AppContextAtSpiReadWorking& atSpiReadWorker, const AppContextClock& clock,
                             ForegroundAppContextProviding& foreground,
                             AppContextSnapshotLimits limits = {});
    std::optional<AppContextSnapshotV1> captureSnapshot() override;

private:
    std::shared_ptr<AppContextAtSpiReading> atSpiReader_;
    AppContextAtSpiReadWorking& atSpiReadWorker_;
    const AppContextClock& clock_;
    ForegroundAppContextProviding& foreground_;
    AppContextSnapshotLimits limits_;
};

} // namespace rezuror
