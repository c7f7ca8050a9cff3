/*
 * Checks what the speaker settings store reads from the user defaults for a sort flag and a
 * minimum confidence that are absent, of the wrong kind or out of range. Each case fills a fresh
 * in-memory store, loads through the settings store and compares both fields, so a case that sets
 * one key also proves the other keeps its default.
 */
#include "meetings/UserDefaultsMeetingSpeakerSettingsStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

struct StoredSpeakerSettingsCase {
    const char* name;
    QVariant sort;       // invalid: nothing stored
    QVariant confidence; // invalid: nothing stored
    bool sortEnabled;
    double minimumConfidence;
};

// The confidence minimum's readings are also proven through the composition root
// (tests/ui MeetingSpeakerThreshold); here the store itself, with its sort flag.
class StoredMeetingSpeakerSettings : public testing::TestWithParam<StoredSpeakerSettingsCase> {};

TEST_P(StoredMeetingSpeakerSettings, ReadAsTheirKindsAllow)
{
    platform::InMemoryUserDefaults defaults;
    // An invalid variant is not written at all, so the key stays absent and the defaults apply:
    // sorting on, 0.55.
    if (GetParam().sort.isValid())
        defaults.set(QStringLiteral("dictation.meeting.speaker.sort.enabled"), GetParam().sort);
    if (GetParam().confidence.isValid())
        defaults.set(QStringLiteral("dictation.meeting.speaker.confidence.min"),
                     GetParam().confidence);
    const MeetingSpeakerSettings settings =
        UserDefaultsMeetingSpeakerSettingsStore(defaults).loadMeetingSpeakerSettings();
    EXPECT_EQ(settings.isSpeakerSortEnabled, GetParam().sortEnabled);
    EXPECT_DOUBLE_EQ(settings.minimumSpeakerConfidence, GetParam().minimumConfidence);
}

// The text "false" is not taken as a boolean, so sorting stays on. A stored 0.0 is kept and not
// mistaken for absent, and -0.2 is raised to 0.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredMeetingSpeakerSettings,
    testing::Values(
        StoredSpeakerSettingsCase{"NothingStored", {}, {}, true, 0.55},
        StoredSpeakerSettingsCase{"SortOff", QVariant(false), {}, false, 0.55},
        StoredSpeakerSettingsCase{
            "SortAsTextIsNotABoolean", QVariant(QStringLiteral("false")), {}, true, 0.55},
        StoredSpeakerSettingsCase{"ZeroConfidence", {}, QVariant(0.0), true, 0.0},
        StoredSpeakerSettingsCase{"SlightlyNegativeConfidence", {}, QVariant(-0.2), true, 0.0}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace rezuror
