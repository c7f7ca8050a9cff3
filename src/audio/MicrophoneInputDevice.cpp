/*
 * Builds the label shown for an input device; the default-route test comes first, so such a device
 * never gets the "(System Default)" suffix.
 */
#include "audio/MicrophoneInputDevice.h"

namespace rezuror {

QString MicrophoneInputDevice::displayName() const
{
    if (id.startsWith(defaultRouteAggregatePrefix()) || name.startsWith(defaultRouteAggregatePrefix()) ||
        name == defaultRouteName()) {
        return QStringLiteral("System Default Audio Route (Auto)");
    }
    if (isDefault) {
        return name + QStringLiteral(" (System Default)");
    }
    return name;
}

} // namespace rezuror
