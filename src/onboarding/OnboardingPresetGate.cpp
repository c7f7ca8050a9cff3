/*
 * Puts a gate into words and sorts gates into those that stop a write and those that only warn.
 * Permission gates fall in the second group, so a row that lacks a system permission can still be
 * written, while key, model, agent and style engine gates hold it back.
 */
#include "onboarding/OnboardingPresetGate.h"

namespace rezuror {

QString OnboardingPresetGate::displayDescription() const
{
    switch (kind) {
    case Kind::requiresProviderAPIKey:
        return QStringLiteral("Requires ") + displayName(provider) + QStringLiteral(" API key");
    case Kind::none:
        return QStringLiteral("Ready");
    case Kind::requiresAccessibilityPermission:
        return QStringLiteral("Requires Accessibility permission");
    case Kind::requiresNotificationPermission:
        return QStringLiteral("Requires Notifications permission");
    case Kind::requiresSystemAudioPermission:
        return QStringLiteral("Requires system audio from the sound server");
    case Kind::requiresTranslationAPIKey:
        return QStringLiteral("Requires Google Translation API key");
    case Kind::requiresOfflineModel:
        return QStringLiteral("Requires downloaded local model");
    case Kind::requiresStyleEngine:
        return QStringLiteral("Requires writing style engine");
    case Kind::requiresCLIAgentSelection:
        return QStringLiteral("Requires a detected CLI agent");
    }
    // Reached only if `kind` holds a value outside the enumerators; the text is then empty.
    return {};
}

bool OnboardingPresetGate::isPermissionGate() const
{
    return kind == Kind::requiresAccessibilityPermission ||
           kind == Kind::requiresNotificationPermission ||
           kind == Kind::requiresSystemAudioPermission;
}

bool OnboardingPresetGate::isNonBlocking() const
{
    // A kind added to the enum blocks until it is listed here or in isPermissionGate().
    return kind == Kind::none || isPermissionGate();
}

} // namespace rezuror
