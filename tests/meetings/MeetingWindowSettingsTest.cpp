/*
 * Checks how the window settings store reads and writes the flag that opens the meeting window
 * when a session starts. The table puts values of different kinds under the key, or none, and
 * loads them through the store. The last test goes the other way, saving through the store and
 * reading the key straight from the defaults.
 */
#include "meetings/UserDefaultsMeetingWindowSettingsStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

const QString autoOpenKey = QStringLiteral("meeting.window.auto_open_on_session_start");

struct StoredAutoOpenCase {
    const char* name;
    QVariant stored; // invalid: nothing stored
    bool expected;
};

class StoredMeetingWindowSettings : public testing::TestWithParam<StoredAutoOpenCase> {};

TEST_P(StoredMeetingWindowSettings, LoadAsTheDatabaseReadsABoolean)
{
    platform::InMemoryUserDefaults defaults;
    if (GetParam().stored.isValid())
        defaults.set(autoOpenKey, GetParam().stored);
    EXPECT_EQ(UserDefaultsMeetingWindowSettingsStore(defaults).loadMeetingWindowSettings().autoOpenOnSessionStart,
              GetParam().expected);
}

// Absent means true, but a value that cannot be read as true gives false. Text is judged after
// leading blanks, and a sign and leading zeros may come before the digit in "+007". Bytes are
// false even when they hold "1".
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredMeetingWindowSettings,
    testing::Values(StoredAutoOpenCase{"NothingStoredOpens", {}, true},
                    StoredAutoOpenCase{"StoredFalseKeepsClosed", false, false},
                    StoredAutoOpenCase{"StoredTrue", true, true},
                    StoredAutoOpenCase{"Zero", 0, false},
                    StoredAutoOpenCase{"NonZeroNumber", 2.5, true},
                    StoredAutoOpenCase{"NoText", QStringLiteral("no"), false},
                    StoredAutoOpenCase{"YesTextAfterBlanks", QStringLiteral("  yes"), true},
                    StoredAutoOpenCase{"SignedDigitText", QStringLiteral("+007"), true},
                    StoredAutoOpenCase{"EmptyText", QStringLiteral(""), false},
                    StoredAutoOpenCase{"DataIsFalse", QByteArray("1"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserDefaultsMeetingWindowSettingsStore, SavesTheFlagAsABooleanAndReadsItBack)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsMeetingWindowSettingsStore store(defaults);
    // False goes first because an absent value loads as true, so reading false back proves that
    // the save reached the key.
    store.saveMeetingWindowSettings({false});
    EXPECT_EQ(defaults.boolValue(autoOpenKey), false);
    EXPECT_EQ(store.loadMeetingWindowSettings(), MeetingWindowSettings{false});
    store.saveMeetingWindowSettings({true});
    EXPECT_EQ(defaults.boolValue(autoOpenKey), true);
}

} // namespace
} // namespace rezuror
