#pragma once

#include "cloud/CloudSTTProvider.h"

#include <QString>

namespace rezuror {

// What must be in place before a preset command may write.
struct OnboardingPresetGate {
    enum class Kind {
        requiresProviderAPIKey, // carries `provider`
        none,
        requiresAccessibilityPermission,
        requiresNotificationPermission,
        requiresSystemAudioPermission,
        requiresTranslationAPIKey,
        requiresOfflineModel,
        requiresStyleEngine,
        requiresCLIAgentSelection,
    };

    Kind kind = Kind::none;
    CloudSTTProvider provider = CloudSTTProvider::deepgram; // only for the key gate

    static OnboardingPresetGate none() { return {}; }
    static OnboardingPresetGate of(Kind kind) { return {kind, CloudSTTProvider::deepgram}; }
    static OnboardingPresetGate requiresProviderAPIKey(CloudSTTProvider provider)
    {
        return {Kind::requiresProviderAPIKey, provider};
    }

    QString displayDescription() const;
    // `none` and the three permission gates: the command still writes.
    bool isNonBlocking() const;
    bool isPermissionGate() const;
    bool isKeyGate() const { return kind == Kind::requiresProviderAPIKey; }

    friend bool operator==(const OnboardingPresetGate& a, const OnboardingPresetGate& b)
    {
        return a.kind == b.kind &&
               (a.kind != Kind::requiresProviderAPIKey || a.provider == b.provider);
    }
};

} // namespace rezuror
