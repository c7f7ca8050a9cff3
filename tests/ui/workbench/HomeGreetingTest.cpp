// The Home panel's greeting by the hour and the first name it addresses.
#include "ui/workbench/HomeGreeting.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// Checks two text functions by table: one turns a time of day into a greeting, the other takes the
// name to address out of a full name.
struct GreetingCase {
    const char* name;
    int hour;
    int minute;
    const char* greeting;
};

class TimeOfDayGreetingTest : public testing::TestWithParam<GreetingCase> {};

TEST_P(TimeOfDayGreetingTest, ByTheLocalHour)
{
    // The date is the same for all cases, so just the hour and minute can make the greetings
    // differ.
    const QDateTime at(QDate(2026, 3, 4), QTime(GetParam().hour, GetParam().minute));
    EXPECT_EQ(HomeGreeting::timeOfDayGreeting(at).toStdString(), GetParam().greeting);
}

// Each change of greeting is checked from both sides: 4:59 and 5:00, 11:59 and 12:00, 16:59 and
// 17:00, 21:59 and 22:00. "Working late" runs across midnight, from 22:00 to 4:59.
INSTANTIATE_TEST_SUITE_P(
    Hours, TimeOfDayGreetingTest,
    testing::Values(GreetingCase{"Midnight", 0, 0, "Working late"},
                    GreetingCase{"JustBeforeFive", 4, 59, "Working late"},
                    GreetingCase{"Five", 5, 0, "Good morning"},
                    GreetingCase{"JustBeforeNoon", 11, 59, "Good morning"},
                    GreetingCase{"Noon", 12, 0, "Good afternoon"},
                    GreetingCase{"JustBeforeFive_PM", 16, 59, "Good afternoon"},
                    GreetingCase{"FivePM", 17, 0, "Good evening"},
                    GreetingCase{"JustBeforeTen_PM", 21, 59, "Good evening"},
                    GreetingCase{"TenPM", 22, 0, "Working late"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FirstNameCase {
    const char* name;
    const char* fullName;
    const char* firstName;
};

class HomeFirstNameTest : public testing::TestWithParam<FirstNameCase> {};

TEST_P(HomeFirstNameTest, FirstSpaceSeparatedPiece)
{
    EXPECT_EQ(HomeGreeting::homeFirstName(QString::fromUtf8(GetParam().fullName)).toStdString(),
              GetParam().firstName);
}

// A space splits the name but a tab does not, so "Ada\tMaria" stays in one piece. Leading spaces
// give no empty first piece, and a name of nothing but white space counts as empty and becomes
// "there".
INSTANTIATE_TEST_SUITE_P(
    Names, HomeFirstNameTest,
    testing::Values(FirstNameCase{"TwoWordsWithExtraSpaces", "  Ada   Lovelace  ", "Ada"},
                    FirstNameCase{"OneWord", "Grace", "Grace"},
                    FirstNameCase{"Empty", "", "there"},
                    FirstNameCase{"Blank", " \n\t ", "there"},
                    FirstNameCase{"TabStaysInsideAPiece", "Ada\tMaria Lovelace", "Ada\tMaria"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
