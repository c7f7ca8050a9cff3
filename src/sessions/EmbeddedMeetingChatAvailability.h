#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// Whether a stored meeting can be discussed with an agent inside the program, and why not.
struct EmbeddedMeetingChatAvailability {
    bool isAvailable = false;
    std::optional<QString> unavailableReason;

    bool operator==(const EmbeddedMeetingChatAvailability&) const = default;
};

} // namespace rezuror
