/*
 * Checks the life of the one settings window that SystemAppSettingsOpener manages: held back until
 * a root view provider is set, shown, hidden on close, given new content and put back where it was
 * after a restart. Each test makes its own opener over a settings file in a temporary home. The
 * provider counts its calls, which tells a reused root view from a rebuilt one. Showing and moving
 * depend on the window system, so the tests wait for them instead of checking at once.
 */
#include "ui/SystemAppSettingsOpener.h"

#include "platform/defaults/JsonFileUserDefaults.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace rezuror {
namespace {

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        ASSERT_TRUE(home.isValid());
        // Kept in a named file so that the restart test can open the same settings a second time.
        defaults = std::make_unique<platform::JsonFileUserDefaults>(
            QDir(home.path()).filePath(QStringLiteral("settings.json")));
    }

    static SystemAppSettingsOpener::RootViewProvider labelProvider(int* builds)
    {
        // Each call returns a new label without a parent, and the count goes up through the
        // pointer, so the test's variable must outlive the calls.
        return [builds] {
            ++*builds;
            return new QLabel(QStringLiteral("root view"));
        };
    }

    test::TemporaryHome home;
    std::unique_ptr<platform::UserDefaults> defaults;
};

TEST_F(MainWindowTest, EarlyOpenIsHeldUntilTheRootViewExistsAndOpensOnce)
{
    SystemAppSettingsOpener opener(*defaults);
    opener.setPendingOpenDelay(std::chrono::milliseconds(20));
    EXPECT_FALSE(opener.openAppSettings());
    EXPECT_FALSE(opener.openAppSettings()); // a second early request collapses into the first
    EXPECT_TRUE(opener.pendingOpenRequest());
    EXPECT_EQ(opener.window(), nullptr);

    // The spy exists before the provider is set, so no showing is missed. Its wait succeeds only
    // for a signal that arrives during the wait, so the held request must open later, not inside
    // setRootViewProvider.
    QSignalSpy shown(&opener, &SystemAppSettingsOpener::windowShown);
    int builds = 0;
    opener.setRootViewProvider(labelProvider(&builds));
    ASSERT_TRUE(shown.wait(5000));
    // Longer than the 20 ms delay set above, so a second opening from the second request would be
    // counted.
    QTest::qWait(50);
    EXPECT_EQ(shown.count(), 1);
    ASSERT_NE(opener.window(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(opener.window()));
    EXPECT_EQ(opener.window()->size(), QSize(1200, 800));
    EXPECT_EQ(opener.window()->objectName().toStdString(), "app.settings.window");
    EXPECT_EQ(opener.window()->windowTitle().toStdString(), "rezuror");
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(opener.pendingOpenRequest());
}

TEST_F(MainWindowTest, ProviderWithoutPendingRequestShowsNothing)
{
    SystemAppSettingsOpener opener(*defaults);
    int builds = 0;
    opener.setRootViewProvider(labelProvider(&builds));
    QTest::qWait(150);
    EXPECT_EQ(opener.window(), nullptr);
    // The provider is not called until a window is needed.
    EXPECT_EQ(builds, 0);
}

TEST_F(MainWindowTest, CloseHidesAndReopenShowsTheSameWindow)
{
    SystemAppSettingsOpener opener(*defaults);
    int builds = 0;
    opener.setRootViewProvider(labelProvider(&builds));
    ASSERT_TRUE(opener.openAppSettings());
    AppSettingsWindow* window = opener.window();
    QWidget* content = window->content();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(opener.presentSettingsWindowIfNeeded()) << "already visible";

    // Accepts either answer from close(), as long as the window is no longer visible when close()
    // refuses.
    EXPECT_TRUE(window->close() || !window->isVisible());
    QTest::qWait(50);
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(opener.presentSettingsWindowIfNeeded());
    EXPECT_EQ(opener.window(), window);
    EXPECT_EQ(window->content(), content);
    EXPECT_EQ(builds, 1);
    // Counts by object name over all top-level widgets, which would reveal a second window that
    // the opener no longer points to.
    int windows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        windows += widget->objectName() == QStringLiteral("app.settings.window") ? 1 : 0;
    }
    EXPECT_EQ(windows, 1);
}

// A change of the desktop's light or dark preference makes the window's content anew: the
// provider builds it again, the window shows the new one, and the old one leaves hidden.
TEST_F(MainWindowTest, RemakingTheRootViewReplacesTheContentInTheSameWindow)
{
    SystemAppSettingsOpener opener(*defaults);
    int builds = 0;
    opener.setRootViewProvider(labelProvider(&builds));
    ASSERT_TRUE(opener.openAppSettings());
    AppSettingsWindow* window = opener.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Becomes null once the widget is deleted, so the old content can be followed safely after the
    // remake.
    QPointer<QWidget> before = window->content();
    opener.remakeRootView();
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(opener.window(), window);
    ASSERT_NE(window->content(), nullptr);
    EXPECT_NE(window->content(), before.data());
    EXPECT_TRUE(test::waitUntil([&] { return window->content()->isVisible(); }));
    // The old content may be deleted already or still wait for deletion; in the second case it
    // must be hidden by now.
    EXPECT_TRUE(before.isNull() || before->isHidden());
    EXPECT_TRUE(test::waitUntil([&] { return before.isNull(); })) << "the old content stayed";
}

TEST_F(MainWindowTest, MovedPositionIsRestoredAfterARestart)
{
    const QPoint moved(137, 91);
    {
        // The inner scope ends this opener before the settings it refers to are reset.
        SystemAppSettingsOpener opener(*defaults);
        int builds = 0;
        opener.setRootViewProvider(labelProvider(&builds));
        ASSERT_TRUE(opener.openAppSettings());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opener.window()));
        opener.window()->move(moved);
        // The move is confirmed by the window system, so the position is polled before closing.
        QTRY_COMPARE_WITH_TIMEOUT(opener.window()->pos(), moved, 3000);
        opener.window()->close();
    }
    // A new process: settings read back from the file (written behind the changes).
    defaults.reset();
    // Opened only after the first settings object is gone, so the position can come only from the
    // file and not from memory.
    auto reloaded = std::make_unique<platform::JsonFileUserDefaults>(
        QDir(home.path()).filePath(QStringLiteral("settings.json")));
    SystemAppSettingsOpener opener(*reloaded);
    int builds = 0;
    opener.setRootViewProvider(labelProvider(&builds));
    ASSERT_TRUE(opener.openAppSettings());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opener.window()));
    QTRY_COMPARE_WITH_TIMEOUT(opener.window()->pos(), moved, 3000);
}

} // namespace
} // namespace rezuror
