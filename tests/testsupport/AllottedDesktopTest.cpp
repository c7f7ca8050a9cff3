// A test CTest allots one of scripts/test's private desktops must run on that desktop and no
// other: the test main takes the desktop's variables before anything reads them, and refuses
// to run on an allotment it cannot follow rather than fight another test over the shared one.

#include "ProbeRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Runs only when this executable runs itself with it named.
TEST(AllottedDesktopProbe, DISABLED_PrintsItsDesktop)
{
    std::printf("DISPLAY=%s\nPULSE_SERVER=%s\nREZUROR_PROBE_VALUE=%s\n",
                qgetenv("DISPLAY").constData(), qgetenv("PULSE_SERVER").constData(),
                qgetenv("REZUROR_PROBE_VALUE").constData());
}

rezuror::test::ProbeRun runDesktopProbe(const QString& allotment, const QString& desktopsFolder)
{
    return rezuror::test::runProbes(
        QStringLiteral("AllottedDesktopProbe.*"),
        {{QStringLiteral("CTEST_RESOURCE_GROUP_COUNT"), QStringLiteral("1")},
         {QStringLiteral("CTEST_RESOURCE_GROUP_0"), QStringLiteral("desktop")},
         {QStringLiteral("CTEST_RESOURCE_GROUP_0_DESKTOP"), allotment},
         {QStringLiteral("REZUROR_TEST_DESKTOPS_DIR"), desktopsFolder},
         // The probe draws nothing: the display it is given need not exist.
         {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
}

class AllottedDesktopTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QFile desktop(folder.filePath(QStringLiteral("2.env")));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        // As scripts/test-services writes them.
        desktop.write("export REZUROR_TEST_SERVICES_DIR='/tmp/rezuror-test-services.abc'\n"
                      "export DISPLAY=':42'\n"
                      "export PULSE_SERVER='unix:/tmp/rezuror-test-services.abc/pulse/native'\n"
                      "export REZUROR_PROBE_VALUE='it'\\''s here'\n"
                      "export NO_AT_BRIDGE=0\n");
    }
    QTemporaryDir folder;
};

TEST_F(AllottedDesktopTest, TheTestRunsWithTheVariablesOfItsDesktop)
{
    const rezuror::test::ProbeRun run =
        runDesktopProbe(QStringLiteral("id:2,slots:1"), folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("DISPLAY=:42\n"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(
        QStringLiteral("PULSE_SERVER=unix:/tmp/rezuror-test-services.abc/pulse/native\n")))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("REZUROR_PROBE_VALUE=it's here\n")))
        << run.output.toStdString();
}

TEST_F(AllottedDesktopTest, ADesktopThatWasNotStartedStopsTheTestBeforeItRuns)
{
    const rezuror::test::ProbeRun run =
        runDesktopProbe(QStringLiteral("id:3,slots:1"), folder.path());
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("the variables of desktop 3 cannot be read")))
        << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("DISPLAY="))) << run.output.toStdString();
}

} // namespace
