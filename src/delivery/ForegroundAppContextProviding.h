#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// What has the focus: the application's identifier and its window (the X11 window id), each
// absent when the desktop does not say.
struct ForegroundAppWindow {
    std::optional<QString> appIdentifier;
    std::optional<quint64> windowIdentifier;

    bool operator==(const ForegroundAppWindow&) const = default;
};

class ForegroundAppContextProviding {
public:
    virtual ~ForegroundAppContextProviding();
    // The identifier of the frontmost application, or none when it cannot be identified.
    virtual std::optional<QString> currentForegroundAppIdentifier() = 0;
    // The frontmost application and its focused window, read together.
    virtual ForegroundAppWindow currentForegroundAppWindow() = 0;
};

} // namespace rezuror
