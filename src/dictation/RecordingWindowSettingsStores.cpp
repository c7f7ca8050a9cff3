/*
 * Reads and writes the recording window's anchor, style and translation text size through the
 * shared UserDefaults, each under its own key. A load turns an absent or unusable value into a
 * default and writes nothing back, so a bad stored value stays until the next save. The anchor
 * travels as JSON data, the style as its raw text and the size as a plain number.
 */
#include "dictation/RecordingWindowSettingsStores.h"

#include "platform/defaults/UserDefaults.h"

#include <cmath>

namespace rezuror {

WindowAnchor UserDefaultsRecordingWindowAnchorStore::loadWindowAnchor() const
{
    if (const auto data = userDefaults_.dataValue(QLatin1String(key)))
        if (const auto anchor = WindowAnchor::fromJSON(*data))
            return *anchor;
    return WindowAnchor{AnchorColumn::center, AnchorRow::top};
}

void UserDefaultsRecordingWindowAnchorStore::saveWindowAnchor(const WindowAnchor& anchor)
{
    userDefaults_.setData(QLatin1String(key), anchor.toJSON());
}

RecordingWindowStyle UserDefaultsRecordingWindowStyleSettingsStore::loadRecordingWindowStyle() const
{
    return recordingWindowStyleFromRawValue(
               userDefaults_.stringValue(QLatin1String(key)).value_or(QString()))
        .value_or(RecordingWindowStyle::classic);
}

void UserDefaultsRecordingWindowStyleSettingsStore::saveRecordingWindowStyle(
    RecordingWindowStyle style)
{
    userDefaults_.setString(QLatin1String(key), toRawValue(style));
}

double LiveTranslationWindowSettings::clampedFontSize(double size)
{
    // A size that is not a number takes the default rather than poisoning every layout.
    if (std::isnan(size))
        return defaultFontSize;
    // Not-a-number compares false with both bounds, so only the check above stops it. Infinities
    // end at the bounds, and 30 gives 24.
    if (size <= minimumFontSize)
        return minimumFontSize;
    if (size > maximumFontSize)
        return maximumFontSize;
    return size;
}

LiveTranslationWindowSettings
UserDefaultsLiveTranslationWindowSettingsStore::loadLiveTranslationWindowSettings() const
{
    const double stored = userDefaults_.doubleValue(QLatin1String(key))
                              .value_or(LiveTranslationWindowSettings::defaultFontSize);
    return {LiveTranslationWindowSettings::clampedFontSize(stored)};
}

void UserDefaultsLiveTranslationWindowSettingsStore::saveLiveTranslationWindowSettings(
    const LiveTranslationWindowSettings& settings)
{
    // Written as given: a size of 40 is stored as 40 and becomes 24 at the next load.
    userDefaults_.setDouble(QLatin1String(key), settings.fontSize);
}

} // namespace rezuror
