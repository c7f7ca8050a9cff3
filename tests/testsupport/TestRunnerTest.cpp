// A test process that runs a whole suite must still bound each case and name the one that
// overran, and must say when it skipped everything, or CTest would report a hung case as a
// suite time-out and a suite with nothing to test as passed.

#include "ProbeRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The probes run only when this executable runs itself with them named.
TEST(TestRunnerProbe, DISABLED_OverrunsItsTime)
{
    std::this_thread::sleep_for(60s);
}

TEST(TestRunnerProbe, DISABLED_TakesMostOfItsTime)
{
    std::this_thread::sleep_for(1200ms);
}

TEST(TestRunnerProbe, DISABLED_TakesMostOfItsTimeAgain)
{
    std::this_thread::sleep_for(1200ms);
}

TEST(TestRunnerProbe, DISABLED_Skips)
{
    GTEST_SKIP() << "nothing to test here";
}

TEST(TestRunnerProbe, DISABLED_Passes)
{
    SUCCEED();
}

rezuror::test::ProbeRun runProbes(const QString& filter, const QString& caseTimeout)
{
    return rezuror::test::runProbes(filter,
                                    {{QStringLiteral("REZUROR_TEST_CASE_TIMEOUT"), caseTimeout}});
}

struct RunnerCase {
    std::string name;
    QString filter;
    QString caseTimeout;
    int exitCode;
    std::vector<QString> shown;
    std::vector<QString> notShown;
};

void PrintTo(const RunnerCase& runnerCase, std::ostream* out)
{
    *out << runnerCase.name;
}

class TestRunnerTest : public testing::TestWithParam<RunnerCase> {};

TEST_P(TestRunnerTest, RunsTheProbesAsExpected)
{
    const RunnerCase& expected = GetParam();
    const rezuror::test::ProbeRun run = runProbes(expected.filter, expected.caseTimeout);
    EXPECT_EQ(run.exitCode, expected.exitCode) << run.output.toStdString();
    for (const QString& text : expected.shown) {
        EXPECT_TRUE(run.output.contains(text)) << text.toStdString() << " missing in:\n"
                                               << run.output.toStdString();
    }
    for (const QString& text : expected.notShown) {
        EXPECT_FALSE(run.output.contains(text)) << text.toStdString() << " shown in:\n"
                                                << run.output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Probes, TestRunnerTest,
    testing::Values(
        RunnerCase{"aCaseThatOverrunsIsNamedAndFailsTheRun",
                   "TestRunnerProbe.DISABLED_OverrunsItsTime:TestRunnerProbe.DISABLED_Passes",
                   "1",
                   124,
                   {"[  TIMEOUT ] TestRunnerProbe.DISABLED_OverrunsItsTime did not finish "
                    "within 1 s"},
                   {"[  PASSED  ]"}},
        // Together the two cases take longer than the limit; each alone does not.
        RunnerCase{"theLimitHoldsForEachCaseNotForTheRun",
                   "TestRunnerProbe.DISABLED_TakesMostOfItsTime*",
                   "2",
                   0,
                   {"[  PASSED  ] 2 tests."},
                   {"TIMEOUT"}},
        RunnerCase{"aRunThatOnlySkippedSaysSo",
                   "TestRunnerProbe.DISABLED_Skips",
                   "10",
                   0,
                   {"[rezuror] every case skipped"},
                   {}},
        RunnerCase{"aRunThatPassedSomethingDoesNotSayItSkippedEverything",
                   "TestRunnerProbe.DISABLED_Skips:TestRunnerProbe.DISABLED_Passes",
                   "10",
                   0,
                   {"[  PASSED  ] 1 test."},
                   {"every case skipped"}}),
    [](const testing::TestParamInfo<RunnerCase>& info) { return info.param.name; });

} // namespace
