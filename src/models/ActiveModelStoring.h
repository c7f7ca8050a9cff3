#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// The id of the local model in use.
class ActiveModelStoring {
public:
    virtual ~ActiveModelStoring() = default;
    virtual std::optional<QString> loadActiveModelID() const = 0;
    // Saving nothing forgets the id.
    virtual void saveActiveModelID(const std::optional<QString>& modelID) = 0;
};

} // namespace rezuror
