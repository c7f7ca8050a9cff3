/*
 * Pins the texts shown for update checks, the ordering of version strings, the choice of feed
 * address and the refusal of unacceptable feeds. Durations and versions run as tables, where a new
 * row becomes a test of its own; the remaining tests build their values inline. Nothing is shared
 * between tests, so their order does not matter.
 */
#include "platform/updates/SoftwareUpdateStatus.h"
#include "platform/updates/FeedSoftwareUpdateChecker.h"
#include "platform/updates/UpdateFeed.h"

#include <gtest/gtest.h>

#include <string>

namespace rezuror::platform {
namespace {

struct DurationCase {
    double seconds;
    const char* expected;
};

class UpdateIntervalTest : public testing::TestWithParam<DurationCase> {};

TEST_P(UpdateIntervalTest, PicksTheLargestWholeUnit)
{
    EXPECT_EQ(SoftwareUpdateStatus::formatDuration(GetParam().seconds).toStdString(),
              GetParam().expected);
}

// A unit is used only when it divides the rounded time evenly: 5400 is not a multiple of 3600 and
// stays "90 minutes", and 90000 is 25 hours but no whole number of days. Rounding comes first, so
// 59.6 becomes 60 and reads "1 minute". Zero and negative values stay in seconds.
INSTANTIATE_TEST_SUITE_P(
    Intervals, UpdateIntervalTest,
    testing::Values(DurationCase{14400, "4 hours"}, DurationCase{5400, "90 minutes"},
                    DurationCase{90000, "25 hours"}, DurationCase{90, "90 seconds"},
                    DurationCase{86400, "1 day"}, DurationCase{172800, "2 days"},
                    DurationCase{3600, "1 hour"}, DurationCase{60, "1 minute"},
                    DurationCase{1, "1 second"}, DurationCase{0, "0 seconds"},
                    DurationCase{59.6, "1 minute"}, DurationCase{-5, "-5 seconds"}));

TEST(SoftwareUpdateStatusTest, AutomaticChecksDescription)
{
    SoftwareUpdateStatus status;
    EXPECT_EQ(status.automaticChecksDescription().toStdString(), "Off");
    status.automaticallyChecksForUpdates = true;
    EXPECT_EQ(status.automaticChecksDescription().toStdString(), "On");
    // The interval is in seconds, 14400 being 4 times 3600. Until it is set, the description is a
    // plain "On".
    status.updateCheckInterval = 14400;
    EXPECT_EQ(status.automaticChecksDescription().toStdString(), "On \u2014 every 4 hours");
}

TEST(SoftwareUpdateStatusTest, ResultTexts)
{
    using Kind = SoftwareUpdateLastResult::Kind;
    EXPECT_EQ(SoftwareUpdateLastResult::failed({}).title().toStdString(), "Check failed");
    // A failure without a message must still explain itself, but the wording is left open. A given
    // message is passed through unchanged.
    EXPECT_FALSE(SoftwareUpdateLastResult::failed({}).detail().isEmpty());
    EXPECT_EQ(SoftwareUpdateLastResult::failed(QStringLiteral("boom")).detail().toStdString(),
              "boom");
    // The outer parentheses are needed: the preprocessor does not group by braces and would split
    // the macro argument at the comma.
    EXPECT_EQ((SoftwareUpdateLastResult{Kind::neverChecked, {}}).detail().toStdString(),
              "No update check has run in this app session.");
    EXPECT_EQ((SoftwareUpdateLastResult{Kind::noUpdateFound, {}}).title().toStdString(),
              "Up to date");
    EXPECT_EQ((SoftwareUpdateLastResult{Kind::permissionBlocked, {}}).title().toStdString(),
              "Permission needed");
}

struct VersionCase {
    const char* left;
    const char* right;
    int expected;
};

class VersionCompareTest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionCompareTest, ComparesNumericParts)
{
    EXPECT_EQ(compareSoftwareVersions(QString::fromLatin1(GetParam().left),
                                      QString::fromLatin1(GetParam().right)),
              GetParam().expected);
}

// Parts compare as numbers, so 10 beats 9 where a text comparison would say the opposite. A
// missing part counts as zero, a leading "v" is ignored, a suffix sorts before its plain release,
// and text without numbers sorts below 0.0.1.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionCompareTest,
    testing::Values(VersionCase{"1.10.0", "1.9.2", 1}, VersionCase{"1.2", "1.2.0", 0},
                    VersionCase{"0.1.0", "0.1.1", -1}, VersionCase{"1.2.0-beta", "1.2.0", -1},
                    VersionCase{"v2.0", "1.99", 1}, VersionCase{"garbage", "0.0.1", -1}));

TEST(UpdateFeedURLTest, OverrideOnlyInDevelopmentBuilds)
{
    const QString builtIn = QStringLiteral("https://downloads.example/appcast.xml");
    const QHash<QString, QString> environment{{FeedSoftwareUpdateChecker::feedOverrideVariable,
                                               QStringLiteral("https://127.0.0.1/feed")}};
    // The override needs both the development flag and the variable: the next two checks take away
    // one at a time and expect the built-in address.
    EXPECT_EQ(FeedSoftwareUpdateChecker::feedURLString(environment, true, builtIn).toStdString(),
              "https://127.0.0.1/feed");
    EXPECT_EQ(FeedSoftwareUpdateChecker::feedURLString(environment, false, builtIn), builtIn);
    EXPECT_EQ(FeedSoftwareUpdateChecker::feedURLString({}, true, builtIn), builtIn);
}

TEST(UpdateFeedTest, RefusesAFeedWithAnUnsignedRelease)
{
    // The enclosure carries an address and no signature. One such item voids the whole feed
    // instead of being skipped, and truncated XML likewise gives no value.
    const QByteArray feed = "<rss><channel><item><version>2.0</version>"
                            "<enclosure url=\"https://x/a.tar\"/></item></channel></rss>";
    EXPECT_FALSE(parseUpdateFeed(feed).has_value());
    EXPECT_FALSE(parseUpdateFeed("<rss><channel><item>").has_value());
}

} // namespace
} // namespace rezuror::platform
