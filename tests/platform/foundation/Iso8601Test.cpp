/*
 * Checks that times are written as UTC text and read back as instants. The parser returns an
 * optional that stays empty for refused text, so the tests look at it before they use the value.
 * The table test sends accepted text through the formatter again, which brings different offsets
 * to one comparable form.
 */
#include "platform/foundation/Iso8601.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace rezuror::platform;

TEST(Iso8601, FormatsUtcWithWholeSecondsAndZ)
{
    // The offset is 7200 seconds, so 05:21:10 becomes 03:21:10 in UTC. The 987 ms are cut off;
    // rounding would give second 11.
    const QDateTime local(QDate(2026, 12, 15), QTime(5, 21, 10, 987), QTimeZone(2 * 3600));
    EXPECT_EQ(formatIso8601(local).toStdString(), "2026-12-15T03:21:10Z");
}

TEST(Iso8601, ParsesWhatItFormats)
{
    const QDateTime date(QDate(2024, 2, 29), QTime(23, 59, 59), QTimeZone::utc());
    const auto parsed = parseIso8601(formatIso8601(date));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, date);
}

TEST(Iso8601, ParsingRules)
{
    struct Case {
        const char* text;
        FractionalSeconds fractions;
        const char* expectedUtc; // nullptr: refused
    };
    // An offset is subtracted to reach UTC: 03:04:05-0130 becomes 04:34:05.
    const Case cases[] = {
        {"2026-01-02T03:04:05Z", FractionalSeconds::reject, "2026-01-02T03:04:05Z"},
        {"2026-01-02T03:04:05+02:00", FractionalSeconds::reject, "2026-01-02T01:04:05Z"},
        {"2026-01-02T03:04:05-0130", FractionalSeconds::reject, "2026-01-02T04:34:05Z"},
        {"2026-01-02T03:04:05.250Z", FractionalSeconds::reject, nullptr},
        {"2026-01-02T03:04:05.250Z", FractionalSeconds::accept, "2026-01-02T03:04:05Z"},
        {"2026-01-02T03:04:05", FractionalSeconds::reject, nullptr},
        {"2026-02-30T03:04:05Z", FractionalSeconds::reject, nullptr},
        {"2026-01-02T24:00:00Z", FractionalSeconds::reject, nullptr},
        {"2026-01-02 03:04:05Z", FractionalSeconds::reject, nullptr},
        {"", FractionalSeconds::accept, nullptr},
    };
    for (const Case& c : cases) {
        const auto parsed = parseIso8601(QString::fromLatin1(c.text), c.fractions);
        if (c.expectedUtc == nullptr) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        } else {
            ASSERT_TRUE(parsed.has_value()) << c.text;
            // The formatted text has no fraction, so the accepted .250 row expects plain 03:04:05Z
            // here.
            EXPECT_EQ(formatIso8601(*parsed).toStdString(), c.expectedUtc) << c.text;
        }
    }
}

TEST(Iso8601, AcceptedFractionIsKeptInTheValue)
{
    const auto parsed = parseIso8601(QStringLiteral("2026-01-02T03:04:05.25Z"), FractionalSeconds::accept);
    ASSERT_TRUE(parsed.has_value());
    // The digits are a decimal fraction of a second: .25 means 250 ms, not 25.
    EXPECT_EQ(parsed->time().msec(), 250);
}
