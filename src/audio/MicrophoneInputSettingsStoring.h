#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// The preferred input; absent means capture follows the system default.
class MicrophoneInputSettingsStoring {
public:
    virtual ~MicrophoneInputSettingsStoring();
    virtual std::optional<QString> loadPreferredMicrophoneInputID() = 0;
    virtual void savePreferredMicrophoneInputID(const std::optional<QString>& inputID) = 0;
};

} // namespace rezuror
