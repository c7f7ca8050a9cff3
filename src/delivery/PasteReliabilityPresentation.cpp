/*
 * Turns the two settings, the permission status and the checklist into finished texts, all within
 * the constructor. The intended setting always gets a text, the effective one only where it
 * differs. The checklist's count and its missing names come from the same status, so they agree.
 */
#include "delivery/PasteReliabilityPresentation.h"

namespace rezuror {

PasteReliabilityPresentation::PasteReliabilityPresentation(
    const AccessibilityDependentSettings& intendedSettings,
    const AccessibilityDependentSettings& effectiveSettings,
    AccessibilityPermissionStatus accessibilityStatus, const PasteTestMatrixStatus& matrixStatus)
{
    const bool intended = intendedSettings.isAutoPasteEnabled;
    const bool effective = effectiveSettings.isAutoPasteEnabled;
    intendedAutoPasteTitle = intended ? QStringLiteral("Auto-paste intended on")
                                      : QStringLiteral("Auto-paste intended off");
    intendedAutoPasteDetail =
        intended
            ? QStringLiteral(
                  "rezuror will try to paste after every transcript when Accessibility allows it.")
            : QStringLiteral("rezuror will copy transcripts only and skip the auto-paste attempt.");
    // When both agree the effective texts stay absent. The "blocked" wording is reached only with
    // intended on and effective off; the opposite difference gives "on".
    if (intended != effective) {
        effectiveAutoPasteTitle = effective ? QStringLiteral("Effective auto-paste on")
                                            : QStringLiteral("Effective auto-paste blocked");
        effectiveAutoPasteDetail =
            effective
                ? QStringLiteral("Current permissions allow auto-paste to run.")
                : QStringLiteral(
                      "Accessibility is not trusted, so copied-first fallback is active until "
                      "permission is granted.");
    }
    // Every status other than trusted gets the "not trusted" texts.
    const bool trusted = accessibilityStatus == AccessibilityPermissionStatus::trusted;
    accessibilityTitle = trusted ? QStringLiteral("Accessibility trusted")
                                 : QStringLiteral("Accessibility not trusted");
    accessibilityDetail =
        trusted ? QStringLiteral("Your desktop allows rezuror to use Accessibility for auto-paste "
                                 "and app context.")
                : QStringLiteral(
                      "Open your desktop's settings > Accessibility and allow rezuror to restore "
                      "auto-paste.");
    // verifiedCount walks the same list that gives the total, so it cannot exceed it: three
    // confirmed applications of the ten give "3 of 10 apps verified".
    const int verified = matrixStatus.verifiedCount();
    const int total = static_cast<int>(allPasteTestTargetApps.size());
    matrixTitle = QStringLiteral("%1 of %2 apps verified").arg(verified).arg(total);
    // The label is joined with + and not put in through arg, so a "%1" typed into it stays as it
    // is. Each ending starts with a space to follow the label, as in "Current paste matrix
    // complete."
    matrixDetail =
        matrixStatus.releaseLabel +
        (verified == total ? QStringLiteral(" paste matrix complete.")
                           : QStringLiteral(" still needs manual user-confirmed checks."));
    // Names follow the checklist's order, and the list stays empty once every application is
    // verified.
    for (PasteTestTargetApp app : matrixStatus.missingApps()) {
        missingAppNames.append(displayName(app));
    }
    // These two texts depend on none of the inputs.
    fallbackTitle = QStringLiteral("Clipboard fallback is always first");
    fallbackDetail = QStringLiteral(
        "rezuror copies transcripts before any paste attempt, so you can paste manually "
        "with Ctrl-V whenever auto-paste is unavailable.");
}

} // namespace rezuror
