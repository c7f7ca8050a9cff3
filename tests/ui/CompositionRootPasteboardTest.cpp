/*
 * Checks which clipboard the composition root picks for a given desktop environment, and that
 * other programs can paste from it. Each test describes a desktop as a set of environment
 * variables, asks `systemPasteboard` for a pasteboard and looks at its concrete type. Where a
 * paste tool can reach the desktop, the test then sets a text and reads it back from a separate
 * process. That process gets the same environment, so both sides talk to the same display.
 */
#include "ui/CompositionRoot.h"

#include "platform/pasteboard/QtClipboardPasteboard.h"
#include "platform/pasteboard/WaylandDataControlPasteboard.h"
#include "support/BareWaylandCompositor.h"
#include "support/TestServices.h"

#include <QProcess>
#include <gtest/gtest.h>

using rezuror::PlatformServices;
using rezuror::platform::QtClipboardPasteboard;
using rezuror::platform::WaylandDataControlPasteboard;

namespace {

// What another program pastes from the clipboard: wl-paste on the Wayland desktop, xclip on
// the X server, while this thread waits outside its event loop. No value when it got nothing.
std::optional<QByteArray> pastedBy(const QString& program, const QStringList& arguments,
                                   const QProcessEnvironment& environment)
{
    QProcess paste;
    paste.setProcessEnvironment(environment);
    paste.start(program, arguments);
    // False also when the program could not be started, for instance because it is not installed.
    // A program that hangs is killed and waited for, so that no running process is left when
    // `paste` is destroyed.
    if (!paste.waitForFinished(30'000)) {
        paste.kill();
        paste.waitForFinished();
        return std::nullopt;
    }
    // After a crash the exit code means nothing, so the exit status is checked as well.
    if (paste.exitStatus() != QProcess::NormalExit || paste.exitCode() != 0)
        return std::nullopt;
    return paste.readAllStandardOutput();
}

// Starts from the real environment so that the tools still find their paths, then changes only
// what tells desktops apart. An empty display name removes the variable instead of setting it to
// an empty string.
QProcessEnvironment desktop(const QString& sessionType, const QString& waylandDisplay,
                            bool withX11)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), sessionType);
    if (waylandDisplay.isEmpty())
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    else
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
    if (!withX11)
        environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

TEST(SystemPasteboardTest, OnAWaylandDesktopWithDataControlTheClipboardIsOwnedThroughIt)
{
    REZUROR_REQUIRE_WAYLAND();
    // `DISPLAY` is removed, so an X server on the test machine cannot take part in the choice or
    // serve the paste.
    const QProcessEnvironment sway =
        desktop(QStringLiteral("wayland"), rezuror::test::waylandDisplayPath(), false);

    const std::shared_ptr<rezuror::platform::Pasteboard> pasteboard =
        PlatformServices::systemPasteboard(sway);

    ASSERT_NE(dynamic_cast<WaylandDataControlPasteboard*>(pasteboard.get()), nullptr);
    EXPECT_TRUE(pasteboard->servesOtherProgramsWithoutFocus());
    ASSERT_TRUE(pasteboard->setString(QStringLiteral("dictated on sway ✓")));
    // `wl-paste` adds a newline to text by default; `--no-newline` keeps the comparison exact. The
    // check mark in the text takes several bytes in UTF-8, so a wrong encoding would show.
    EXPECT_EQ(pastedBy(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}, sway),
              QStringLiteral("dictated on sway ✓").toUtf8());
}

struct Fallback {
    const char* name;
    bool compositorListens; // a compositor without data-control, or none at all
    bool withX11;           // Xwayland beside it
};

class SystemPasteboardFallbackTest : public ::testing::TestWithParam<Fallback> {};

TEST_P(SystemPasteboardFallbackTest, WithoutDataControlTheToolkitsClipboardIsUsed)
{
    if (GetParam().withX11)
        REZUROR_REQUIRE_DISPLAY();
    rezuror::test::BareWaylandCompositor bare;
    ASSERT_TRUE(bare.isListening()) << bare.error().toStdString();
    // With "-gone" appended the path names a socket on which `bare` does not listen, so connecting
    // fails although `WAYLAND_DISPLAY` is set.
    const QString display = GetParam().compositorListens
                                ? bare.socketPath()
                                : bare.socketPath() + QStringLiteral("-gone");
    const QProcessEnvironment environment =
        desktop(QStringLiteral("wayland"), display, GetParam().withX11);

    const std::shared_ptr<rezuror::platform::Pasteboard> pasteboard =
        PlatformServices::systemPasteboard(environment);

    ASSERT_NE(dynamic_cast<QtClipboardPasteboard*>(pasteboard.get()), nullptr);
    // Without X11 only the choice of class is checked, as `xclip` would have no display to paste
    // from.
    if (GetParam().withX11) {
        // Our own X11 owner serves it, so X11 programs (and, through Xwayland's bridge,
        // Wayland ones) get it without our focus.
        ASSERT_TRUE(pasteboard->setString(QStringLiteral("served to X11 ✓")));
        EXPECT_TRUE(pasteboard->servesOtherProgramsWithoutFocus());
        EXPECT_EQ(pastedBy(QStringLiteral("xclip"),
                           {QStringLiteral("-o"), QStringLiteral("-selection"),
                            QStringLiteral("clipboard")},
                           environment),
                  QStringLiteral("served to X11 ✓").toUtf8());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, SystemPasteboardFallbackTest,
    ::testing::Values(Fallback{"compositorWithoutDataControlAndXwayland", true, true},
                      Fallback{"noCompositorAnswersAndXwayland", false, true},
                      Fallback{"compositorWithoutDataControlAlone", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
