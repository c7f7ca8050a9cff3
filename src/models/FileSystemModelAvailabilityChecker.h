/*
 * Reads a model file's presence and size from the file system's metadata.
 */
#pragma once

#include "models/ModelAvailabilityChecking.h"

namespace rezuror {

class FileSystemModelAvailabilityChecker final : public ModelAvailabilityChecking {
public:
    ModelFileStatus modelFileStatus(const QString& path) const override;
};

} // namespace rezuror
