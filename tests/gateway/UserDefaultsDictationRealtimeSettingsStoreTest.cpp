/*
 * Checks how dictation settings are read from a JSON defaults file, one key or list at a time. The
 * fixture gives each test its own defaults object on a path under a temporary home; a test writes
 * keys through it, loads the settings through a store built on the same object, and compares
 * fields or the derived on/off answers. Several tests keep one store across writes, so they also
 * require that a load reflects the defaults as they stand at that moment.
 */
#include "gateway/UserDefaultsDictationRealtimeSettingsStore.h"

#include "platform/defaults/JsonFileUserDefaults.h"
#include "support/TemporaryHome.h"

#include <QDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

class RealtimeSettingsStoreTest : public ::testing::Test {
protected:
    test::TemporaryHome home;
    // Must stay declared after `home`: members are initialised in declaration order, and this path
    // is built from `home.configHome()`.
    platform::JsonFileUserDefaults defaults{
        QDir(home.configHome()).filePath(QStringLiteral("rezuror/defaults.json"))};
};

TEST_F(RealtimeSettingsStoreTest, EmptyDocumentGivesEveryFeatureOffButTheFastPathDefault)
{
    // Both values are tried because an expectation with only `false` would also pass if the
    // constructor argument were ignored. With `true`, the rollout field alone differs from a
    // default-constructed settings object.
    for (const bool fastPathDefault : {false, true}) {
        const DictationRealtimeSettings settings =
            UserDefaultsDictationRealtimeSettingsStore(defaults, fastPathDefault)
                .loadDictationRealtimeSettings();
        DictationRealtimeSettings expected;
        expected.isRealtimeFastPathRolloutEnabled = fastPathDefault;
        EXPECT_EQ(settings, expected);
        EXPECT_EQ(settings.isRealtimeFastPathOn(), fastPathDefault);
    }
}

TEST_F(RealtimeSettingsStoreTest, ReadsEveryKeyIntoItsOwnField)
{
    const QStringList flags = {
        "fastPath.rollout",        "fastPath.killSwitch",       "gateway.rollout",
        "gateway.killSwitch",      "serverFormatting.rollout",  "serverFormatting.killSwitch",
        "smartInsertion.rollout",  "smartInsertion.killSwitch", "editLearning.rollout",
        "editLearning.killSwitch", "contextSnapshotV2.rollout", "contextSnapshotV2.killSwitch"};
    using Field = bool DictationRealtimeSettings::*;
    // Paired with `flags` by index, so both lists need the same order and length. Entry 2, for
    // example, ties `gateway.rollout` to `isRealtimeGatewayRolloutEnabled`; a shorter list here
    // would be read past its end in the loop.
    const std::vector<Field> fields = {
        &DictationRealtimeSettings::isRealtimeFastPathRolloutEnabled,
        &DictationRealtimeSettings::isRealtimeFastPathKillSwitchEnabled,
        &DictationRealtimeSettings::isRealtimeGatewayRolloutEnabled,
        &DictationRealtimeSettings::isRealtimeGatewayKillSwitchEnabled,
        &DictationRealtimeSettings::isServerFormattingRolloutEnabled,
        &DictationRealtimeSettings::isServerFormattingKillSwitchEnabled,
        &DictationRealtimeSettings::isSmartInsertionRolloutEnabled,
        &DictationRealtimeSettings::isSmartInsertionKillSwitchEnabled,
        &DictationRealtimeSettings::isEditLearningRolloutEnabled,
        &DictationRealtimeSettings::isEditLearningKillSwitchEnabled,
        &DictationRealtimeSettings::isContextSnapshotV2RolloutEnabled,
        &DictationRealtimeSettings::isContextSnapshotV2KillSwitchEnabled};
    const UserDefaultsDictationRealtimeSettingsStore store(defaults, false);
    for (int i = 0; i < flags.size(); ++i) {
        const QString key = QStringLiteral("dictation.realtime.%1.enabled").arg(flags[i]);
        defaults.setBool(key, true);
        // Comparing the whole object, not just the field under test, also catches a key that leaks
        // into a second field. For i = 0 the key is `dictation.realtime.fastPath.rollout.enabled`,
        // and only the first field may be true.
        DictationRealtimeSettings expected;
        expected.*fields[i] = true;
        EXPECT_EQ(store.loadDictationRealtimeSettings(), expected) << key.toStdString();
        // Without this the flag would still be set on the next pass, where `expected` has a single
        // true field.
        defaults.removeObject(key);
    }
}

TEST_F(RealtimeSettingsStoreTest, KillSwitchTurnsARolledOutFeatureOff)
{
    defaults.setBool(QStringLiteral("dictation.realtime.smartInsertion.rollout.enabled"), true);
    const UserDefaultsDictationRealtimeSettingsStore store(defaults, true);
    EXPECT_TRUE(store.loadDictationRealtimeSettings().isSmartInsertionOn());
    defaults.setBool(QStringLiteral("dictation.realtime.smartInsertion.killSwitch.enabled"), true);
    defaults.setBool(QStringLiteral("dictation.realtime.fastPath.killSwitch.enabled"), true);
    const DictationRealtimeSettings killed = store.loadDictationRealtimeSettings();
    EXPECT_FALSE(killed.isSmartInsertionOn());
    // The rollout is true here through the constructor default, as no rollout key was written. The
    // kill switch leaves that field alone and only turns the combined answer off.
    EXPECT_TRUE(killed.isRealtimeFastPathRolloutEnabled);
    EXPECT_FALSE(killed.isRealtimeFastPathOn());
}

TEST_F(RealtimeSettingsStoreTest, AFlagOfAnotherKindGivesItsDefault)
{
    // Each text is the opposite of the default it must fall back to: "true" where the default is
    // false, and "false" where it is true. Converting the strings to booleans would therefore fail
    // both expectations.
    defaults.setString(QStringLiteral("dictation.realtime.gateway.rollout.enabled"),
                       QStringLiteral("true"));
    defaults.setString(QStringLiteral("dictation.realtime.fastPath.rollout.enabled"),
                       QStringLiteral("false"));
    const DictationRealtimeSettings settings =
        UserDefaultsDictationRealtimeSettingsStore(defaults, true).loadDictationRealtimeSettings();
    EXPECT_FALSE(settings.isRealtimeGatewayRolloutEnabled);
    EXPECT_TRUE(settings.isRealtimeFastPathRolloutEnabled);
}

TEST_F(RealtimeSettingsStoreTest, AllowListsAreKeptAsStoredOrReadEmptyWhenNotAllStrings)
{
    const QString applications =
        QStringLiteral("dictation.realtime.smartInsertion.allowedApplicationBundleIdentifiers");
    const QString providers =
        QStringLiteral("dictation.realtime.smartInsertion.allowedProviderIdentifiers");
    // The repeated entry and the capital letters show that nothing is deduplicated, sorted or
    // lowercased on the way: three entries go in and the same three come out.
    defaults.set(applications,
                 QVariantList{QStringLiteral("org.kde.kate"), QStringLiteral("Org.Example"),
                              QStringLiteral("org.kde.kate")});
    // One number among the strings empties the whole list; the valid `dictation-v2` is not kept on
    // its own.
    defaults.set(providers, QVariantList{QStringLiteral("dictation-v2"), qlonglong(3)});
    const UserDefaultsDictationRealtimeSettingsStore store(defaults, false);
    DictationRealtimeSettings settings = store.loadDictationRealtimeSettings();
    EXPECT_EQ(settings.smartInsertionAllowedApplicationIdentifiers,
              QStringList({"org.kde.kate", "Org.Example", "org.kde.kate"}));
    EXPECT_TRUE(settings.smartInsertionAllowedProviderIdentifiers.isEmpty());

    // A bare string is not taken as a list of one entry either.
    defaults.setString(providers, QStringLiteral("dictation-v2"));
    EXPECT_TRUE(
        store.loadDictationRealtimeSettings().smartInsertionAllowedProviderIdentifiers.isEmpty());
}

} // namespace
} // namespace rezuror
