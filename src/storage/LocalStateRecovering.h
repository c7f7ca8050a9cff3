#pragma once

namespace rezuror {

// Run once at launch, before any store reads its state: finds local state that can no
// longer be read and sets it aside so that the stores start from their defaults.
class LocalStateRecovering {
public:
    virtual ~LocalStateRecovering();
    // True when anything was reset; the controller then tells the user
    // "Local data was reset after corruption was detected. Review settings."
    virtual bool recoverCorruptedLocalStateIfNeeded() = 0;
};

} // namespace rezuror
