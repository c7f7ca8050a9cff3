/*
 * Checks how two accessibility-dependent flags are stored, gated by permission and changed on
 * request. A pure function masks the intended flags by the permission status, the store turns user
 * defaults into flags, and the model joins both with a permission source and an alert presenter.
 * The fixture tests drive the model through in-memory defaults and a scripted permission, so a
 * test sets the status directly and then refreshes. That refresh matters: the model's effective
 * flags follow the status it last read, not the one the permission source would report now.
 */
#include "delivery/AccessibilityDependentSettingsModel.h"
#include "delivery/AccessibilityPermissionControlling.h"
#include "delivery/UserDefaultsAccessibilityDependentSettingsStore.h"

#include "platform/defaults/InMemoryUserDefaults.h"

#include "RecordingAlertPresenter.h"

#include <gtest/gtest.h>

using namespace rezuror;

namespace {

using Store = UserDefaultsAccessibilityDependentSettingsStore;
constexpr auto trusted = AccessibilityPermissionStatus::trusted;
constexpr auto notTrusted = AccessibilityPermissionStatus::notTrusted;

// One table row. The name becomes the suffix of the generated test name, so it must be unique in
// the table and hold only letters, digits and underscores.
struct EffectiveCase {
    const char* name;
    AccessibilityDependentSettings intended;
    AccessibilityPermissionStatus status;
    AccessibilityDependentSettings effective;
};

class EffectiveSettings : public ::testing::TestWithParam<EffectiveCase> {};

// The desktop's answer to "is this process trusted", and to a request for access.
class ScriptedPermission : public AccessibilityPermissionControlling {
public:
    AccessibilityPermissionStatus currentStatus() override { return status; }
    // A grant changes status before the return value is computed, so the caller's true and a later
    // currentStatus() agree. Without grantsOnRequest the status is left alone, and a source
    // already trusted still returns true.
    bool requestAccess() override
    {
        ++requests;
        if (grantsOnRequest) {
            status = AccessibilityPermissionStatus::trusted;
        }
        return status == AccessibilityPermissionStatus::trusted;
    }
    AccessibilityPermissionStatus status = AccessibilityPermissionStatus::notTrusted;
    bool grantsOnRequest = false;
    int requests = 0;
};

} // namespace

TEST_P(EffectiveSettings, FlagsApplyOnlyWhileTrusted)
{
    const EffectiveCase row = GetParam();
    EXPECT_EQ(effectiveAccessibilityDependentSettings(row.intended, row.status), row.effective);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EffectiveSettings,
    ::testing::Values(
        EffectiveCase{"bothOnTrusted", {true, true}, trusted, {true, true}},
        EffectiveCase{"bothOnNotTrusted", {true, true}, notTrusted, {false, false}},
        EffectiveCase{"contextOnlyTrusted", {true, false}, trusted, {true, false}},
        EffectiveCase{"pasteOnlyTrusted", {false, true}, trusted, {false, true}},
        EffectiveCase{"pasteOnlyNotTrusted", {false, true}, notTrusted, {false, false}},
        EffectiveCase{"bothOffTrusted", {false, false}, trusted, {false, false}},
        EffectiveCase{"bothOffNotTrusted", {false, false}, notTrusted, {false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// The default passed to the store fills in for a key that is absent or holds another type, one key
// at a time. Here the context key holds the string "true", which does not count as a boolean: it
// reads as false with default false and as true with default true, while the stored paste value
// false wins in both loads.
TEST(UserDefaultsAccessibilityDependentSettingsStore, MissingOrNonBooleanValuesTakeTheDefault)
{
    platform::InMemoryUserDefaults defaults;
    EXPECT_EQ(Store(defaults, true).loadAccessibilityDependentSettings(),
              (AccessibilityDependentSettings{true, true}));
    EXPECT_EQ(Store(defaults, false).loadAccessibilityDependentSettings(),
              (AccessibilityDependentSettings{false, false}));
    defaults.setString(Store::contextEnabledKey, QStringLiteral("true"));
    defaults.setBool(Store::autoPasteEnabledKey, false);
    EXPECT_EQ(Store(defaults, false).loadAccessibilityDependentSettings(),
              (AccessibilityDependentSettings{false, false}));
    EXPECT_EQ(Store(defaults, true).loadAccessibilityDependentSettings(),
              (AccessibilityDependentSettings{true, false}));
    // Saving writes both keys as booleans, which also replaces the string left under the context
    // key.
    Store(defaults, true).saveAccessibilityDependentSettings({false, true});
    EXPECT_EQ(defaults.boolValue(Store::contextEnabledKey), false);
    EXPECT_EQ(defaults.boolValue(Store::autoPasteEnabledKey), true);
}

namespace {

// The store starts empty with default true, so a test that saves nothing begins with both flags
// intended.
class SettingsModel : public ::testing::Test {
protected:
    platform::InMemoryUserDefaults defaults_;
    Store store_{defaults_, true};
    ScriptedPermission permission_;
    test::RecordingAlertPresenter alerts_;
    int settingsOpened_ = 0;
    // Members are initialized in declaration order, and this initializer uses the store,
    // permission and alerts, so model_ has to stay below them. The callback counts how often the
    // model asks for the system settings to be opened.
    AccessibilityDependentSettingsModel model_{store_, permission_, alerts_, [this] {
                                                   ++settingsOpened_;
                                               }};
};

} // namespace

TEST_F(SettingsModel, FreshInstallWithoutTrustKeepsTheChoiceButAppliesNothing)
{
    model_.refreshPermissionStatus();
    EXPECT_EQ(model_.intendedSettings(), (AccessibilityDependentSettings{true, true}));
    EXPECT_EQ(model_.effectiveSettings(), (AccessibilityDependentSettings{false, false}));
    EXPECT_TRUE(alerts_.presented.empty());

    // Changing the scripted status alone does nothing to the model; the refresh after it brings
    // the untouched choice into effect.
    permission_.status = trusted;
    model_.refreshPermissionStatus();
    EXPECT_EQ(model_.effectiveSettings(), (AccessibilityDependentSettings{true, true}));
}

// Only the paste flag goes from off to on here, and that is enough to trigger one access request.
// When it is denied, the whole change is dropped: intended flags and stored values stay at {true,
// false}.
TEST_F(SettingsModel, SwitchingOnWithoutTrustIsRefusedWithTheAlertAndSpringsBack)
{
    store_.saveAccessibilityDependentSettings({true, false});
    model_.refreshPermissionStatus();
    EXPECT_FALSE(model_.requestSettingsChange({true, true}));
    EXPECT_EQ(permission_.requests, 1);
    ASSERT_EQ(alerts_.presented.size(), 1U);
    EXPECT_EQ(alerts_.presented.front(), AccessibilityPermissionAlertConfiguration::standard());
    EXPECT_EQ(model_.intendedSettings(), (AccessibilityDependentSettings{true, false}));
    EXPECT_EQ(defaults_.boolValue(Store::autoPasteEnabledKey), false);
    // Following the alert's settings action must reach the callback given to the model.
    alerts_.openSettingsOfLast();
    EXPECT_EQ(settingsOpened_, 1);
}

// The paste flag stays on in this request, yet no access is asked for, because it was already on.
// What counts is a flag being switched on, not one being on. The change is saved although nothing
// is effective without trust.
TEST_F(SettingsModel, SwitchingOffNeverNeedsTrust)
{
    model_.refreshPermissionStatus();
    EXPECT_TRUE(model_.requestSettingsChange({false, true}));
    EXPECT_EQ(permission_.requests, 0);
    EXPECT_EQ(defaults_.boolValue(Store::contextEnabledKey), false);
    EXPECT_EQ(model_.effectiveSettings(), (AccessibilityDependentSettings{false, false}));
}

TEST_F(SettingsModel, GrantedRequestSavesAndApplies)
{
    store_.saveAccessibilityDependentSettings({false, false});
    model_.refreshPermissionStatus();
    permission_.grantsOnRequest = true;
    EXPECT_TRUE(model_.requestSettingsChange({false, true}));
    EXPECT_TRUE(alerts_.presented.empty());
    // The status is re-read at the next refresh; the saved flag is already intended.
    model_.refreshPermissionStatus();
    EXPECT_EQ(model_.effectiveSettings(), (AccessibilityDependentSettings{false, true}));
}

TEST_F(SettingsModel, LosingTrustTurnsEveryFlagOffAtTheNextRefreshOnly)
{
    permission_.status = trusted;
    model_.refreshPermissionStatus();
    EXPECT_EQ(model_.effectiveSettings(), (AccessibilityDependentSettings{true, true}));
    permission_.status = notTrusted;
    // The effective flags stay on although the permission source already says notTrusted.
    model_.revalidate(); // a recording start reloads the settings, not the status
    EXPECT_EQ(model_.effectiveSettings(), (AccessibilityDependentSettings{true, true}));
    model_.refreshPermissionStatus();
    EXPECT_EQ(model_.effectiveSettings(), (AccessibilityDependentSettings{false, false}));
    EXPECT_EQ(model_.intendedSettings(), (AccessibilityDependentSettings{true, true}));
}
