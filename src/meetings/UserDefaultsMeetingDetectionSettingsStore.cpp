/*
 * Loads and saves whether meeting detection is on, how it behaves and which applications it
 * watches. Each part has its own fallback on loading, so a bad application list does not affect
 * the other two. Saved identifiers pass through a migration on the way in, and a later save writes
 * the migrated set back.
 */
#include "meetings/UserDefaultsMeetingDetectionSettingsStore.h"

#include "meetings/WorkspaceMeetingAppDetector.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/workspace/LegacyApplicationIdentifierMigration.h"

#include <algorithm>

namespace rezuror {

namespace {
const QString enabledKey = QStringLiteral("dictation.meeting.detection.enabled");
const QString behaviorKey = QStringLiteral("dictation.meeting.detection.behavior");
const QString appIDsKey = QStringLiteral("dictation.meeting.detection.app.ids");

// Collects just the identifiers from the detector's table; the names are ignored. This is the
// watch list used when no usable one is stored.
QSet<QString> allKnownApplicationIdentifiers()
{
    QSet<QString> all;
    for (const auto& [applicationIdentifier, name] :
         WorkspaceMeetingAppDetector::knownMeetingApps())
        all.insert(applicationIdentifier);
    return all;
}
} // namespace

MeetingDetectionSettingsStoring::~MeetingDetectionSettingsStoring() = default;

MeetingDetectionSettings UserDefaultsMeetingDetectionSettingsStore::loadMeetingDetectionSettings() const
{
    MeetingDetectionSettings settings;
    settings.isEnabled = userDefaults_.boolValue(enabledKey).value_or(false);
    // A missing value is parsed like an empty text, and whatever does not parse gives
    // askEveryTime.
    settings.behavior = meetingDetectionBehaviorFromRawValue(userDefaults_.stringValue(behaviorKey).value_or(QString()))
                            .value_or(MeetingDetectionBehavior::askEveryTime);
    const std::optional<QVariantList> stored = userDefaults_.arrayValue(appIDsKey);
    // One element that is not a string discards the whole list, so a half-readable list is not
    // taken for the user's choice. all_of is true for an empty list, which therefore goes on to
    // the loop and yields an empty set.
    const bool allTexts = stored && std::all_of(stored->begin(), stored->end(), [](const QVariant& element) {
                              return element.metaType().id() == QMetaType::QString;
                          });
    if (!allTexts) {
        settings.monitoredAppIdentifiers = allKnownApplicationIdentifiers();
        return settings;
    }
    // An empty saved list is the user's choice to watch nothing. Identifiers earlier versions
    // saved stand for the applications that matched them then.
    for (const QVariant& element : *stored) {
        // Blank entries are skipped without a fallback: a list of nothing but blanks watches no
        // application.
        const QString trimmed = element.toString().trimmed();
        if (trimmed.isEmpty())
            continue;
        // One saved identifier may yield several; the set merges those that overlap.
        for (const QString& identifier : platform::migratedApplicationIds(trimmed))
            settings.monitoredAppIdentifiers.insert(identifier);
    }
    return settings;
}

void UserDefaultsMeetingDetectionSettingsStore::saveMeetingDetectionSettings(const MeetingDetectionSettings& settings)
{
    // A QSet has no dependable iteration order, so sorting makes the same selection produce the
    // same stored array.
    QStringList sorted(settings.monitoredAppIdentifiers.begin(), settings.monitoredAppIdentifiers.end());
    std::sort(sorted.begin(), sorted.end());
    QVariantList array;
    // The elements are stored as QString variants, the type the check on loading demands.
    for (const QString& identifier : sorted)
        array.append(identifier);
    userDefaults_.setBool(enabledKey, settings.isEnabled);
    userDefaults_.setString(behaviorKey, toRawValue(settings.behavior));
    userDefaults_.set(appIDsKey, array);
}

} // namespace rezuror
