/*
 * Keeps the live translation settings in the user defaults in two forms: an encoded document and
 * an older mode string. Loading tries the document, then the string, and ends at the disabled
 * mode. Saving writes the document and then brings the string into line.
 */
#include "translation/UserDefaultsLiveTranslationSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

namespace {

const QString legacyDisabled = QStringLiteral("disabled");
const QString legacyKoreanToEnglish = QStringLiteral("koreanToEnglish");

} // namespace

UserDefaultsLiveTranslationSettingsStore::UserDefaultsLiveTranslationSettingsStore(
    platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

LiveTranslationSettings
UserDefaultsLiveTranslationSettingsStore::loadLiveTranslationSettings() const
{
    if (const auto data = userDefaults_.dataValue(settingsKey)) {
        if (const auto settings = LiveTranslationSettings::decoded(*data)) {
            return settings->normalizedForCurrentCapabilities();
        }
    }
    // Case-sensitive, as the older versions wrote it.
    if (userDefaults_.stringValue(legacyModeKey) == legacyKoreanToEnglish) {
        return {LiveTranslationMode::koreanToEnglish()};
    }
    // Reached with no string at all as well as with "disabled" or a spelling such as
    // "KoreanToEnglish".
    return {LiveTranslationMode::disabled()};
}

void UserDefaultsLiveTranslationSettingsStore::saveLiveTranslationSettings(
    const LiveTranslationSettings& settings)
{
    const LiveTranslationSettings normalized = settings.normalizedForCurrentCapabilities();
    userDefaults_.setData(settingsKey, normalized.encoded());
    // Compares the normalized mode, not the caller's, so that the string cannot disagree with the
    // document just written.
    if (normalized.mode == LiveTranslationMode::disabled()) {
        userDefaults_.setString(legacyModeKey, legacyDisabled);
    } else if (normalized.mode == LiveTranslationMode::koreanToEnglish()) {
        userDefaults_.setString(legacyModeKey, legacyKoreanToEnglish);
    } else {
        // The older setting cannot name this mode.
        userDefaults_.removeObject(legacyModeKey);
    }
}

} // namespace rezuror
