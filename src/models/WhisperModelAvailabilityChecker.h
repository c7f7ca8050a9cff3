#pragma once

#include "models/ModelAvailabilityChecking.h"

namespace rezuror {

// The file system's view of a model file, and whether it is a sound Whisper model: a file
// whose structure the on-device engine would trip over (a flipped header field, a cut) is
// reported as damaged here, before anything loads it. The check reads only the file's
// headers, seeking over the weights.
class WhisperModelAvailabilityChecker final : public ModelAvailabilityChecking {
public:
    ModelFileStatus modelFileStatus(const QString& path) const override;
};

} // namespace rezuror
