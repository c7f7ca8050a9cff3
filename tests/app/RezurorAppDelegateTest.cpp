/*
 * Checks the order of steps at launch, reopen and quit, then the tray icon of the whole
 * application object. A recording application and the delegate's hooks append to one shared list,
 * so a single comparison covers the order across both. The later tests build RezurorApp itself and
 * need a running QApplication, because they use its event loop and palette.
 */
#include "app/ApplicationActivating.h"
#include "app/LaunchConfigurator.h"
#include "app/RezurorAppDelegate.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "ui/shell/RezurorApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QTimer>

#include <string>
#include <vector>

namespace rezuror {
namespace {

// Records what the launch handler asks of the application object.
class RecordingApplication : public ApplicationActivating {
public:
    // The request is logged before the answer is given, so a refused policy still shows up in the
    // list.
    bool setActivationPolicy(TaskbarPresentationPolicy policy) override
    {
        calls.push_back(policy == TaskbarPresentationPolicy::hidden ? "policy hidden"
                                                                 : "policy visible");
        return accepts;
    }
    void activateIgnoringOtherApps() override { calls.push_back("activate"); }
    // A null icon gets an entry of its own, so expecting "icon" also proves that an image was
    // found.
    void setApplicationIconImage(const QIcon& icon) override
    {
        calls.push_back(icon.isNull() ? "null icon" : "icon");
    }
    // The answer setActivationPolicy gives; a test sets it to false to act out a refusal.
    bool accepts = true;
    std::vector<std::string> calls;
};

// GoogleTest builds a new fixture for each test, so the defaults and the call list start empty.
class RezurorAppDelegateTest : public testing::Test {
protected:
    // The hooks capture the fixture, which outlives the delegates because those are locals of the
    // test bodies.
    RezurorAppDelegate::Hooks recordingHooks()
    {
        return {[this] {
                    application.calls.push_back("present window");
                    return true;
                },
                [this] { application.calls.push_back("flush analytics"); }};
    }

    platform::InMemoryUserDefaults defaults;
    RecordingApplication application;
};

TEST_F(RezurorAppDelegateTest, LaunchAppliesThePolicyTheIconThenPresentsTheWindow)
{
    RezurorAppDelegate delegate(defaults, application);
    delegate.setHooks(recordingHooks());
    delegate.applicationDidFinishLaunching();
    // Nothing is stored, so the policy is visible, and only then is the application activated.
    EXPECT_EQ(application.calls, (std::vector<std::string>{"policy visible", "activate", "icon",
                                                           "present window"}));
}

TEST_F(RezurorAppDelegateTest, HiddenPolicyIsNotActivatedButTheWindowIsStillPresented)
{
    defaults.setString("app.launch.dockPresentationPolicy", "hidden");
    RezurorAppDelegate delegate(defaults, application);
    delegate.setHooks(recordingHooks());
    delegate.applicationDidFinishLaunching();
    // Compared with a visible launch only "activate" is gone; the icon and window steps do not
    // depend on the policy.
    EXPECT_EQ(application.calls,
              (std::vector<std::string>{"policy hidden", "icon", "present window"}));
}

TEST_F(RezurorAppDelegateTest, ARefusedPolicyIsNotActivated)
{
    application.accepts = false;
    // Calls the configurator directly, so the list holds its steps alone: the refusal is returned
    // as false and no "activate" follows.
    EXPECT_FALSE(LaunchConfigurator::applyTaskbarPolicy(TaskbarPresentationPolicy::visible, application));
    EXPECT_EQ(application.calls, (std::vector<std::string>{"policy visible"}));
}

TEST_F(RezurorAppDelegateTest, ReopenPresentsTheWindowOnlyWhenNoneIsVisible)
{
    RezurorAppDelegate delegate(defaults, application);
    delegate.setHooks(recordingHooks());
    // The argument says whether a window is already visible. With true nothing is presented and
    // the result is false.
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(true));
    EXPECT_TRUE(application.calls.empty());
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    EXPECT_EQ(application.calls, (std::vector<std::string>{"present window"}));
}

TEST_F(RezurorAppDelegateTest, HooksNotPluggedInYetDoNothing)
{
    RezurorAppDelegate delegate(defaults, application);
    delegate.applicationDidFinishLaunching();
    // The result is true even with no hook to present a window, so it does not report that one
    // appeared.
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    delegate.applicationWillTerminate();
    EXPECT_EQ(application.calls, (std::vector<std::string>{"policy visible", "activate", "icon"}));
}

TEST(RezurorAppTest, QuittingFlushesAnalyticsOnce)
{
    RezurorApp app(std::make_unique<platform::InMemoryUserDefaults>());
    int flushes = 0;
    // The window hook may be null, so launch has to skip it.
    app.delegate().setHooks({nullptr, [&flushes] { ++flushes; }});
    app.launch();
    EXPECT_FALSE(app.trayIcon().icon().isNull());
    EXPECT_EQ(app.trayIcon().toolTip(), "rezuror");
    // Queued before the loop starts, because a quit requested before exec() would have no effect;
    // the timer fires once the loop runs and lets exec() return.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
    // Exactly one, which catches a missing flush as well as a repeated one.
    EXPECT_EQ(flushes, 1);
}

// The colour the tray icon is drawn in: its most opaque pixel.
QColor drawnColour(const QIcon& icon)
{
    // ARGB32 stores colours without premultiplied alpha, so a half-transparent edge pixel keeps
    // its true colour.
    const QImage image =
        icon.pixmap(QSize(36, 36)).toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts at alpha 0 and is replaced only by a strictly higher alpha, so the first of several
    // equally opaque pixels wins.
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > best.alpha())
                best = image.pixelColor(x, y);
    return best;
}

TEST(RezurorAppTest, TrayIconFollowsTheThemeAndShowsRecordingAndTranscribing)
{
    // The palette belongs to the whole application, so it is kept here and put back at the end.
    const QPalette original = QApplication::palette();
    RezurorApp app(std::make_unique<platform::InMemoryUserDefaults>());
    QPalette light = original;
    light.setColor(QPalette::WindowText, Qt::black);
    QApplication::setPalette(light);
    // Lets the palette change reach its receivers before the icon is read.
    QCoreApplication::processEvents();
    const QImage idle = app.trayIcon().icon().pixmap(QSize(36, 36)).toImage();
    EXPECT_EQ(drawnColour(app.trayIcon().icon()).rgb(), QColor(Qt::black).rgb());

    // A dark panel theme: the icon is drawn anew in its light text colour.
    QPalette dark = original;
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(drawnColour(app.trayIcon().icon()).rgb(), QColor(Qt::white).rgb());

    app.setTrayIconState(MenuBarIconState::recording);
    EXPECT_EQ(app.trayIcon().toolTip(), QStringLiteral("rezuror — Recording"));
    const QImage recording = app.trayIcon().icon().pixmap(QSize(36, 36)).toImage();
    app.setTrayIconState(MenuBarIconState::transcribing);
    EXPECT_EQ(app.trayIcon().toolTip(), QStringLiteral("rezuror — Transcribing…"));
    const QImage transcribing = app.trayIcon().icon().pixmap(QSize(36, 36)).toImage();
    // The two states have to differ in shape, since the check below finds both drawn in the
    // theme's white.
    EXPECT_NE(recording, transcribing);
    EXPECT_EQ(drawnColour(app.trayIcon().icon()).rgb(), QColor(Qt::white).rgb());
    app.setTrayIconState(MenuBarIconState::idle);
    EXPECT_EQ(app.trayIcon().toolTip(), QStringLiteral("rezuror"));
    EXPECT_NE(app.trayIcon().icon().pixmap(QSize(36, 36)).toImage(), recording);
    // Images in different formats can compare as unequal whatever they show, so both are brought
    // to one format first.
    EXPECT_NE(idle.convertToFormat(QImage::Format_ARGB32),
              recording.convertToFormat(QImage::Format_ARGB32));
    // Reached even when a check above fails, because EXPECT macros do not leave the test;
    // otherwise later tests would run with the white text colour.
    QApplication::setPalette(original);
}

} // namespace
} // namespace rezuror
