/*
 * Converts the three checklist flags to a small JSON object and back. Decoding takes all three or
 * nothing, so a caller never gets a partly filled progress.
 */
#include "onboarding/OnboardingChecklistProgress.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror {

namespace {
// These names are part of the saved format: after a rename, documents written before it would no
// longer decode.
constexpr auto microphoneKey = "hasRunMicrophoneLevelTest";
constexpr auto hotkeyKey = "hasSuccessfulHotkeyTest";
constexpr auto dismissedKey = "isChecklistDismissed";
} // namespace

QByteArray OnboardingChecklistProgress::encoded() const
{
    QJsonObject object;
    object.insert(QLatin1String(microphoneKey), hasRunMicrophoneLevelTest);
    object.insert(QLatin1String(hotkeyKey), hasSuccessfulHotkeyTest);
    object.insert(QLatin1String(dismissedKey), isChecklistDismissed);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<OnboardingChecklistProgress>
OnboardingChecklistProgress::decode(const QByteArray& document)
{
    const QJsonDocument json = QJsonDocument::fromJson(document);
    // Text that is not JSON gives a null document, which ends here just as an array does.
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.object();
    // A missing key reads as undefined, which is not a boolean, so it is refused like 1 or "true".
    for (const char* key : {microphoneKey, hotkeyKey, dismissedKey})
        if (!object.value(QLatin1String(key)).isBool())
            return std::nullopt;
    return OnboardingChecklistProgress{object.value(QLatin1String(microphoneKey)).toBool(),
                                       object.value(QLatin1String(hotkeyKey)).toBool(),
                                       object.value(QLatin1String(dismissedKey)).toBool()};
}

} // namespace rezuror
