/*
 * Reads the realtime dictation switches and allow-lists from the user defaults into one settings
 * value. Every load asks the defaults again and keeps nothing, so a load reflects what the
 * defaults return at that moment. Flags and lists go through two small helpers that put a default
 * in place of an absent or unusable value, which is why loading has no error to report.
 */
#include "gateway/UserDefaultsDictationRealtimeSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

DictationRealtimeSettingsStoring::~DictationRealtimeSettingsStoring() = default;

// Keeps a reference to the defaults, which must therefore outlive this store.
UserDefaultsDictationRealtimeSettingsStore::UserDefaultsDictationRealtimeSettingsStore(
    platform::UserDefaults& userDefaults, bool defaultRealtimeFastPathRolloutEnabled)
    : userDefaults_(userDefaults),
      defaultRealtimeFastPathRolloutEnabled_(defaultRealtimeFastPathRolloutEnabled)
{
}

bool UserDefaultsDictationRealtimeSettingsStore::flag(const char* key, bool defaultValue) const
{
    // The default applies only when there is no readable boolean; a stored false is a value and
    // wins over a default of true.
    return userDefaults_.boolValue(QLatin1String(key)).value_or(defaultValue);
}

QStringList UserDefaultsDictationRealtimeSettingsStore::allowList(const char* key) const
{
    const std::optional<QVariantList> stored = userDefaults_.arrayValue(QLatin1String(key));
    if (!stored)
        return {};
    QStringList list;
    // The list is taken whole or not at all: two strings followed by a number give an empty list,
    // not the two strings.
    for (const QVariant& element : *stored) {
        // One element of another kind makes the whole list unreadable.
        if (element.typeId() != QMetaType::QString)
            return {};
        list << element.toString();
    }
    return list;
}

DictationRealtimeSettings
UserDefaultsDictationRealtimeSettingsStore::loadDictationRealtimeSettings() const
{
    // Rollout and kill switch of a feature are reported side by side and not combined here, so
    // whoever uses the settings has to weigh both. The key strings are the stored format: with a
    // changed key, a value saved under the old one is no longer found and the default applies.
    DictationRealtimeSettings settings;
    // The one flag whose default comes from the constructor; the others fall back to false.
    settings.isRealtimeFastPathRolloutEnabled =
        flag("dictation.realtime.fastPath.rollout.enabled", defaultRealtimeFastPathRolloutEnabled_);
    settings.isRealtimeFastPathKillSwitchEnabled =
        flag("dictation.realtime.fastPath.killSwitch.enabled", false);
    settings.isRealtimeGatewayRolloutEnabled =
        flag("dictation.realtime.gateway.rollout.enabled", false);
    settings.isRealtimeGatewayKillSwitchEnabled =
        flag("dictation.realtime.gateway.killSwitch.enabled", false);
    settings.isServerFormattingRolloutEnabled =
        flag("dictation.realtime.serverFormatting.rollout.enabled", false);
    settings.isServerFormattingKillSwitchEnabled =
        flag("dictation.realtime.serverFormatting.killSwitch.enabled", false);
    settings.isSmartInsertionRolloutEnabled =
        flag("dictation.realtime.smartInsertion.rollout.enabled", false);
    settings.isSmartInsertionKillSwitchEnabled =
        flag("dictation.realtime.smartInsertion.killSwitch.enabled", false);
    settings.isEditLearningRolloutEnabled =
        flag("dictation.realtime.editLearning.rollout.enabled", false);
    settings.isEditLearningKillSwitchEnabled =
        flag("dictation.realtime.editLearning.killSwitch.enabled", false);
    settings.isContextSnapshotV2RolloutEnabled =
        flag("dictation.realtime.contextSnapshotV2.rollout.enabled", false);
    settings.isContextSnapshotV2KillSwitchEnabled =
        flag("dictation.realtime.contextSnapshotV2.killSwitch.enabled", false);
    // The key says "BundleIdentifiers" where the field does not; the spelling of the key is what
    // finds the stored list.
    settings.smartInsertionAllowedApplicationIdentifiers =
        allowList("dictation.realtime.smartInsertion.allowedApplicationBundleIdentifiers");
    settings.smartInsertionAllowedProviderIdentifiers =
        allowList("dictation.realtime.smartInsertion.allowedProviderIdentifiers");
    return settings;
}

} // namespace rezuror
