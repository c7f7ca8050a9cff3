// How long one smart-insertion target capture takes over the session's accessibility bus,
// against the program's 30 ms capture budget: the Qt text target with a caret in its line
// field, read `count` times (first argument, default 200) with a budget large enough never to
// cut a reading short, then as often with the program's own budget. Prints the median, 95th
// percentile and longest reading, and how many readings under the program's budget came back
// whole; run it on an idle machine and beside a loaded one to see the margin.

#include "delivery/SystemSmartInsertionAtSpiClient.h"
#include "delivery/SystemSmartInsertionTargetCaptor.h"
#include "delivery/targets/TextTargetProcess.h"
#include "platform/accessibility/AtSpiAccessibility.h"
#include "platform/workspace/X11Workspace.h"
#include "support/TestServices.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace rezuror;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double percentile(std::vector<double> values, int percent)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return 0;
    const std::size_t index = values.size() * static_cast<std::size_t>(percent) / 100;
    return values[std::min(index, values.size() - 1)];
}

struct Readings {
    std::vector<double> milliseconds;
    int whole = 0;
};

Readings capture(SystemSmartInsertionTargetCaptor& captor, int count)
{
    Readings readings;
    for (int index = 0; index < count; ++index) {
        const auto start = Clock::now();
        const SmartInsertionTargetSnapshot snapshot = captor.captureTarget();
        readings.milliseconds.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (snapshot.isEligibleTextTarget())
            ++readings.whole;
    }
    return readings;
}

void report(const char* what, const Readings& readings)
{
    std::printf("%-22s median %6.1f ms, p95 %6.1f ms, longest %6.1f ms, whole %d of %zu\n", what,
                percentile(readings.milliseconds, 50), percentile(readings.milliseconds, 95),
                percentile(readings.milliseconds, 100), readings.whole,
                readings.milliseconds.size());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    for (const auto service : {test::TestService::x11Display, test::TestService::atspi}) {
        if (const QString missing = test::missingServiceReason(service); !missing.isEmpty()) {
            std::fprintf(stderr, "%s (source scripts/test-services start)\n", qPrintable(missing));
            // Skipped (ctest's 77) as the tests skip, but never in CI, which starts them all.
            return test::runningInCI() ? 1 : 77;
        }
    }

    auto target = test::TextTargetProcess::startQtTarget();
    if (!target) {
        std::fprintf(stderr, "the Qt text target did not start (DISPLAY and the AT-SPI bus?)\n");
        return 1;
    }
    target->command(QStringLiteral("activate"));
    target->command(QStringLiteral("set line ") + test::percentEncoded(QStringLiteral("ready")));
    target->command(QStringLiteral("focus line"));

    auto accessibility = std::make_shared<platform::AtSpiAccessibility>();
    auto workspace = std::make_shared<platform::X11Workspace>();
    auto client = std::make_shared<SystemSmartInsertionAtSpiClient>(accessibility, workspace);
    SystemSmartInsertionTargetCaptor generous(client, 5s);
    const bool ready = test::waitUntil(
        [&] {
            const auto frontmost = workspace->frontmostApplication();
            return frontmost && frontmost->processIdentifier == target->processIdentifier() &&
                   generous.captureTarget().isEligibleTextTarget();
        },
        30s);
    if (!ready) {
        std::fprintf(stderr, "the text target's line field never became a whole target\n");
        return 1;
    }
    report("without a budget:", capture(generous, count));
    SystemSmartInsertionTargetCaptor program(client);
    report("program budget 30 ms:", capture(program, count));
    return 0;
}
