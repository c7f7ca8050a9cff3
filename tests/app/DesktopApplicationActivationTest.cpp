/*
 * Checks on a real X11 display that the taskbar policy reaches the windows, whether they are shown
 * after the policy is set or before. The tests set a policy through the application object and
 * then read the window's state property over a separate X connection, so they see what the server
 * holds rather than what Qt believes. Changes arrive with a delay, so expected states are polled
 * for.
 */
#include "ui/shell/DesktopApplicationActivation.h"
#include "app/LaunchConfigurator.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace rezuror {
namespace {

// Reads window state through a connection of its own, as a taskbar would.
class WindowStateReader {
public:
    // With null arguments xcb takes the display from the DISPLAY environment variable. The atoms
    // are looked up once, as they stay the same while the server runs.
    WindowStateReader() : connection_(xcb_connect(nullptr, nullptr))
    {
        state_ = atom("_NET_WM_STATE");
        skipTaskbar_ = atom("_NET_WM_STATE_SKIP_TASKBAR");
    }
    ~WindowStateReader() { xcb_disconnect(connection_); }

    bool skipsTaskbar(WId window)
    {
        // xcb allocates replies with malloc, so they must be released with free and not with
        // delete. The length of 1024 counts 32-bit units, here one atom each.
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0,
                                                    static_cast<xcb_window_t>(window), state_,
                                                    XCB_ATOM_ATOM, 0, 1024),
                                   nullptr),
            &std::free);
        // A window without the property gives a reply of format 0, which means that no state is
        // set.
        if (!reply || reply->format != 32) {
            return false;
        }
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        for (uint32_t index = 0; index < reply->value_len; ++index) {
            if (atoms[index] == skipTaskbar_) {
                return true;
            }
        }
        return false;
    }

    // The window manager applies a change some time after it is asked.
    bool waitForSkipsTaskbar(WId window, bool expected)
    {
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            if (skipsTaskbar(window) == expected) {
                return true;
            }
            // qWait runs the event loop, so Qt goes on handling window events between the reads.
            QTest::qWait(10);
        }
        // One last read catches a change that came during the final pause.
        return skipsTaskbar(window) == expected;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        // The 0 for only_if_exists makes the server create a name it does not know, so a result of
        // 0 means the request failed.
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_,
                                  xcb_intern_atom(connection_, 0, std::strlen(name), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : 0;
    }

    xcb_connection_t* connection_;
    xcb_atom_t state_ = 0;
    xcb_atom_t skipTaskbar_ = 0;
};

class DesktopApplicationActivationTest : public testing::Test {
protected:
    void SetUp() override { REZUROR_REQUIRE_DISPLAY(); }
};

TEST_F(DesktopApplicationActivationTest, HiddenWindowsShownLaterSkipTheTaskbar)
{
    DesktopApplicationActivation application;
    // The policy is set before any window exists and has to be applied when one is shown.
    ASSERT_TRUE(LaunchConfigurator::applyTaskbarPolicy(TaskbarPresentationPolicy::hidden, application));
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WindowStateReader reader;
    EXPECT_TRUE(reader.waitForSkipsTaskbar(window.winId(), true));

    ASSERT_TRUE(LaunchConfigurator::applyTaskbarPolicy(TaskbarPresentationPolicy::visible, application));
    EXPECT_TRUE(reader.waitForSkipsTaskbar(window.winId(), false));
}

TEST_F(DesktopApplicationActivationTest, AVisibleWindowLosesItsTaskbarEntryWhenHidden)
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WindowStateReader reader;
    // The starting state is checked so that the wait below proves a change and not a flag that was
    // there all along.
    EXPECT_FALSE(reader.skipsTaskbar(window.winId()));

    DesktopApplicationActivation application;
    ASSERT_TRUE(application.setActivationPolicy(TaskbarPresentationPolicy::hidden));
    EXPECT_TRUE(reader.waitForSkipsTaskbar(window.winId(), true));
}

} // namespace
} // namespace rezuror
