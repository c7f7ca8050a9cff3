#pragma once

#include <QString>

#include <optional>

namespace rezuror {

class ForegroundAppContextProviding {
public:
    virtual ~ForegroundAppContextProviding();
    // The identifier of the frontmost application, or none when it cannot be identified.
    virtual std::optional<QString> currentForegroundAppIdentifier() = 0;
};

} // namespace rezuror
