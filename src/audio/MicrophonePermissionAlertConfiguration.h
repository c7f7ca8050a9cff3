#pragma once

#include <QString>

namespace rezuror {

struct MicrophonePermissionAlertConfiguration {
    QString title;                   // the alert's message text
    QString message;                 // its informative text
    QString openSettingsButtonTitle; // first button: runs the open-settings action
    QString cancelButtonTitle;       // second button: only closes the alert

    bool operator==(const MicrophonePermissionAlertConfiguration&) const = default;
};

} // namespace rezuror
