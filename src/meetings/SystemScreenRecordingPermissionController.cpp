/*
 * Decides access by running an injected probe and remembers only a success. Both public calls go
 * through positiveCheck first; the stored marker counts only when that check fails, where it
 * separates a request that found nothing from one never made.
 */
#include "meetings/SystemScreenRecordingPermissionController.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

namespace {
constexpr auto requestedKey = "dictation.permission.screen.recording.requested";
} // namespace

SystemScreenRecordingPermissionController::SystemScreenRecordingPermissionController(platform::UserDefaults& userDefaults,
                                                                                     Probe probe, Activation activate)
    : userDefaults_(userDefaults), probe_(std::move(probe)), activate_(std::move(activate))
{
}

bool SystemScreenRecordingPermissionController::positiveCheck()
{
    // A failure is not cached, so each later call probes again and can notice access that has
    // since appeared.
    if (cachedIsAuthorized_)
        return true;
    // An empty probe counts as no access; calling an empty std::function would throw.
    if (probe_ && probe_()) {
        cachedIsAuthorized_ = true;
        return true;
    }
    return false;
}

ScreenRecordingPermissionStatus SystemScreenRecordingPermissionController::currentStatus()
{
    if (positiveCheck())
        return ScreenRecordingPermissionStatus::authorized;
    return userDefaults_.boolValue(QLatin1String(requestedKey)).value_or(false)
               ? ScreenRecordingPermissionStatus::denied
               : ScreenRecordingPermissionStatus::notDetermined;
}

bool SystemScreenRecordingPermissionController::requestAccess()
{
    if (positiveCheck())
        return true;
    // The marker stays set even if the second probe succeeds, but currentStatus asks the probe
    // first, so success outranks it.
    userDefaults_.setBool(QLatin1String(requestedKey), true);
    if (activate_)
        activate_();
    // There is no system prompt to wait for: one more probe decides.
    return positiveCheck();
}

} // namespace rezuror
