#pragma once

#include <QStringList>

namespace rezuror {

// The switches of the realtime dictation features, read from the settings document under
// "dictation.realtime.". Every feature has a rollout flag that turns it on and a kill switch
// that overrides it; smart insertion also has two allow-lists.
struct DictationRealtimeSettings {
    bool isRealtimeFastPathRolloutEnabled = false;
    bool isRealtimeFastPathKillSwitchEnabled = false;
    bool isRealtimeGatewayRolloutEnabled = false;
    bool isRealtimeGatewayKillSwitchEnabled = false;
    bool isServerFormattingRolloutEnabled = false;
    bool isServerFormattingKillSwitchEnabled = false;
    bool isSmartInsertionRolloutEnabled = false;
    bool isSmartInsertionKillSwitchEnabled = false;
    bool isEditLearningRolloutEnabled = false;
    bool isEditLearningKillSwitchEnabled = false;
    bool isContextSnapshotV2RolloutEnabled = false;
    bool isContextSnapshotV2KillSwitchEnabled = false;
    // Compared exactly: same strings, same letter case, same order.
    QStringList smartInsertionAllowedApplicationIdentifiers;
    QStringList smartInsertionAllowedProviderIdentifiers;

    // A feature is on when rolled out and not killed.
    static bool isFeatureOn(bool rolloutEnabled, bool killSwitchEnabled)
    {
        return rolloutEnabled && !killSwitchEnabled;
    }
    bool isRealtimeFastPathOn() const
    {
        return isFeatureOn(isRealtimeFastPathRolloutEnabled, isRealtimeFastPathKillSwitchEnabled);
    }
    bool isRealtimeGatewayOn() const
    {
        return isFeatureOn(isRealtimeGatewayRolloutEnabled, isRealtimeGatewayKillSwitchEnabled);
    }
    bool isServerFormattingOn() const
    {
        return isFeatureOn(isServerFormattingRolloutEnabled, isServerFormattingKillSwitchEnabled);
    }
    bool isSmartInsertionOn() const
    {
        return isFeatureOn(isSmartInsertionRolloutEnabled, isSmartInsertionKillSwitchEnabled);
    }
    bool isContextSnapshotV2On() const
    {
        return isFeatureOn(isContextSnapshotV2RolloutEnabled, isContextSnapshotV2KillSwitchEnabled);
    }

    friend bool operator==(const DictationRealtimeSettings&,
                           const DictationRealtimeSettings&) = default;
};

} // namespace rezuror
