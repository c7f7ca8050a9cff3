/*
 * Gives names to the effect and status values and writes the sentence that tells the user how
 * applying a preset went. For a full success or a stale preview the sentence is fixed. Otherwise
 * the command results are grouped by the reason they were held back, and the groups follow an
 * opening that depends on the status. The status is taken as given, not worked out again from the
 * results.
 */
#include "onboarding/OnboardingPresetCommand.h"

#include <QStringList>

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
    // Reached only by a value that is not one of the enumerators.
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

QString presetResultText(const OnboardingPresetApplyResult& result)
{
    using Kind = OnboardingPresetCommandOutcome::Kind;
    // Two statuses return at once; the other two leave the switch to have their reasons collected.
    switch (result.aggregateStatus) {
    case OnboardingPresetApplyStatus::applied:
        return QStringLiteral("Preset applied.");
    case OnboardingPresetApplyStatus::stalePreview:
        return QStringLiteral("Settings changed; review this preset again before applying.");
    case OnboardingPresetApplyStatus::partiallyApplied:
    case OnboardingPresetApplyStatus::blocked:
        break;
    }
    // The settings left alone, grouped by what they still need, in preview order.
    QStringList reasons;
    // Runs parallel to reasons: labels[i] holds the settings held back by reasons[i], so both
    // lists must grow together.
    QList<QStringList> labels;
    for (const OnboardingPresetCommandResult& commandResult : result.commandResults) {
        const OnboardingPresetCommandOutcome& outcome = commandResult.outcome;
        QString reason;
        // Only these two kinds are reported. Others, such as requiresPermission or suppressed, are
        // skipped and do not appear in the sentence.
        if (outcome.kind == Kind::blocked)
            reason = outcome.reason;
        else if (outcome.kind == Kind::requiresAPIKey)
            reason = outcome.gate.displayDescription();
        else
            continue;
        // Groups are found by their text alone, so a blocked command and a missing key with the
        // same wording share one group. A linear search is enough for short lists and keeps the
        // reasons in order of first appearance.
        const qsizetype index = reasons.indexOf(reason);
        const QString label = commandResult.command.change.label;
        if (index < 0) {
            reasons << reason;
            labels << QStringList{label};
        } else if (!labels[index].contains(label)) {
            // A label is listed once in its group even if several commands carry it, but it can
            // appear again under another reason.
            labels[index] << label;
        }
    }
    QStringList groups;
    // For example, A and B held back by "no key" and C by "no model" give "A, B (no key)" and "C
    // (no model)", which are joined below with "; ".
    for (qsizetype i = 0; i < reasons.size(); ++i)
        groups << labels[i].join(QStringLiteral(", ")) + QStringLiteral(" (") + reasons[i] +
                      QLatin1Char(')');
    const QString opening = result.aggregateStatus == OnboardingPresetApplyStatus::blocked
                                ? QStringLiteral("Preset not applied.")
                                : QStringLiteral("Preset partly applied.");
    // With no reported reason the opening stands alone, without an empty "Not changed" part.
    if (groups.isEmpty())
        return opening;
    return opening + QStringLiteral(" Not changed: ") + groups.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}

QString OnboardingPresetApplicationCommand::id() const
{
    // The order in front keeps two commands for the same setting apart.
    return QString::number(order) + QLatin1Char('-') + toRawValue(settingID);
}

} // namespace rezuror
