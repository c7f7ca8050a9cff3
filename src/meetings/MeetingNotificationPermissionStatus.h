#pragma once

namespace rezuror {

// Whether meeting prompts can be shown as notifications.
enum class MeetingNotificationPermissionStatus {
    unavailable, // no notification service can be used
    notDetermined,
    denied,
    authorized,
    authorizedAlertsDisabled, // allowed, but prompts do not show as banners
};

} // namespace rezuror
