#pragma once

#include <QString>
#include <gtest/gtest.h>

namespace rezuror::test {

// The services started by scripts/test-services. Locally a missing service skips the test
// with the reason; under CI (CI=true) it fails, because CI always starts them.
// The Wayland desktop is headless sway (its socket and IPC socket by whole path); the desktop
// portal is the real frontend in front of the tests' stand-in backend, on the session bus.
enum class TestService {
    x11Display,
    pulseAudio,
    microphoneFifo,
    sessionBus,
    secretService,
    atspi,
    waylandDesktop,
    desktopPortal,
};

// Empty when the service is reachable, otherwise why it is not.
QString missingServiceReason(TestService service);
bool runningInCI();

// Path of the FIFO behind the PulseAudio pipe source ("the microphone").
QString microphoneFifoPath();
// Name of the PulseAudio pipe source and of the null sink whose monitor is "system audio".
QString microphoneSourceName();
QString systemAudioSinkName();

// The Wayland desktop's socket (a whole path, for WAYLAND_DISPLAY), its IPC socket (for
// SWAYSOCK), and the desktop name and bus name of the portal's stand-in backend.
QString waylandDisplayPath();
QString swaySocketPath();
QString portalDesktopName();
QString portalStandInBusName();

} // namespace rezuror::test

#define REZUROR_REQUIRE_SERVICE(service)                                                    \
    do {                                                                                    \
        const QString rezurorMissing = ::rezuror::test::missingServiceReason(service);     \
        if (!rezurorMissing.isEmpty()) {                                                    \
            if (::rezuror::test::runningInCI()) {                                           \
                FAIL() << "test service missing in CI: " << rezurorMissing.toStdString();  \
            }                                                                               \
            GTEST_SKIP() << rezurorMissing.toStdString();                                   \
        }                                                                                   \
    } while (false)

#define REZUROR_REQUIRE_DISPLAY() REZUROR_REQUIRE_SERVICE(::rezuror::test::TestService::x11Display)
#define REZUROR_REQUIRE_PULSE() REZUROR_REQUIRE_SERVICE(::rezuror::test::TestService::pulseAudio)
#define REZUROR_REQUIRE_MICROPHONE()                                                        \
    REZUROR_REQUIRE_SERVICE(::rezuror::test::TestService::microphoneFifo)
#define REZUROR_REQUIRE_SESSION_BUS()                                                       \
    REZUROR_REQUIRE_SERVICE(::rezuror::test::TestService::sessionBus)
#define REZUROR_REQUIRE_SECRET_SERVICE()                                                    \
    REZUROR_REQUIRE_SERVICE(::rezuror::test::TestService::secretService)
#define REZUROR_REQUIRE_ATSPI() REZUROR_REQUIRE_SERVICE(::rezuror::test::TestService::atspi)
#define REZUROR_REQUIRE_WAYLAND()                                                           \
    REZUROR_REQUIRE_SERVICE(::rezuror::test::TestService::waylandDesktop)
#define REZUROR_REQUIRE_DESKTOP_PORTAL()                                                    \
    REZUROR_REQUIRE_SERVICE(::rezuror::test::TestService::desktopPortal)
