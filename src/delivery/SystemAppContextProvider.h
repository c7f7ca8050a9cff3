#pragma once

#include "delivery/AppContextProviding.h"
#include "delivery/AppContextSnapshotLimits.h"

#include <memory>

namespace rezuror {

class AppContextAXReading;
class AppContextAXReadWorking;
class AppContextClock;
class ForegroundAppContextProviding;

// Always answers with a snapshot: every failure to read becomes its denial reason.
class SystemAppContextProvider : public AppContextProviding {
public:
    SystemAppContextProvider(std::shared_ptr<AppContextAXReading> axReader,
                             AppContextAXReadWorking& axReadWorker, const AppContextClock& clock,
                             ForegroundAppContextProviding& foreground,
                             AppContextSnapshotLimits limits = {});
    std::optional<AppContextSnapshotV1> captureSnapshot() override;

private:
    std::shared_ptr<AppContextAXReading> axReader_;
    AppContextAXReadWorking& axReadWorker_;
    const AppContextClock& clock_;
    ForegroundAppContextProviding& foreground_;
    AppContextSnapshotLimits limits_;
};

} // namespace rezuror
