#pragma once

#include <QByteArray>
#include <optional>

namespace rezuror {

// First-run progress of the Home checklist.
struct OnboardingChecklistProgress {
    bool hasRunMicrophoneLevelTest = false;
    bool hasSuccessfulHotkeyTest = false;
    bool isChecklistDismissed = false;

    // Compact JSON with the three field names as keys; every key is required to decode.
    QByteArray encoded() const;
    static std::optional<OnboardingChecklistProgress> decode(const QByteArray& document);

    friend bool operator==(const OnboardingChecklistProgress&,
                           const OnboardingChecklistProgress&) = default;
};

} // namespace rezuror
