#include "support/AllottedDesktop.h"
#include "support/CaseWatchdog.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Says so in one line when every case that ran was skipped (a service the cases need is
// missing): CTest then reports a test that runs a whole suite as skipped, not as passed.
class EverySkippedNotice : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit) override
    {
        if (unit.skipped_test_count() > 0 && unit.successful_test_count() == 0 &&
            unit.failed_test_count() == 0) {
            std::printf("[rezuror] every case skipped\n");
            std::fflush(stdout);
        }
    }
};

} // namespace

// Every test executable gets a QApplication so that timers, sockets, D-Bus and widgets
// work. Without a chosen platform the tests draw off screen; X11 tests ask for xcb.
int main(int argc, char** argv)
{
    if (const QString failure = rezuror::test::useAllottedDesktop(); !failure.isEmpty()) {
        std::fprintf(stderr, "[rezuror] %s\n", qPrintable(failure));
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new EverySkippedNotice);
    if (const auto limit = rezuror::test::CaseWatchdog::limitFromEnvironment()) {
        listeners.Append(new rezuror::test::CaseWatchdog(*limit));
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
