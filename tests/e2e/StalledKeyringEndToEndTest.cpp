// The real program while the desktop's keyring does not answer: the Secret Service on the
// session bus the program uses is stopped (SIGSTOP) as a key is saved through the window.
#include "e2e/AccessibleControls.h"
#include "e2e/RezurorUnderTest.h"
#include "e2e/SettingsThroughTheWindow.h"
#include "e2e/XTestKeyboard.h"

#include "cloud/ProviderAPIKeyStatus.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// The desktop's Secret Service held stopped while this lives: the bus queues every call to
// it and none is answered. It goes on however the test ends: at this object's end, or, should
// the test process die first, from a watchdog child that outlives it, since the other cases
// of this desktop need their keyring.
class StoppedSecretService {
public:
    StoppedSecretService()
    {
        const auto owner = QDBusConnection::sessionBus().interface()->servicePid(
            QStringLiteral("org.freedesktop.secrets"));
        if (!owner.isValid() || owner.value() == 0)
            return;
        const pid_t daemon = static_cast<pid_t>(owner.value());
        const pid_t parent = ::getpid();
        watchdog_ = ::fork();
        if (watchdog_ == 0) {
            // Only calls safe after a fork of a threaded process.
            const timespec pause{0, 200'000'000};
            while (::getppid() == parent)
                ::nanosleep(&pause, nullptr);
            ::kill(daemon, SIGCONT);
            ::_exit(0);
        }
        if (watchdog_ > 0 && ::kill(daemon, SIGSTOP) == 0)
            daemon_ = daemon;
    }
    ~StoppedSecretService() { resume(); }
    StoppedSecretService(const StoppedSecretService&) = delete;
    StoppedSecretService& operator=(const StoppedSecretService&) = delete;

    bool isStopped() const { return daemon_ > 0; }
    void resume()
    {
        if (daemon_ > 0)
            ::kill(daemon_, SIGCONT);
        daemon_ = 0;
        if (watchdog_ > 0) {
            ::kill(watchdog_, SIGKILL);
            ::waitpid(watchdog_, nullptr, 0);
        }
        watchdog_ = 0;
    }

private:
    pid_t daemon_ = 0;
    pid_t watchdog_ = 0;
};

// A key saved while the keyring is stopped: the window says the save is under way, then that
// the key was not saved and why, and keeps the typed key, which a Save Key stores once the
// keyring goes on.
TEST(StalledKeyringEndToEndTest, AKeySavedWhileTheKeyringIsStoppedIsNotLostAndTheWindowAnswers)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    REZUROR_REQUIRE_ATSPI();
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    // The desktop's keyring outlives the home: the key saved here must not reach other cases.
    RezurorUnderTest::forgetStoredKeys();
    const std::shared_ptr<void> forgetKeys(nullptr,
                                           [](void*) { RezurorUnderTest::forgetStoredKeys(); });
    RezurorUnderTest program;
    ASSERT_TRUE(program.start().has_value());
    const auto output = [&] {
        return program.errorOutput().toStdString();
    };
    test::XTestKeyboard keyboard;
    ASSERT_TRUE(keyboard.isConnected());
    test::SettingsThroughTheWindow settings(program, keyboard);
    ASSERT_TRUE(test::done(settings.openModels())) << output();
    AccessibleControls window(program.processIdentifier());
    const auto describe = [&] {
        return window.describe().join(QLatin1Char('\n')).toStdString();
    };
    const QRegularExpression keyField(QStringLiteral("^Enter Deepgram API key$"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.setText(keyField, QStringLiteral("dg-stalled-keyring")).has_value(); },
        60s))
        << describe();

    StoppedSecretService keyring;
    ASSERT_TRUE(keyring.isStopped()) << "no Secret Service to stop on the session bus";
    QElapsedTimer sincePress;
    sincePress.start();
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.press(test::exactly(QStringLiteral("Save Key"))).has_value(); }, 60s))
        << describe();
    const QRegularExpression notSaved(
        QStringLiteral("^API key could not be saved to the keyring\\. .*not answering"));
    // How soon the window said so depends on the accessibility bus as much as on the program:
    // it is reported, not asserted.
    const char* answer = nullptr;
    const bool answered = test::waitUntil(
        [&] {
            if (window.shows(test::exactly(ProviderAPIKeyStatus::savingText)))
                answer = "the save is under way";
            else if (window.shows(notSaved))
                answer = "the save failed";
            return answer != nullptr;
        },
        60s);
    std::printf("[ MEASURED ] %lld ms after Save Key with the keyring stopped the window said %s\n",
                static_cast<long long>(sincePress.elapsed()), answer ? answer : "nothing");
    EXPECT_TRUE(answered) << describe();
    EXPECT_TRUE(test::waitUntil([&] { return window.shows(notSaved); }, 60s)) << describe() << "\n"
                                                                              << output();
    keyring.resume();

    // The typed key stayed in the field: once the keyring answers again (it is left alone for
    // a while after it failed), Save Key stores it.
    const bool saved = test::waitUntil(
        [&] {
            if (window.shows(test::exactly(QStringLiteral("Saved key: Available"))))
                return true;
            (void)window.press(test::exactly(QStringLiteral("Save Key")));
            return false;
        },
        90s);
    EXPECT_TRUE(saved) << describe() << "\n" << output();
    const auto quit = program.quit();
    EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
}

} // namespace
} // namespace rezuror
