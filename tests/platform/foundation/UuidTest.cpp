/*
 * Checks that new identifiers have the upper-case 8-4-4-4-12 shape, and that parsing gives equal
 * values for differently written forms of one identifier.
 */
#include "platform/foundation/Uuid.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace rezuror::platform;

TEST(Uuid, NewIdentifiersAreUpperCaseWithoutBraces)
{
    const QRegularExpression shape(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString first = newUpperUuidString();
    EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
    // A second call must give another value, which a constant of the right shape would not.
    EXPECT_NE(first, newUpperUuidString());
}

TEST(Uuid, ParsesEitherCaseAndRefusesOtherText)
{
    const auto upper = parseUuid(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    // Braces and lower case are both accepted on input, while the output below has neither.
    const auto lower = parseUuid(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(upperUuidString(*lower).toStdString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_FALSE(parseUuid(QStringLiteral("not-a-uuid")).has_value());
    EXPECT_FALSE(parseUuid(QString()).has_value());
}
