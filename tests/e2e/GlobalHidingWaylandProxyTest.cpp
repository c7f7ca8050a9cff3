// The test desktop's socket that hides some of the compositor's globals (support/
// GlobalHidingWaylandProxy), against the real headless sway: a client through it is told of
// every global but the hidden ones, the program's own Wayland clients find the protocols
// missing that it hides and working that it does not, and a Qt window through it maps, takes
// the focus and takes typed text, as its buffers, keymap and input pass through whole.
#include "platform/input/WaylandVirtualKeyboardPasteKeystrokeSynthesizer.h"
#include "platform/pasteboard/WaylandDataControlPasteboard.h"
#include "delivery/paste_x11/TargetWindowProcess.h"
#include "e2e/EndToEndSession.h"
#include "e2e/SwayDesktop.h"

#include "support/EventLoopWait.h"
#include "support/GlobalHidingWaylandProxy.h"
#include "support/ScopedVariable.h"
#include "support/TestServices.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::GlobalHidingWaylandProxy;

const QString virtualKeyboard = QStringLiteral("zwp_virtual_keyboard_manager_v1");
const QString dataControl = QStringLiteral("zwlr_data_control_manager_v1");

// The interfaces a client of `display` is told of, in the order the registry announced them
// (wayland-info binds each and prints what it learnt of it); no value when it failed.
std::optional<QStringList> announcedInterfaces(const QString& display)
{
    QProcess info;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), display);
    info.setProcessEnvironment(environment);
    info.setStandardInputFile(QProcess::nullDevice());
    info.start(QStringLiteral("wayland-info"), {});
    if (!info.waitForStarted(30'000))
        return std::nullopt;
    const bool finished = test::waitUntil([&] { return info.state() == QProcess::NotRunning; }, 60s);
    if (!finished) {
        info.kill();
        info.waitForFinished(10'000);
        return std::nullopt;
    }
    if (info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0)
        return std::nullopt;
    QStringList interfaces;
    static const QRegularExpression announcement(QStringLiteral("^interface: '([^']+)'"),
                                                 QRegularExpression::MultilineOption);
    auto matches = announcement.globalMatch(QString::fromUtf8(info.readAllStandardOutput()));
    while (matches.hasNext())
        interfaces << matches.next().captured(1);
    return interfaces;
}

class GlobalHidingWaylandProxyTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_WAYLAND();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_ATSPI();
    }
};

TEST_F(GlobalHidingWaylandProxyTest, AClientIsToldOfEveryGlobalButTheHiddenOnes)
{
    const auto direct = announcedInterfaces(test::waylandDisplayPath());
    ASSERT_TRUE(direct.has_value()) << "wayland-info failed on the compositor itself";
    ASSERT_TRUE(direct->contains(virtualKeyboard) && direct->contains(dataControl))
        << direct->join(QLatin1Char(' ')).toStdString();

    GlobalHidingWaylandProxy proxy(test::waylandDisplayPath(), {virtualKeyboard, dataControl});
    ASSERT_TRUE(proxy.isListening()) << proxy.error().toStdString();
    const auto through = announcedInterfaces(proxy.socketPath());
    ASSERT_TRUE(through.has_value()) << "wayland-info failed through the proxy";

    QStringList expected = *direct;
    expected.removeAll(virtualKeyboard);
    expected.removeAll(dataControl);
    EXPECT_EQ(through->join(QLatin1Char(' ')).toStdString(),
              expected.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(proxy.hiddenSoFar(), (QSet<QString>{virtualKeyboard, dataControl}));
    EXPECT_EQ(proxy.clientsSoFar(), 1);
}

TEST_F(GlobalHidingWaylandProxyTest, TheProgramsOwnClientsFindMissingWhatIsHiddenAndTheRestWorking)
{
    struct Case {
        const char* name;
        QStringList hidden;
    };
    const Case cases[] = {
        {"nothing hidden", {}},
        {"virtual keyboard hidden", {virtualKeyboard}},
        {"virtual keyboard and data control hidden", {virtualKeyboard, dataControl}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalHidingWaylandProxy proxy(test::waylandDisplayPath(), c.hidden);
        ASSERT_TRUE(proxy.isListening()) << proxy.error().toStdString();

        platform::WaylandVirtualKeyboardPasteKeystrokeSynthesizer keys(proxy.socketPath().toLocal8Bit());
        EXPECT_EQ(keys.isAvailable(), !c.hidden.contains(virtualKeyboard));

        platform::WaylandDataControlPasteboard clipboard(proxy.socketPath(), 10s);
        EXPECT_EQ(clipboard.isValid(), !c.hidden.contains(dataControl)) << clipboard.error().toStdString();
        if (clipboard.isValid()) {
            // Served through the proxy: the compositor hands the pipe of every reader's
            // request over the proxy's connection, and the text comes back whole.
            const QString text = QStringLiteral("through the proxy: na\u00efve \u2713 ") +
                                 QString(64 * 1024, QLatin1Char('x'));
            ASSERT_TRUE(clipboard.setString(text));
            EXPECT_TRUE(test::waitUntil([&] { return test::waylandClipboardText() == text; }, 30s));
        }
        EXPECT_EQ(proxy.hiddenSoFar(), QSet<QString>(c.hidden.begin(), c.hidden.end()));
    }
}

TEST_F(GlobalHidingWaylandProxyTest, AQtWindowThroughItMapsTakesTheFocusAndTakesTypedText)
{
    GlobalHidingWaylandProxy proxy(test::waylandDisplayPath(), {virtualKeyboard, dataControl});
    ASSERT_TRUE(proxy.isListening()) << proxy.error().toStdString();
    std::unique_ptr<test::TargetWindowProcess> window;
    {
        const test::ScopedVariable platform("QT_QPA_PLATFORM", "wayland");
        const test::ScopedVariable display("WAYLAND_DISPLAY", proxy.socketPath().toLocal8Bit());
        window = std::make_unique<test::TargetWindowProcess>();
    }
    ASSERT_TRUE(window->isReady()) << "the text window did not start through the proxy";
    ASSERT_EQ(window->command(QStringLiteral("focus line")), QStringLiteral("ok"));

    // The compositor names the proxy's process as the window's client.
    const test::SwayDesktop desktop(test::swaySocketPath());
    const qint64 proxyProcess = QCoreApplication::applicationPid();
    const auto view = [&]() -> std::optional<test::SwayDesktop::View> {
        if (const auto views = desktop.views())
            for (const auto& shown : *views)
                if (shown.processIdentifier == proxyProcess)
                    return shown;
        return std::nullopt;
    };
    ASSERT_TRUE(test::waitUntil([&] { return view().has_value(); }, 60s))
        << "the compositor never showed the window";
    const bool focused = test::waitUntil(
        [&] {
            const auto shown = view();
            if (!shown)
                return false;
            if (!shown->focused) {
                (void)desktop.focusContainer(shown->containerId);
                return false;
            }
            return window->command(QStringLiteral("active")) == QLatin1String("active 1");
        },
        60s);
    ASSERT_TRUE(focused) << "the window through the proxy never had the focus";

    // Typed on the compositor's own seat by another client: the keymap and the keys reach
    // the window through the proxy.
    const QString typed = QStringLiteral("typed through the proxy");
    QProcess type;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), test::waylandDisplayPath());
    type.setProcessEnvironment(environment);
    type.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("150"), typed});
    ASSERT_TRUE(type.waitForStarted(30'000));
    ASSERT_TRUE(test::waitUntil([&] { return type.state() == QProcess::NotRunning; }, 60s));
    EXPECT_EQ(type.exitCode(), 0);
    EXPECT_TRUE(test::waitUntil(
        [&] { return window->fieldText(QStringLiteral("line")) == typed; }, 30s))
        << "the field holds \"" << window->fieldText(QStringLiteral("line")).toStdString() << "\"";
}

} // namespace
} // namespace rezuror
