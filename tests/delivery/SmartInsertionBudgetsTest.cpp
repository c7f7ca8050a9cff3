/*
 * Resolves the four smart-insertion time budgets for each table row and compares them with the
 * expected durations. The environment is passed in as a map, so the real one of the test process
 * plays no part. In a development build the variable acts as a lower bound in milliseconds; a
 * release build disregards it.
 */
#include "delivery/SmartInsertionBudgets.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

struct BudgetsCase {
    const char* name;
    bool isDevelopmentBuild;
    std::optional<QString> value;
    std::chrono::nanoseconds capture;
    std::chrono::nanoseconds write;
    std::chrono::nanoseconds editFeedbackRead;
    std::chrono::nanoseconds selectionRead;
};

class Budgets : public testing::TestWithParam<BudgetsCase> {};

TEST_P(Budgets, OnlyADevelopmentBuildLengthensThem)
{
    const BudgetsCase& c = GetParam();
    QHash<QString, QString> environment;
    // Without a value the variable is absent from the map, not present and empty.
    if (c.value)
        environment.insert(SmartInsertionBudgets::developmentMinimumVariable, *c.value);
    const SmartInsertionBudgets budgets =
        SmartInsertionBudgets::resolved(c.isDevelopmentBuild, environment);
    EXPECT_EQ(budgets.capture, c.capture);
    EXPECT_EQ(budgets.write, c.write);
    EXPECT_EQ(budgets.editFeedbackRead, c.editFeedbackRead);
    EXPECT_EQ(budgets.selectionRead, c.selectionRead);
}

// Each budget becomes the larger of its system value and the variable: 80 lifts 30 and 50 to 80
// but leaves 120 and 1000 alone. Surrounding spaces are ignored, and text, zero, negative or
// overlong values leave all four unchanged.
INSTANTIATE_TEST_SUITE_P(
    SmartInsertionBudgets, Budgets,
    testing::Values(
        BudgetsCase{"SystemBudgetsWithoutTheVariable", true, std::nullopt, 30ms, 120ms, 50ms, 1000ms},
        BudgetsCase{"AReleaseBuildIgnoresTheVariable", false, QStringLiteral("5000"), 30ms, 120ms,
                    50ms, 1000ms},
        BudgetsCase{"ADevelopmentBuildLengthensEveryBudget", true, QStringLiteral(" 5000 "), 5000ms,
                    5000ms, 5000ms, 5000ms},
        BudgetsCase{"ShorterThanASystemBudgetKeepsThatOne", true, QStringLiteral("80"), 80ms, 120ms,
                    80ms, 1000ms},
        BudgetsCase{"NotANumberKeepsTheSystemBudgets", true, QStringLiteral("slow"), 30ms, 120ms,
                    50ms, 1000ms},
        BudgetsCase{"ZeroKeepsTheSystemBudgets", true, QStringLiteral("0"), 30ms, 120ms, 50ms, 1000ms},
        BudgetsCase{"NegativeKeepsTheSystemBudgets", true, QStringLiteral("-5000"), 30ms, 120ms,
                    50ms, 1000ms},
        BudgetsCase{"MoreThanADayKeepsTheSystemBudgets", true, QStringLiteral("9999999999999"),
                    30ms, 120ms, 50ms, 1000ms}),
    [](const testing::TestParamInfo<BudgetsCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
