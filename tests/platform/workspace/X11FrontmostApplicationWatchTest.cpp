// The frontmost application followed through the window manager's announcements on the test
// display: two programs take turns in front, and the display is asked only after each turn.
#include "platform/workspace/X11FrontmostApplicationWatch.h"
#include "platform/workspace/X11Workspace.h"

#include "../../delivery/paste_x11/TargetWindowProcess.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <atomic>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// The real workspace, counting how often it is asked (each ask is a wait for the X server).
class CountedX11Workspace final : public platform::Workspace {
public:
    std::optional<platform::RunningApplication> frontmostApplication() override
    {
        ++asks;
        return workspace.frontmostApplication();
    }

    platform::X11Workspace workspace;
    std::atomic<int> asks{0};
};

std::optional<QString> identifierOf(const std::optional<platform::RunningApplication>& application)
{
    return application ? application->applicationIdentifier() : std::nullopt;
}

TEST(X11FrontmostApplicationWatch, FollowsActivationsAndAsksTheDisplayOnlyAfterOne)
{
    REZUROR_REQUIRE_DISPLAY();
    test::TargetWindowProcess zoom(QStringLiteral("zoom"));
    test::TargetWindowProcess slack(QStringLiteral("slack"));
    ASSERT_TRUE(zoom.isReady());
    ASSERT_TRUE(slack.isReady());
    // The window manager may give a new window the focus a moment after it shows: each takes
    // it once, so that the last activation is the one that holds.
    ASSERT_TRUE(slack.activate());
    ASSERT_TRUE(zoom.activate());

    const auto counted = std::make_shared<CountedX11Workspace>();
    const auto watch = platform::X11FrontmostApplicationWatch::create(counted);
    ASSERT_NE(watch, nullptr);
    int changes = 0;
    QObject::connect(watch.get(), &platform::FrontmostApplicationWatch::frontmostApplicationChanged,
                     [&] { ++changes; });
    ASSERT_TRUE(test::waitUntil(
        [&] { return identifierOf(watch->frontmostApplication()) == QStringLiteral("zoom"); }, 10s))
        << identifierOf(watch->frontmostApplication()).value_or(QStringLiteral("none")).toStdString()
        << " in front, the display says "
        << identifierOf(counted->workspace.frontmostApplication())
               .value_or(QStringLiteral("none"))
               .toStdString();
    const int asksAfterZoom = counted->asks;
    for (int refresh = 0; refresh < 100; ++refresh) {
        EXPECT_EQ(identifierOf(watch->frontmostApplication()), QStringLiteral("zoom"));
    }
    EXPECT_EQ(counted->asks, asksAfterZoom) << "the kept answer was asked for again";

    const int changesBefore = changes;
    ASSERT_TRUE(slack.activate());
    ASSERT_TRUE(test::waitUntil([&] { return changes > changesBefore; }, 10s))
        << "the activation was not announced";
    ASSERT_TRUE(test::waitUntil(
        [&] { return identifierOf(watch->frontmostApplication()) == QStringLiteral("slack"); }, 10s));
    EXPECT_EQ(watch->frontmostApplication()->processIdentifier, slack.pid());
    const int asksAfterSlack = counted->asks;
    EXPECT_GT(asksAfterSlack, asksAfterZoom);
    for (int refresh = 0; refresh < 100; ++refresh) {
        EXPECT_EQ(identifierOf(watch->frontmostApplication()), QStringLiteral("slack"));
    }
    EXPECT_EQ(counted->asks, asksAfterSlack);
    // What the watch keeps is what the display says now.
    EXPECT_EQ(identifierOf(counted->workspace.frontmostApplication()), QStringLiteral("slack"));
}

} // namespace
} // namespace rezuror
