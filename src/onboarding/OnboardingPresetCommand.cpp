#include "onboarding/OnboardingPresetCommand.h"

namespace rezuror {

QString toRawValue(OnboardingPresetCommandEffect effect)
{
    switch (effect) {
    case OnboardingPresetCommandEffect::preferenceOnly:
        return QStringLiteral("preferenceOnly");
    case OnboardingPresetCommandEffect::controllerEffectful:
        return QStringLiteral("controllerEffectful");
    case OnboardingPresetCommandEffect::permissionPrompt:
        return QStringLiteral("permissionPrompt");
    case OnboardingPresetCommandEffect::apiKeySetupRequired:
        return QStringLiteral("apiKeySetupRequired");
    case OnboardingPresetCommandEffect::systemPromptPossible:
        return QStringLiteral("systemPromptPossible");
    case OnboardingPresetCommandEffect::guidanceOnly:
        return QStringLiteral("guidanceOnly");
    case OnboardingPresetCommandEffect::analyticsEffectful:
        return QStringLiteral("analyticsEffectful");
    case OnboardingPresetCommandEffect::privacyOrderingCritical:
        return QStringLiteral("privacyOrderingCritical");
    }
    return {};
}

QString toRawValue(OnboardingPresetApplyStatus status)
{
    switch (status) {
    case OnboardingPresetApplyStatus::applied:
        return QStringLiteral("applied");
    case OnboardingPresetApplyStatus::partiallyApplied:
        return QStringLiteral("partiallyApplied");
    case OnboardingPresetApplyStatus::blocked:
        return QStringLiteral("blocked");
    case OnboardingPresetApplyStatus::stalePreview:
        return QStringLiteral("stalePreview");
    }
    return {};
}

QString OnboardingPresetApplicationCommand::id() const
{
    return QString::number(order) + QLatin1Char('-') + toRawValue(settingID);
}

} // namespace rezuror
